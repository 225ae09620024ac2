// Where one seated cat's home lies on its perch: the outer edge rule and the inward pushes
// from its rest poses, its sitting clips, its idle plan and a manual inset. Pure arithmetic
// over the planner's three queries, so the stage and its tests share one rule.
#pragma once

#include "engine/choreo/choreographer.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zephrane::stagework {

// Margin of a span: max(4.5 % of it, 4) points on each side.
double margin(double width);

struct HomeInput {
    double left = 0;   // panel left L
    double width = 0;  // panel width W
    double home = 0;   // home share; below 0.5 lives on the left
    double facing = 1;
    double k = 1;  // cat scale / clip pxPerPt
    double mirrorPx = 0;
    double offsetPx = 0;
    double first = 0;  // sit body band, picture columns
    double last = 0;
    double seatedSum = 0;               // seated widths of the cat and its perch mates, scaled
    std::optional<double> feetCentre;   // a named world's home: centre the seated feet on it
    std::optional<double> outerDivisor;  // the environment's; none: 3
    std::optional<double> inset;         // the environment's manual inset for this cat
    bool d1Old = false;
    std::set<std::string> lowClips;  // clips allowed the wider overhang (the cat's "low" mood)
};

struct HomeQueries {
    std::function<choreo::Choreographer::Overhang(double x, double facing)> rest;
    std::function<std::vector<choreo::Choreographer::ClipOverhang>(double facing, double x)> clips;
    std::function<std::vector<choreo::Choreographer::IdleReach>(double x, double facing)> idle;
};

struct HomePlace {
    double x = 0;
    double shift = 0;  // points moved inwards
};

HomePlace placeHome(const HomeInput& in, const HomeQueries& ask);

// A whole decimal number (surrounding blanks allowed); none for anything else or a value
// that is not finite.
std::optional<double> decimal(std::string_view text);
// The points of `cat` in a "name:points,name:points" list; the first entry that names the
// cat and reads as a number counts.
std::optional<double> insetFor(std::string_view list, std::string_view cat);

}  // namespace zephrane::stagework
