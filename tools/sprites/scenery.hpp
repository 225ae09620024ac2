// The painted scenery around the birds: the two stages' backdrops with their perch, and the
// moving and front layers of the winter garden. Each draws into a picture of w x h pixels.
#pragma once

#include <cairo.h>

namespace bv::art {

// The perch bar on a backdrop, its top at `row` (share of the height).
void draw_perch(cairo_t* cr, double w, double h, double row);

void draw_meadow_backdrop(cairo_t* cr, double w, double h, double perch_row);
void draw_garden_backdrop(cairo_t* cr, double w, double h, double perch_row);

// Layers of the winter garden, each filling its own picture.
void draw_lamp(cairo_t* cr, double w, double h, bool lit);
void draw_fern(cairo_t* cr, double w, double h);
void draw_perch_front(cairo_t* cr, double w, double h);

}  // namespace bv::art
