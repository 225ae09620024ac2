// A sprite-like test picture for the benchmarks: a shaded, furry creature with soft edges
// that walks in place on a transparent background, the kind of content sprite clips hold.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zephrane::bench {

inline void paintCreature(int frame, std::uint8_t* bgra, int width, int height) {
    const double t = frame * 2 * M_PI / 24;  // one stride every 24 pictures
    const double cx = width * 0.5, cy = height * 0.55;
    const double s = std::min(width, height) / 300.0;
    auto edge = [](double d) { return std::clamp(0.5 - d, 0.0, 1.0); };  // 1 inside, soft 1 px rim
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double a = 0, r = 0, g = 0, b = 0;
            auto cover = [&](double cov, double cr, double cg, double cb) {
                if (cov <= 0) return;
                r = r * (1 - cov) + cr * cov;
                g = g * (1 - cov) + cg * cov;
                b = b * (1 - cov) + cb * cov;
                a = a + cov * (1 - a);
            };
            const double fur = 0.9 + 0.1 * std::sin(x * 1.7 + y * 2.3) * std::sin(x * 0.9 - y * 1.1);
            // Legs swing with the stride.
            for (int leg = 0; leg < 4; ++leg) {
                double phase = t + leg * M_PI / 2;
                double lx = cx + (leg - 1.5) * 40 * s + std::sin(phase) * 12 * s;
                double d = std::hypot((x - lx) / (9 * s), std::max(0.0, std::abs(y - (cy + 55 * s)) - 30 * s) / (9 * s));
                cover(edge((d - 1) * 9 * s), 150 * fur, 90 * fur, 40 * fur);
            }
            // Body: an ellipse shaded from the top.
            double bx = (x - cx) / (95 * s), by = (y - cy - 3 * s * std::sin(2 * t)) / (50 * s);
            double bd = std::sqrt(bx * bx + by * by);
            double shade = 0.75 + 0.25 * std::clamp(-by, -1.0, 1.0);
            cover(edge((bd - 1) * 50 * s), 230 * shade * fur, 140 * shade * fur, 60 * shade * fur);
            // Stripes on the body.
            if (bd < 1 && std::sin(x / (7 * s)) > 0.7) cover(0.5 * edge((bd - 1) * 50 * s), 120, 60, 20);
            // Head and eye.
            double hx = x - (cx + 90 * s), hy = y - (cy - 45 * s + 4 * s * std::sin(t));
            double hd = std::hypot(hx, hy) / (38 * s);
            cover(edge((hd - 1) * 38 * s), 235 * fur, 150 * fur, 70 * fur);
            cover(edge(std::hypot(hx - 12 * s, hy + 6 * s) - 5 * s), 20, 30, 20);
            // Tail: a swaying curve of half-transparent fur.
            double tx = x - (cx - 110 * s);
            if (tx < 0 && tx > -70 * s) {
                double ty = cy - 30 * s + std::sin(tx / (20 * s) + t) * 15 * s;
                cover(0.8 * edge(std::abs(y - ty) - 7 * s), 210 * fur, 120 * fur, 50 * fur);
            }
            std::uint8_t* p = bgra + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
            p[3] = static_cast<std::uint8_t>(std::clamp(a * 255 + 0.5, 0.0, 255.0));
            if (p[3] == 0) p[0] = p[1] = p[2] = 0;
        }
    }
}

}  // namespace zephrane::bench
