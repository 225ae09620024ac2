// Composes the status item's image. The title is one pango line in which each picture
// is an object character with a 19-point shape; after layout the pictures are painted
// where pango placed those characters, and the letters over them.
#include "windows/tray_image.hpp"

#include <cmath>
#include <cstring>
#include <memory>

#include <cairo.h>
#include <pango/pangocairo.h>

namespace bv {
namespace {

// A picture reaches 15 points above the baseline (19 - 4) and 4 below it. Both the shape rectangle
// handed to pango and the painting step use these two values, so the space kept in the line and
// the square painted there match.
constexpr double kPicturePt = 19.0;
constexpr double kPictureBelowBaseline = 4.0;
constexpr double kLetterPt = 9.0;
// Three bytes in UTF-8. Pango attributes count bytes, so the shape has to span the full size of
// this string to cover the character.
constexpr std::string_view kObjectChar = "\xEF\xBF\xBC";  // U+FFFC
constexpr std::string_view kDivider = "\xE2\x94\x82";     // U+2502

// These deleters let unique_ptr own the C handles, so an early error return releases whatever has
// been made by then.
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
// Contexts and layouts are both GObjects, so one deleter taking void* serves the two; it gives up
// this owner's reference, and the object lives on while others hold one.
struct GObjectFree {
  void operator()(void* o) const { g_object_unref(o); }
};
struct FontFree {
  void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};
struct AttrsFree {
  void operator()(PangoAttrList* a) const { pango_attr_list_unref(a); }
};
struct OptionsFree {
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Cairo = std::unique_ptr<cairo_t, CairoFree>;
using Context = std::unique_ptr<PangoContext, GObjectFree>;
using Layout = std::unique_ptr<PangoLayout, GObjectFree>;
using Font = std::unique_ptr<PangoFontDescription, FontFree>;
using Attrs = std::unique_ptr<PangoAttrList, AttrsFree>;
using FontOptions = std::unique_ptr<cairo_font_options_t, OptionsFree>;

// Pango counts in 1/1024 of a point and takes integers, so 19 points become 19456 units; points()
// is the way back.
int pango_units(double points) { return static_cast<int>(std::lround(points * PANGO_SCALE)); }
double points(int units) { return static_cast<double>(units) / PANGO_SCALE; }

std::unexpected<std::string> cairo_failure(cairo_status_t status) {
  return std::unexpected(std::string("status image: ") + cairo_status_to_string(status));
}

// The picture as cairo's premultiplied native-endian ARGB.
Surface picture_surface(const GaugeImage& picture) {
  // Cairo reports failure through the surface's status and not through a null pointer, so the
  // status is what has to be tested. The caller turns the null returned here into its error text.
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kGaugeImageSide, kGaugeImageSide));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  unsigned char* data = cairo_image_surface_get_data(s.get());
  // Rows are stepped by cairo's stride, which may be larger than the width times four.
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int r = 0; r < kGaugeImageSide; ++r) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(r) * stride);
    for (int c = 0; c < kGaugeImageSide; ++c) {
      const std::uint8_t* p =
          &picture.rgba[(static_cast<std::size_t>(r) * kGaugeImageSide + c) * 4];
      // Cairo wants each colour already multiplied by alpha and no larger than it. The division
      // truncates: red 200 at alpha 128 is stored as 100.
      const std::uint32_t a = p[3];
      row[c] = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
    }
  }
  // The pixels were written behind cairo's back; this makes it drop anything it cached about the
  // surface.
  cairo_surface_mark_dirty(s.get());
  return s;
}

// `picture` points into the caller's list, which must outlive this record; the surface is owned
// here, which makes the record move-only.
struct PlacedPicture {
  const GaugeImage* picture = nullptr;
  Surface surface;
  int byte_index = 0;  // of its object character in the layout's text
};

// Null for an index out of range and also for a picture of the wrong byte count, since
// picture_surface reads a full 44 by 44 pixels without checking. The item index is tested first
// because the second test uses it.
const GaugeImage* find_picture(const std::vector<std::vector<GaugeImage>>& pictures,
                               const TitlePicture& ref) {
  if (ref.item >= pictures.size() || ref.gauge >= pictures[ref.item].size()) return nullptr;
  const GaugeImage& picture = pictures[ref.item][ref.gauge];
  return picture.rgba.size() == kGaugeImageBytes ? &picture : nullptr;
}

