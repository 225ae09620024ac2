// Drawing one zorovoz and the pose tables of its motions.
#include "tools/sprites/bird_art.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bv::art {
namespace {

constexpr double kPi = std::numbers::pi;

// Colours are filled in by position, so reordering the fields of Plumage would silently repaint
// both birds.
const Plumage kIsane{
    {0.20, 0.55, 0.52}, {0.78, 0.88, 0.70}, {0.10, 0.38, 0.40}, {0.26, 0.62, 0.58},
    {0.95, 0.78, 0.30}, {0.93, 0.66, 0.22}, {0.08, 0.30, 0.36}};
const Plumage kEmane{
    {0.86, 0.45, 0.38}, {0.98, 0.82, 0.66}, {0.66, 0.28, 0.26}, {0.90, 0.52, 0.42},
    {0.98, 0.92, 0.85}, {0.42, 0.36, 0.34}, {0.55, 0.22, 0.22}};

// Only sets the colour; the current path is painted by a later cairo_fill or cairo_stroke.
void fill(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Adds a unit circle through a scaled matrix. The path survives the restore, so callers can fill
// it afterwards with the normal matrix back in place. Both radii must be non-zero, and the path
// should be empty beforehand, or a line would join the old point to the circle.
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
}

Rgb darker(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }

// Rises from 0 at e0 to 1 at e1 with a flat slope at both ends: halfway gives 0.5, a quarter of
// the way about 0.16. The two edges must differ, as their distance is the divisor.
double smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// 0 at both ends of a clip, 1 in its middle: motions start and end in the rest pose.
double envelope(double t, double edge = 0.15) { return smooth(0, edge, t) * (1 - smooth(1 - edge, 1, t)); }

// A blink centred at `at` (share of the clip), lasting about 0.18 s.
double blink(double t, double seconds, double at) {
  // Converts the distance to seconds, so a blink lasts equally long in short and long clips. The
  // result is 0 (shut) at the centre, about 0.29 at 0.045 s and 1 from 0.09 s on.
  const double d = std::abs(t - at) * seconds;
  return d < 0.09 ? 1 - std::cos(d / 0.09 * kPi / 2) : 1;
}

// Whole cycles over the clip, so that a motion ends where it began.
double cycles(double seconds, double period) { return std::max(1.0, std::round(seconds / period)); }

}  // namespace

// Any actor other than 'b' gets the first plumage.
const Plumage& plumage_of(char actor) { return actor == 'b' ? kEmane : kIsane; }

Pose rest_pose(double breath) {
  Pose p;
  p.squash = 0.025 * std::sin(breath);
  p.bob = 0.008 * std::sin(breath);
  return p;
}

