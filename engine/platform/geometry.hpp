// Plain geometry of the layer tree: points, sizes, rectangles and colours, in points of the
// host view with y growing upwards from its bottom edge.
#pragma once

namespace zephrane::platform {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Straight (not premultiplied) colour, each channel 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace zephrane::platform
