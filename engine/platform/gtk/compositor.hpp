// Draws a layer tree with cairo: siblings by z position then insertion, pool pictures
// wrapped as ARGB32 surfaces without a copy and scaled to their layer's bounds with a
// bilinear filter, opacity and masks applied, layers outside the clip skipped.
#pragma once

#include "engine/platform/geometry.hpp"
#include "engine/platform/layer.hpp"

#include <cairo.h>

namespace zephrane::platform {

// Draws `root` and its sublayers as they show at `mediaTime` into cr, whose user space is
// the view's points with y growing downwards from the top (cairo's own); viewHeight turns
// the tree's upward y around. The caller clears and clips.
void compositeTree(cairo_t* cr, const Layer& root, double viewHeight, double mediaTime);

// The rectangle a layer covers in its root's coordinates (y up), without its sublayers.
Rect rectInRoot(const Layer& layer);
// The same rectangle with every sublayer's, cut by the layer's own mask.
Rect subtreeRectInRoot(const Layer& layer);
// The part of the layer's own rectangle that can show: cut by every masking layer above it.
Rect visibleRectInRoot(const Layer& layer);

}  // namespace zephrane::platform
