// Measuring a clip's frame extents from its decoded pictures' alpha channel.
#include "engine/core/extents.hpp"

#include "engine/core/cat_math.hpp"
#include "engine/core/clip_decoder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace zephrane {

namespace {

// Measures where the visible part of a clip's pictures lies, one table row per decoded picture.
// measure reads the clip and has scan reduce each buffer to a Picture, so the pixels need not be
// kept. rowOf runs in a second pass because it compares with the last picture, known once reading
// has ended. Its push order is the column layout: feet, body, top, difference, head columns, head
// rows, then the bands, with -1 where no opaque pixel was found.
constexpr int kOpaqueAbove = 100;
constexpr int kThumb = 24;

// An inclusive range of columns; a is -1 when there is none. take widens to cover both, so {3, 9}
// and {7, 12} become {3, 12}, and a gap between two spans is covered as well.
struct Span {
    int a = -1;
    int b = -1;
    bool some() const { return a >= 0; }
    void take(const Span& s) {
        if (!s.some()) return;
        if (!some()) {
            *this = s;
            return;
        }
        a = std::min(a, s.a);
        b = std::max(b, s.b);
    }
};

struct Picture {
    std::vector<Span> rows;
    std::array<int, kThumb * kThumb> thumb{};
    Span feet;
    Span body;
    int top = -1;
    int height = 0;
};

Picture scan(const platform::PixelBuffer& buffer, int footLine) {
    Picture p;
    const int w = buffer.width();
    const int h = buffer.height();
    p.height = h;
    p.rows.resize(static_cast<std::size_t>(std::max(h, 0)));
    const int feetEnd = std::min(h, footLine);
    // May be negative for a foot line near the top; the row loop starts at 0, so the band is then
    // shorter.
    const int feetBegin = feetEnd - Extents::band;
    for (int r = 0; r < h; ++r) {
        const std::uint8_t* row = buffer.data() + static_cast<std::ptrdiff_t>(r) * buffer.bytesPerRow();
        Span s;
        for (int c = 0; c < w; ++c) {
            if (row[c * 4 + 3] > kOpaqueAbove) {
                s.a = c;
                break;
            }
        }
        if (s.some()) {
            // The search from the right stops before s.a, so a row with one opaque pixel keeps b
            // equal to a.
            s.b = s.a;
            for (int c = w - 1; c > s.a; --c) {
                if (row[c * 4 + 3] > kOpaqueAbove) {
                    s.b = c;
                    break;
                }
            }
            if (p.top < 0) p.top = r;
        }
        p.rows[static_cast<std::size_t>(r)] = s;
        p.body.take(s);
        if (r >= feetBegin && r < feetEnd) p.feet.take(s);
    }
    if (w > 0 && h > 0) {
        for (int i = 0; i < kThumb; ++i) {
            // Sample points run from the first row to the last: with h = 100, i = 1 reads row 99 /
            // 23 = 4 and i = 23 reads row 99.
            const std::uint8_t* row =
                buffer.data() + static_cast<std::ptrdiff_t>((h - 1) * i / (kThumb - 1)) * buffer.bytesPerRow();
            for (int j = 0; j < kThumb; ++j) {
                const std::uint8_t* px = row + ((w - 1) * j / (kThumb - 1)) * 4;
                // Green weighted by alpha: 200 at alpha 128 gives 100. Colour under fully
                // transparent pixels thus does not count as a difference.
                p.thumb[static_cast<std::size_t>(i * kThumb + j)] = px[1] * px[3] / 255;
            }
        }
    }
    return p;
}

void appendSpan(ExtentsRow& row, const Span& s) {
    row.push_back(static_cast<float>(s.some() ? s.a : -1));
    row.push_back(static_cast<float>(s.some() ? s.b : -1));
}

// Rows below the head's top that count as head, from the foot line.
int headDepth(int footLine, int top) {
    return static_cast<int>(std::floor(std::max(static_cast<double>(footLine) - top, 1.0) * 0.4));
}

ExtentsRow rowOf(const Picture& p, const Picture& last, int footLine, bool facingRight) {
    ExtentsRow row;
    row.reserve(Extents::rowLength);
    appendSpan(row, p.feet);
    appendSpan(row, p.body);
    row.push_back(static_cast<float>(p.top));
    long long diff = 0;
    // Summed against the last picture, so the last row's own difference is 0.
    for (std::size_t k = 0; k < p.thumb.size(); ++k) diff += std::abs(p.thumb[k] - last.thumb[k]);
    row.push_back(static_cast<float>(static_cast<double>(diff) / (kThumb * kThumb)));

    if (p.top < 0) {
        row.insert(row.end(), {-1.f, -1.f});
    } else {
        const int zoneEnd = std::min(p.height - 1, p.top + headDepth(footLine, p.top));
        Span zone;
        for (int r = p.top; r <= zoneEnd; ++r) zone.take(p.rows[static_cast<std::size_t>(r)]);
        if (!zone.some()) {
            row.insert(row.end(), {-1.f, -1.f});
        } else {
            // Takes 40 percent of the head's width on the side the clip faces: columns 100 to 200
            // give 160 to 200 facing right and 100 to 140 facing left.
            const double w = zone.b - zone.a;
            if (facingRight) {
                row.push_back(static_cast<float>(zone.b - 0.4 * w));
                row.push_back(static_cast<float>(zone.b));
            } else {
                row.push_back(static_cast<float>(zone.a));
                row.push_back(static_cast<float>(zone.a + 0.4 * w));
            }
        }
    }

    if (p.top < 0) {
        row.insert(row.end(), {-1.f, -1.f});
    } else {
        row.push_back(static_cast<float>(p.top));
        row.push_back(static_cast<float>(static_cast<long long>(p.top) + headDepth(footLine, p.top)));
    }

    const long long h = p.height;
    for (int j = 0; j < Extents::bands; ++j) {
        Span s;
        // One band's end is the next one's start, so no row is skipped or counted twice. With
        // fewer rows than bands, some bands stay empty and give -1.
        const auto from = static_cast<int>(h * j / Extents::bands);
        const auto to = static_cast<int>(h * (j + 1) / Extents::bands);
        for (int r = from; r < to; ++r) s.take(p.rows[static_cast<std::size_t>(r)]);
        appendSpan(row, s);
    }
    return row;
}

}  // namespace

std::expected<ExtentsTable, DecoderError> Extents::measure(const ClipInfo& clip) {
    auto opened = ClipDecoder::openReader(clip.file, true);
    if (!opened) return std::unexpected(opened.error());
    auto& reader = **opened;
    // A foot line that is not a number measures no feet band rather than failing.
    const int footLine = truncToInt(clip.footRow + clip.padTopPx);

    std::vector<Picture> pictures;
    while (auto sample = reader.copyNextSample()) {
        // Samples without a picture add no row, so table rows count pictures, not samples.
        if (!sample->imageBuffer) continue;
        pictures.push_back(scan(*sample->imageBuffer, footLine));
    }
    reader.cancelReading();

    ExtentsTable table;
    table.reserve(pictures.size());
    for (const auto& p : pictures) table.push_back(rowOf(p, pictures.back(), footLine, clip.facingRight));
    return table;
}

}  // namespace zephrane