// Here t is the share of the clip from 0 to 1, while breath is a phase in radians that runs on its
// own. Every motion starts from the breathing rest pose: a case that assigns squash or bob
// replaces the breathing in it, and one that adds keeps it.
Pose pose_at(Motion motion, double t, double seconds, double breath) {
  Pose p = rest_pose(breath);
  const double e = envelope(t);
  // A 3 s clip gives 3 / 0.8 = 3.75, rounded to 4 whole swings.
  const double wave = std::sin(2 * kPi * t * cycles(seconds, 0.8));
  switch (motion) {
    case Motion::breathe:
      p.eye_open = blink(t, seconds, 0.55);
      p.tail = 0.04 * std::sin(breath + 1);
      break;
    case Motion::look:
      // One full sine over the clip: the head turns one way in the first half and the other way in
      // the second.
      p.look = e * std::sin(kPi * t * 2) * 0.9;
      p.tilt = 0.15 * e * std::sin(kPi * t * 3);
      p.eye_open = blink(t, seconds, 0.85);
      break;
    case Motion::listen:
      p.tilt = 0.38 * e;
      p.look = -0.3 * e;
      p.head_drop = -0.02 * e;
      break;
    case Motion::watch:
      p.bob = 0.05 * e + p.bob;
      p.look = e * std::sin(2 * kPi * t * cycles(seconds, 1.2));
      p.squash = 0.05 * e;
      break;
    case Motion::read:
      // The factor runs between 0.2 and 1, so the head nods without coming all the way up in
      // mid-clip.
      p.head_drop = 0.06 * e * (0.6 + 0.4 * std::sin(2 * kPi * t * cycles(seconds, 0.6)));
      p.tilt = 0.3 * e;
      p.lean = 0.12 * e;
      break;
    case Motion::yawn: {
      // Uses its own window instead of the envelope: opening from 0.15 to 0.45, held until 0.6,
      // closed again by 0.9. At the peak the eye is still 0.1 open.
      const double y = smooth(0.15, 0.45, t) * (1 - smooth(0.6, 0.9, t));
      p.beak_open = y;
      p.eye_open = 1 - 0.9 * y;
      p.tilt = -0.3 * y;
      p.squash += 0.05 * y;
      p.wing_lift = 0.15 * y;
      break;
    }
    case Motion::doze:
      p.eye_open = 1 - 0.95 * e;
      p.head_drop = 0.07 * e;
      p.puff = 0.06 * e;
      p.bob += 0.01 * e * std::sin(2 * kPi * t * cycles(seconds, 1.6));
      break;
    case Motion::doze_in:
      // Ends with the eye at 0.05, head_drop at 0.07 and puff at 0.06. These are the values
      // doze_loop holds or swings around and wake starts from, so they must be changed together or
      // the bird will jump between clips.
      p.eye_open = 1 - 0.95 * smooth(0, 0.9, t);
      p.head_drop = 0.07 * smooth(0.1, 1, t);
      p.puff = 0.06 * smooth(0.1, 1, t);
      break;
    case Motion::doze_loop:
      p.eye_open = 0.05;
      p.head_drop = 0.07;
      // Whole cycles bring puff and squash back to their starting values at the end. Squash and
      // bob both replace the breathing, so the pose depends on t alone and the loop has no seam.
      p.puff = 0.06 + 0.01 * std::sin(2 * kPi * t * cycles(seconds, 1.6));
      p.squash = 0.02 * std::sin(2 * kPi * t * cycles(seconds, 1.6));
      p.bob = 0;
      break;
    case Motion::wake:
      p.eye_open = 0.05 + 0.95 * smooth(0.2, 0.6, t);
      p.head_drop = 0.07 * (1 - smooth(0, 0.7, t));
      p.puff = 0.06 * (1 - smooth(0.3, 1, t));
      // One lift of the wings that rises from 0.5, peaks at 0.7 and is over by 0.95.
      p.wing_lift = 0.25 * smooth(0.5, 0.7, t) * (1 - smooth(0.7, 0.95, t));
      break;
    case Motion::flutter:
      // Swings between 0.1 and 0.9 of the envelope, so the wings stay partly raised between beats.
      p.wing_lift = e * (0.5 + 0.4 * std::sin(2 * kPi * t * cycles(seconds, 0.12)));
      p.bob += 0.03 * e;
      break;
    case Motion::dance:
      // The absolute value turns each half wave into a bounce. A 2 s clip has 4 cycles, so the
      // sine covers 8 half waves and the bird bounces 8 times.
      p.bob += e * 0.06 * std::abs(std::sin(kPi * t * cycles(seconds, 0.5) * 2));
      p.lean = e * 0.18 * std::sin(2 * kPi * t * cycles(seconds, 1.0));
      // Shares its period with the lean, so the bird tips in the direction it sways.
      p.shift = e * 0.06 * std::sin(2 * kPi * t * cycles(seconds, 1.0));
      p.tail = e * 0.3 * wave;
      p.wing_lift = e * 0.2 * (1 + wave);
      break;
    case Motion::step_forward:
    case Motion::step_back: {
      // Drawn in place: the engine moves the bird by the clip's root motion.
      const double steps = cycles(seconds, 0.4);
      // One hop per step: 0.8 s gives 2 steps, and the sine touches zero at the start and end of
      // each.
      p.hop = 0.03 * std::abs(std::sin(kPi * t * steps));
      p.lean = 0.06 * std::sin(kPi * t) * (motion == Motion::step_forward ? 1 : -1);
      p.wing_lift = 0.1 * std::sin(kPi * t);
      break;
    }
    case Motion::walk: {
      const double steps = cycles(seconds, 0.35);
      // Goes out to 0.35 of the height at mid-clip and back to 0 at the end, so this walk is drawn
      // in the pose itself and finishes where it began.
      p.shift = 0.35 * std::sin(kPi * t);
      p.hop = 0.025 * std::abs(std::sin(kPi * t * steps));
      p.lean = 0.05 * e;
      break;
    }
    case Motion::preen:
      p.look = -e;
      p.head_drop = 0.1 * e;
      p.tilt = e * (0.5 + 0.15 * std::sin(2 * kPi * t * cycles(seconds, 0.3)));
      p.wing_lift = 0.2 * e;
      p.eye_open = 1 - 0.5 * e;
      break;
    case Motion::greet:
      p.hop = 0.08 * std::abs(std::sin(kPi * t * 2)) * e;
      p.wing_lift = e * (0.7 + 0.3 * std::sin(2 * kPi * t * cycles(seconds, 0.15)));
      // The sine makes two full turns, and the absolute value turns them into four openings of the
      // beak.
      p.beak_open = 0.4 * e * std::abs(std::sin(2 * kPi * t * 2));
      p.look = 0.6 * e;
      break;
    case Motion::excited:
      p.bob += 0.04 * e * std::abs(std::sin(kPi * t * cycles(seconds, 0.25) * 2));
      p.wing_lift = e * 0.3 * (1 + std::sin(2 * kPi * t * cycles(seconds, 0.15)));
      p.look = 0.5 * e * wave;
      break;
    case Motion::content:
      p.puff = 0.1 * e;
      p.eye_open = 1 - 0.7 * e;
      p.tilt = 0.1 * e * std::sin(2 * kPi * t * cycles(seconds, 1.2));
      p.wing_lift = 0.08 * e;
      break;
    case Motion::shake: {
      // The shaking sets in between 0.2 and 0.3, runs at full strength until 0.65 and has faded by
      // 0.8; the fast sines below are all scaled by it.
      const double s = smooth(0.2, 0.3, t) * (1 - smooth(0.65, 0.8, t));
      p.lean = 0.12 * s * std::sin(2 * kPi * t * cycles(seconds, 0.09));
      p.puff = 0.12 * s;
      p.wing_lift = 0.25 * s;
      p.tail = 0.3 * s * std::sin(2 * kPi * t * cycles(seconds, 0.09));
      break;
    }
  }
  return p;
}

