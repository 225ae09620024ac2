// The cairo compositor: each layer's transform is an axis-aligned scale and offset, so
// rectangles stay rectangles, and clip tests and damage are plain rectangle sums.
#include "engine/platform/gtk/compositor.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zephrane::platform {

namespace {

// p' = (sx·x + tx, sy·y + ty)
struct Affine {
    double sx = 1, sy = 1, tx = 0, ty = 0;
    // This transform after `inner`.
    Affine after(const Affine& inner) const {
        // Scale 2 and offset 10 after scale 3 and offset 5 gives 2·(3x + 5) + 10, so scale 6 and
        // offset 20.
        return {sx * inner.sx, sy * inner.sy, sx * inner.tx + tx, sy * inner.ty + ty};
    }
    Rect apply(const Rect& r) const {
        // A negative scale swaps the edges, hence the min and fabs: with sx -1 and tx 0, x 10 and
        // width 20 map to -10 and -30, giving origin -30 and width 20.
        const double x0 = sx * r.origin.x + tx, x1 = sx * (r.origin.x + r.size.width) + tx;
        const double y0 = sy * r.origin.y + ty, y1 = sy * (r.origin.y + r.size.height) + ty;
        return {{std::min(x0, x1), std::min(y0, y1)}, {std::fabs(x1 - x0), std::fabs(y1 - y0)}};
    }
};

// From the layer's bounds to its superlayer's: the anchor point sits at the position and
// the scale turns about it.
Affine toSuper(const Layer& l) {
    const Rect b = l.bounds();
    const Point a = l.anchorPoint(), s = l.scale(), p = l.position();
    // The anchor is a fraction of the bounds. With bounds 100 wide from 0, anchor 0.5, scale 2 and
    // position 200, ox is 50 and tx is 100, so the edges land on 100 and 300 and the anchor on
    // 200.
    const double ox = b.origin.x + a.x * b.size.width, oy = b.origin.y + a.y * b.size.height;
    return {s.x, s.y, p.x - s.x * ox, p.y - s.y * oy};
}

Affine toRoot(const Layer& l) {
    Affine m;
    // Each step up puts the next superlayer's transform outside what is gathered so far. The walk
    // ends at the layer without a superlayer, whose own position and scale are not applied, just
    // as in compositeTree.
    for (const Layer* x = &l; x->superlayer(); x = x->superlayer()) m = toSuper(*x).after(m);
    return m;
}

bool finite(const Affine& m) {
    return std::isfinite(m.sx) && std::isfinite(m.sy) && std::isfinite(m.tx) && std::isfinite(m.ty);
}

bool usable(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height) && r.size.width > 0 && r.size.height > 0;
}