Font make_font(const std::string& family, double size, PangoWeight weight) {
  Font font(pango_font_description_new());
  pango_font_description_set_family(font.get(), family.c_str());
  pango_font_description_set_size(font.get(), pango_units(size));
  pango_font_description_set_weight(font.get(), weight);
  return font;
}

// `left` and `top` are the picture's corner in points. The caller's context is reused so that the
// letter gets the same scale and font options as the title. Centring goes by the logical box: a
// letter 7 points wide starts 6 points in, (19 - 7) / 2.
void draw_letter(cairo_t* cr, PangoContext* context, const StatusImageStyle& style,
                 const std::string& letter, double left, double top) {
  Layout layout(pango_layout_new(context));
  Font font = make_font(style.font_family, kLetterPt, PANGO_WEIGHT_HEAVY);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  pango_layout_set_text(layout.get(), letter.c_str(), static_cast<int>(letter.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, left + (kPicturePt - points(logical.width)) * 0.5,
                top + (kPicturePt - points(logical.height)) * 0.5);
  pango_cairo_show_layout(cr, layout.get());
}

}  // namespace

std::expected<StatusIcon, std::string> compose_status_item_image(
    const std::vector<TitleSegment>& segments,
    const std::vector<std::vector<GaugeImage>>& pictures, const std::optional<std::string>& lead,
    const StatusImageStyle& style) {
  std::string text;
  // The lead comes first, so it counts in the byte offsets taken below: with lead "AB" a picture
  // that opens the title sits at byte 3. An empty but present lead still adds its space.
  if (lead) text += *lead + " ";
  std::vector<PlacedPicture> placed;
  for (const auto& segment : segments) {
    if (const auto* run = std::get_if<TitleText>(&segment)) {
      text += run->text;
    } else if (std::holds_alternative<TitleSeparator>(segment)) {
      text += kDivider;
    } else if (const auto* picture = find_picture(pictures, std::get<TitlePicture>(segment))) {
      // The offset is taken before the object character is appended, so it names that character's
      // first byte.
      placed.push_back({picture, picture_surface(*picture), static_cast<int>(text.size())});
      if (!placed.back().surface) return std::unexpected("status image: cannot make a picture");
      text += kObjectChar;
    }
  }

  // 72 dpi makes one point one user unit; the matrix gives the pixel scale up front so
  // the line is measured as it will be drawn.
  Context context(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  pango_cairo_context_set_resolution(context.get(), 72.0);
  FontOptions options(cairo_font_options_create());
  // Grey antialiasing puts glyph edges into plain coverage, which works on a transparent image.
  // With hinting off, glyph widths follow the scale instead of snapping to whole pixels.
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context.get(), options.get());
  const PangoMatrix matrix{style.scale, 0, 0, style.scale, 0, 0};
  pango_context_set_matrix(context.get(), &matrix);

  Layout layout(pango_layout_new(context.get()));
  // Newlines in a title stay on the one line.
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  Font font = make_font(style.font_family, style.font_size, PANGO_WEIGHT_MEDIUM);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
  Attrs attrs(pango_attr_list_new());
  // Digits of equal width, so changing percentages do not make the item jitter.
  pango_attr_list_insert(attrs.get(), pango_attr_font_features_new("tnum=1"));
  // Shape coordinates start at the baseline and grow downwards, so y is -15 points and the box
  // ends 4 points below. It serves as ink and logical box alike, so a picture can also raise the
  // line's height.
  const PangoRectangle shape{0, pango_units(-(kPicturePt - kPictureBelowBaseline)),
                             pango_units(kPicturePt), pango_units(kPicturePt)};
  for (const auto& p : placed) {
    PangoAttribute* attr = pango_attr_shape_new(&shape, &shape);
    attr->start_index = static_cast<guint>(p.byte_index);
    attr->end_index = static_cast<guint>(p.byte_index + kObjectChar.size());
    // The list takes ownership of the attribute, so it is not freed here.
    pango_attr_list_insert(attrs.get(), attr);
  }
  pango_layout_set_attributes(layout.get(), attrs.get());

  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  // A layout without text still reports the font's line height, so an empty title is forced to
  // zero and ends as one pixel by one.
  const double width_pt = text.empty() ? 0.0 : points(logical.width);
  const double height_pt = text.empty() ? 0.0 : points(logical.height);
  // The small subtraction stops rounding noise from adding a pixel column: 100.0000001 stays 100,
  // while 100.2 becomes 101.
  const int width = std::max(1, static_cast<int>(std::ceil(width_pt * style.scale - 1e-6)));
  const int height = std::max(1, static_cast<int>(std::ceil(height_pt * style.scale - 1e-6)));

  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (auto st = cairo_surface_status(surface.get()); st != CAIRO_STATUS_SUCCESS)
    return cairo_failure(st);
  Cairo cr(cairo_create(surface.get()));
  // Scale first, then translate, so the shift is in points; it brings the logical box's top left
  // corner to the image's origin.
  cairo_scale(cr.get(), style.scale, style.scale);
  cairo_translate(cr.get(), -points(logical.x), -points(logical.y));
  // The context takes over the drawing transformation, and the layout is then told to recompute
  // from it before it is shown or asked for positions.
  pango_cairo_update_context(cr.get(), context.get());
  pango_layout_context_changed(layout.get());

  if (!text.empty()) {
    const auto& c = style.label_rgba;
    cairo_set_source_rgba(cr.get(), c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0);
    cairo_move_to(cr.get(), 0, 0);
    pango_cairo_show_layout(cr.get(), layout.get());
  }

  const double baseline = points(pango_layout_get_baseline(layout.get()));
  for (const auto& p : placed) {
    PangoRectangle at;
    pango_layout_index_to_pos(layout.get(), p.byte_index, &at);
    // In right-to-left text the width is negative and x is the right edge: x 40 with width -19
    // gives a left edge of 21.
    const double left = points(std::min(at.x, at.x + at.width));
    const double top = baseline - (kPicturePt - kPictureBelowBaseline);
    cairo_save(cr.get());
    cairo_translate(cr.get(), left, top);
    // Inside this save and restore one unit is a picture pixel, so 44 of them cover 19 points. The
    // restore brings back points, which draw_letter expects.
    cairo_scale(cr.get(), kPicturePt / kGaugeImageSide, kPicturePt / kGaugeImageSide);
    cairo_set_source_surface(cr.get(), p.surface.get(), 0, 0);
    // The filter belongs to the source pattern, so it has to be set after the source and again for
    // each picture.
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    cairo_paint(cr.get());
    cairo_restore(cr.get());
    if (!p.picture->letter.empty())
      draw_letter(cr.get(), context.get(), style, p.picture->letter, left, top);
  }
  // A cairo context keeps its first error and ignores later drawing, so one test here covers the
  // calls made on it above. The flush then completes pending drawing before the pixels are read.
  if (auto st = cairo_status(cr.get()); st != CAIRO_STATUS_SUCCESS) return cairo_failure(st);
  cairo_surface_flush(surface.get());

  // Back to straight RGBA, rows top to bottom.
  StatusIcon icon;
  icon.width = static_cast<std::uint32_t>(width);
  icon.height = static_cast<std::uint32_t>(height);
  icon.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int r = 0; r < height; ++r) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(r) * stride);
    for (int c = 0; c < width; ++c) {
      const std::uint32_t px = row[c];
      const std::uint32_t a = px >> 24;
      std::uint8_t* out = &icon.rgba[(static_cast<std::size_t>(r) * width + c) * 4];
      // i of 0, 1 and 2 picks red, green and blue by shifts of 16, 8 and 0. Dividing by alpha
      // undoes the premultiplying, with rounding: 100 at alpha 128 gives 199. Alpha 0 has no
      // colour to recover and would divide by zero, so it gives black.
      for (int i = 0; i < 3; ++i) {
        const std::uint32_t v = (px >> (16 - 8 * i)) & 0xff;
        const std::uint32_t straight =
            a == 0 ? 0 : std::min<std::uint32_t>(255, (v * 255 + a / 2) / a);
        out[i] = static_cast<std::uint8_t>(straight);
      }
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  return icon;
}

std::expected<void, std::string> draw_status_item_image(
    StatusItem* item, const std::vector<TitleSegment>& segments,
    const std::vector<std::vector<GaugeImage>>& pictures, const std::optional<std::string>& lead,
    const StatusImageStyle& style) {
  // Having no item counts as success, and nothing is composed. A composing error leaves the item's
  // present icon alone.
  if (!item) return {};
  auto icon = compose_status_item_image(segments, pictures, lead, style);
  if (!icon) return std::unexpected(icon.error());
  return item->set_icon(std::move(*icon));
}

}  // namespace bv
