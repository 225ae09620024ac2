// The drawn zorovoz: one round bird (head, beak, eye, wing, tail, feet) in a pose, and the
// poses of each motion over a clip's time. Units are the bird's height (feet to crown = 1);
// the caller places the feet and picks the pixel scale.
#pragma once

#include <cairo.h>

#include <string_view>

namespace bv::art {

struct Rgb {
  double r, g, b;
};

struct Plumage {
  Rgb body, belly, wing, head, cheek, beak, tail;
};

// The male ("isane") and the female ("emane").
const Plumage& plumage_of(char actor);

struct Pose {
  double bob = 0;        // body and head lift, units
  double squash = 0;     // breathing: body taller (+) or wider (-), share
  double lean = 0;       // body tilt, radians, + forward
  double look = 0;       // head turn: -1 back, +1 toward the front
  double tilt = 0;       // head tilt, radians
  double head_drop = 0;  // head sinks into the body, units
  double beak_open = 0;  // 0 closed .. 1 wide
  double eye_open = 1;   // 0 shut .. 1 open
  double wing_lift = 0;  // wing raised from the body, radians
  double tail = 0;       // tail swing, radians
  double shift = 0;      // sideways move of the whole bird, units (+ forward)
  double hop = 0;        // feet off the perch, units
  double puff = 0;       // feathers puffed, share
};

enum class Motion {
  breathe, look, listen, watch, read, yawn, doze, doze_in, doze_loop, wake, flutter, dance,
  step_forward, step_back, walk, preen, greet, excited, content, shake,
};

// The pose of a motion at t (0 .. 1 over the clip) for a clip of `seconds`; `breath` is the
// breathing phase in radians the caller chose so that loops and joins meet.
Pose pose_at(Motion motion, double t, double seconds, double breath);

// Sitting still, only breathing.
Pose rest_pose(double breath);

// Draws one bird with its feet at (x, y), `height` pixels tall, facing right (+1) or left (-1).
void draw_bird(cairo_t* cr, const Plumage& look, const Pose& pose, double x, double y, double height,
               int facing);

}  // namespace bv::art