bool intersects(const Rect& a, const Rect& b) {
    // Strict comparisons: rectangles that only share an edge do not intersect, and a NaN
    // coordinate makes the answer false.
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

Rect unite(const Rect& a, const Rect& b) {
    // An unusable rectangle adds nothing; otherwise an empty one at the origin would stretch the
    // union to (0, 0).
    if (!usable(a)) return b;
    if (!usable(b)) return a;
    const double x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
    const double x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

Rect intersect(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    const double x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    // The empty result fails usable(), which unite skips and which ends the walk in
    // visibleRectInRoot.
    if (x1 <= x0 || y1 <= y0) return {};
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

Rect subtreeRect(const Layer& l, const Affine& m) {
    const Rect own = m.apply(l.bounds());
    Rect all = own;
    for (const auto& s : l.sublayers()) {
        const Affine sm = m.after(toSuper(*s));
        // A sublayer whose transform is not finite is left out with everything below it, as
        // drawLayer does.
        if (finite(sm)) all = unite(all, subtreeRect(*s, sm));
    }
    return l.masksToBounds() ? intersect(all, own) : all;
}

void drawContents(cairo_t* cr, const Layer& l, double alpha) {
    const auto& buffer = l.contents();
    const Rect b = l.bounds();
    if (!buffer || !usable(b)) return;
    // Cairo asks for a writable pointer, but this surface serves only as a source here. It borrows
    // the pixels, so the buffer must outlive the surface.
    auto* data = const_cast<std::uint8_t*>(static_cast<const PixelBuffer&>(*buffer).data());
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, buffer->width(),
                                                                   buffer->height(), buffer->bytesPerRow());
    cairo_save(cr);
    // The picture's first row is its top: in the tree's upward y that is the bounds' top.
    cairo_translate(cr, b.origin.x, b.origin.y + b.size.height);
    // A 200 by 100 picture in bounds of 100 by 50 gets scales 0.5 and -0.5: row 0 lies at the top,
    // y 50, and row 100 at y 0.
    cairo_scale(cr, b.size.width / buffer->width(), -b.size.height / buffer->height());
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    // Pad keeps the picture's edge pixels from blending with nothing under the filter.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, buffer->width(), buffer->height());
    if (alpha >= 1) {
        cairo_fill(cr);
    } else {
        // A fill takes no alpha of its own, so the rectangle becomes the clip and the paint
        // carries the alpha; the restore below drops that clip.
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

struct Drawing {
    cairo_t* cr;
    double mediaTime;
    Rect clip;  // root coordinates
    // One stack shared by the whole recursion: each level appends its sublayers and cuts back to
    // where it began.
    std::vector<const Layer*> order;
};

void drawLayer(Drawing& d, const Layer& l, const Affine& m, double parentAlpha);

void drawOwnAndSublayers(Drawing& d, const Layer& l, const Affine& m, double alpha) {
    cairo_t* cr = d.cr;
    const Rect b = l.bounds();
    if (const auto& c = l.backgroundColor(); c && usable(b)) {
        cairo_set_source_rgba(cr, c->red, c->green, c->blue, c->alpha * alpha);
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        cairo_fill(cr);
    }
    // drawLayer lets an unmasked layer with sublayers through untested, so its own picture is
    // tested against the clip here.
    if (l.contents() && intersects(m.apply(b), d.clip)) drawContents(cr, l, alpha);
    const auto& subs = l.sublayers();
    if (subs.empty()) return;
    if (l.masksToBounds()) {
        if (!usable(b)) return;
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        // This clip holds for all sublayers and ends with the caller's cairo_restore.
        cairo_clip(cr);
    }
    // By z position, then in insertion order.
    const std::size_t mark = d.order.size();
    for (const auto& s : subs) d.order.push_back(s.get());
    // A NaN z counts as 0: it would break the sort's ordering (undefined behaviour).
    auto z = [](const Layer* x) { return std::isnan(x->zPosition()) ? 0.0 : x->zPosition(); };
    std::stable_sort(d.order.begin() + static_cast<std::ptrdiff_t>(mark), d.order.end(),
                     [&](const Layer* a, const Layer* b2) { return z(a) < z(b2); });
    // By index, because nested calls push onto the same vector and may move its storage. With
    // three entries here, a child with two sublayers uses slots 3 and 4 and then resizes back to
    // 3.
    for (std::size_t i = mark; i < d.order.size(); ++i) drawLayer(d, *d.order[i], m, alpha);
    d.order.resize(mark);
}

void drawLayer(Drawing& d, const Layer& l, const Affine& parent, double parentAlpha) {
    const double opacity = l.presentationOpacity(d.mediaTime);
    // Opacity multiplies down the tree; NaN and nothing-to-see both end here.
    const double alpha = std::clamp(std::isnan(opacity) ? 0.0 : static_cast<double>(opacity), 0.0, 1.0) * parentAlpha;
    if (!(alpha > 0)) return;
    const Affine local = toSuper(l);
    // A zero scale cannot be inverted, and cairo would put the context into an error state that
    // stops all later drawing.
    if (!finite(local) || local.sx == 0 || local.sy == 0) return;
    const Affine m = parent.after(local);
    // Without a mask, sublayers may reach outside these bounds, so only a masking or childless
    // layer can be skipped by its own rectangle.
    if (l.sublayers().empty() || l.masksToBounds()) {
        if (!intersects(m.apply(l.bounds()), d.clip)) return;
    }
    cairo_save(d.cr);
    cairo_matrix_t cm;
    // Only the local step: cr already carries the ancestors' transforms, while m, the whole way to
    // the root, serves the clip tests.
    cairo_matrix_init(&cm, local.sx, 0, 0, local.sy, local.tx, local.ty);
    cairo_transform(d.cr, &cm);
    drawOwnAndSublayers(d, l, m, alpha);
    cairo_restore(d.cr);
}

}  // namespace

void compositeTree(cairo_t* cr, const Layer& root, double viewHeight, double mediaTime) {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    // The clip comes with y downwards: in a view 200 high, a clip from y 20 to 60 becomes origin y
    // 140 and height 40.
    Drawing d{cr, mediaTime, Rect{{x0, viewHeight - y1}, {x1 - x0, y1 - y0}}, {}};
    d.order.reserve(32);
    cairo_save(cr);
    cairo_translate(cr, 0, viewHeight);
    cairo_scale(cr, 1, -1);
    // The root's own space is the view's: no transform of its own.
    const double opacity = root.presentationOpacity(mediaTime);
    const double alpha = std::clamp(std::isnan(opacity) ? 0.0 : static_cast<double>(opacity), 0.0, 1.0);
    if (alpha > 0) drawOwnAndSublayers(d, root, Affine{}, alpha);
    cairo_restore(cr);
}

Rect rectInRoot(const Layer& layer) {
    const Affine m = toRoot(layer);
    return finite(m) ? m.apply(layer.bounds()) : Rect{};
}

Rect subtreeRectInRoot(const Layer& layer) {
    const Affine m = toRoot(layer);
    return finite(m) ? subtreeRect(layer, m) : Rect{};
}

Rect visibleRectInRoot(const Layer& layer) {
    Rect r = rectInRoot(layer);
    // Stops below the root, whose own mask is not applied here, and as soon as nothing is left of
    // the rectangle.
    for (const Layer* a = layer.superlayer(); a && a->superlayer() && usable(r); a = a->superlayer()) {
        if (a->masksToBounds()) r = intersect(r, rectInRoot(*a));
    }
    return r;
}

}  // namespace zephrane::platform