void draw_bird(cairo_t* cr, const Plumage& look, const Pose& pose, double x, double y, double height,
               int facing) {
  cairo_save(cr);
  // From here on, one unit is the bird's height, (x, y) is the spot on the perch, and up is
  // negative. Shift is multiplied by facing, so a positive shift always moves the bird the way it
  // faces.
  cairo_translate(cr, x + facing * pose.shift * height, y - pose.hop * height);
  // A facing of -1 mirrors the drawing; 0 would make the matrix unusable.
  cairo_scale(cr, facing * height, height);

  // Feet grip the perch: they stay put while the body moves above them.
  fill(cr, {0.35, 0.28, 0.25});
  // Line widths are scaled too: at a height of 200 this is 5 units of the caller's space.
  cairo_set_line_width(cr, 0.025);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Drawn before the lean is applied, so lean and bob leave the feet alone; only hop and shift,
  // applied above, carry them along.
  for (double fx : {-0.07, 0.07}) {
    cairo_move_to(cr, fx, -0.08);
    cairo_line_to(cr, fx + 0.01, 0);
    cairo_move_to(cr, fx - 0.04, 0.0);
    cairo_line_to(cr, fx + 0.05, 0.0);
    cairo_stroke(cr);
  }

  const double grow = 1 + pose.puff;
  const double body_cy = -0.37 - pose.bob;
  cairo_save(cr);
  // Moving to the pivot, turning and moving back makes the body lean about a point just above the
  // perch, rather than about the origin.
  cairo_translate(cr, 0, -0.06 - pose.bob);
  cairo_rotate(cr, pose.lean);
  cairo_translate(cr, 0, 0.06 + pose.bob);

  // Tail behind the body.
  cairo_save(cr);
  cairo_translate(cr, -0.18, body_cy + 0.2);
  cairo_rotate(cr, 0.5 + pose.tail);
  fill(cr, look.tail);
  cairo_move_to(cr, 0, -0.05);
  cairo_curve_to(cr, -0.1, 0.05, -0.2, 0.2, -0.22, 0.28);
  cairo_line_to(cr, -0.12, 0.3);
  cairo_curve_to(cr, -0.06, 0.2, 0.02, 0.1, 0.06, 0.02);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);

  // Body, belly.
  const double rx = 0.29 * grow * (1 - pose.squash * 0.5);
  const double ry = 0.32 * grow * (1 + pose.squash);
  fill(cr, look.body);
  ellipse(cr, 0, body_cy, rx, ry);
  cairo_fill(cr);
  fill(cr, look.belly);
  ellipse(cr, 0.09, body_cy + 0.06, rx * 0.6, ry * 0.68);
  cairo_fill(cr);

  // Head.
  const double hx = 0.1 + 0.04 * pose.look;
  // The head bobs a little further than the body. As y grows downwards, a positive head_drop
  // lowers it.
  const double hy = -0.77 - pose.bob * 1.2 + pose.head_drop;
  cairo_save(cr);
  cairo_translate(cr, hx, hy);
  // The tilt turns everything up to the matching restore: tuft, cheek, beak and eye all use
  // coordinates relative to the head's centre.
  cairo_rotate(cr, pose.tilt);
  fill(cr, look.head);
  cairo_arc(cr, 0, 0, 0.2 * (1 + pose.puff * 0.5), 0, 2 * kPi);
  cairo_fill(cr);
  // Crown tuft.
  fill(cr, darker(look.head, 0.85));
  cairo_move_to(cr, -0.08, -0.17);
  cairo_curve_to(cr, -0.06, -0.26, 0.02, -0.25, 0.03, -0.19);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Cheek.
  fill(cr, look.cheek, 0.85);
  ellipse(cr, 0.07 + 0.03 * pose.look, 0.07, 0.06, 0.045);
  cairo_fill(cr);

  // Beak: a hooked upper half and a lower half that opens.
  const double front = 0.15 + 0.04 * pose.look;
  // At full opening the lower half turns down by 0.75 radians and the upper half up by 0.3, both
  // about the same hinge. The lower half is drawn first, so the upper one overlaps it.
  const double gape = 0.75 * pose.beak_open;
  fill(cr, darker(look.beak, 0.8));
  cairo_save(cr);
  cairo_translate(cr, front, 0.0);
  cairo_rotate(cr, gape);
  cairo_move_to(cr, 0, 0.0);
  cairo_line_to(cr, 0.11, 0.02);
  cairo_line_to(cr, 0, 0.07);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);
  fill(cr, look.beak);
  cairo_save(cr);
  cairo_translate(cr, front, 0.0);
  cairo_rotate(cr, -gape * 0.4);
  cairo_move_to(cr, -0.01, -0.06);
  cairo_curve_to(cr, 0.08, -0.07, 0.15, -0.02, 0.13, 0.05);
  cairo_curve_to(cr, 0.1, 0.02, 0.05, 0.01, -0.01, 0.02);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);

  // Eye with a lid that closes from the top.
  const double ex = 0.06 + 0.05 * pose.look;
  const double ey = -0.04;
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, ex, ey, 0.05, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.07, 0.07, 0.09);
  cairo_arc(cr, ex + 0.012 + 0.012 * pose.look, ey, 0.028, 0, 2 * kPi);
  cairo_fill(cr);
  // The clamp keeps an out-of-range eye_open from drawing the lid too long or with a negative
  // height. A nearly open eye skips the lid, so no lash line is left across it.
  const double shut = 1 - std::clamp(pose.eye_open, 0.0, 1.0);
  if (shut > 0.01) {
    fill(cr, darker(look.head, 0.9));
    // Starts 0.01 above the white, whose radius is 0.05. Fully shut, it is 0.12 high and covers
    // the eye with the same margin below.
    cairo_rectangle(cr, ex - 0.06, ey - 0.06, 0.12, 0.12 * shut);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 0.012);
    cairo_move_to(cr, ex - 0.045, ey - 0.06 + 0.11 * shut);
    cairo_line_to(cr, ex + 0.045, ey - 0.06 + 0.11 * shut);
    cairo_stroke(cr);
  }
  cairo_restore(cr);

  // Wing over the body, hinged at the shoulder.
  cairo_save(cr);
  // The hinge follows body_cy, so the wing rides along with bob; being inside the lean transform,
  // it tips with the body as well.
  cairo_translate(cr, 0.02, body_cy - 0.16);
  // With y pointing down, a negative angle swings the hanging tip towards the front of the bird.
  cairo_rotate(cr, -pose.wing_lift);
  fill(cr, look.wing);
  cairo_move_to(cr, 0.04, 0);
  cairo_curve_to(cr, 0.1, 0.12, 0.02, 0.34, -0.16, 0.42);
  cairo_curve_to(cr, -0.24, 0.3, -0.2, 0.08, -0.1, -0.02);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
  cairo_set_line_width(cr, 0.012);
  // The three feather lines are collected into one path and stroked together.
  for (double k : {0.14, 0.24, 0.32}) {
    cairo_move_to(cr, -0.02, k);
    cairo_line_to(cr, -0.14, k + 0.06);
  }
  cairo_stroke(cr);
  cairo_restore(cr);

  // The first restore ends the lean, the second the placement and scale, so the caller gets its
  // own matrix and line settings back.
  cairo_restore(cr);
  cairo_restore(cr);
}

}  // namespace bv::art
