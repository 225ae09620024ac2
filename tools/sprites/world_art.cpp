// bv_world_art: draws the stand-in parrot world and writes it out.
//   bv_world_art --pages DIR --engine DIR --codec clip_codec.sh [--jobs N]
// DIR of --pages gets worlds/revazeru-maailm/ (the pages' pack) and worlds-sounds/; DIR of
// --engine gets the sprite sets isane/, emane/ and paar/. Every output is a pure function of
// this program, so two runs write the same bytes.
#include <cairo.h>
#include <webp/encode.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/sprites/bird_art.hpp"
#include "tools/sprites/chirp.hpp"
#include "tools/sprites/scenery.hpp"

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using bv::art::Call;
using bv::art::Motion;

namespace {

// Turns the constant catalogues of clips and birds into a list of jobs, one per output file, and
// runs them on a small thread pool. `main` reads the options, `engine_jobs` and `page_jobs` build
// the closures, and `run_all` executes them and keeps an error. Pictures, sounds and the JSON
// documents are derived from the same tables, which keeps names, frame counts and sizes in step
// between a file and its description. Each job makes its own pictures and buffers and returns an
// empty string on success, so jobs can run in any order.
constexpr double kPi = std::numbers::pi;
// Combined with the hash of a clip's name to seed its sound. Changing it alters the chirp and
// happy calls; the other calls make no random draws.
constexpr std::uint64_t kSeed = 0x7A6F726F766F7A00ull;

// ---- the catalogues ----

// Page stage in pixels (one pixel per point), and where the birds sit on it.
constexpr int kStageW = 380, kStageH = 214;
// Shares of the stage height: the birds are 0.41121 * 214, about 88 pixels tall, with their feet
// at 0.55 * 214 = 117.7.
constexpr double kPerchRow = 0.55, kGardenPerchRow = 0.5592, kBirdShare = 0.41121;
// Shares of the stage width: feet at 0.36 * 380 = 136.8 and 0.64 * 380 = 243.2.
constexpr double kHomeA = 0.36, kHomeB = 0.64;
// Eight columns make a sheet 3040 pixels wide. The longest clips, 3 s, need 75 frames in 10 rows,
// 2140 pixels high, well within WebP's limit of 16383 pixels a side.
constexpr int kPageFps = 25, kSheetColumns = 8;

// `id` names the sheet and the sound file, keys the sound cue and seeds the sound, so renaming a
// clip touches all of these. The frame count and the `ms` of the manifest both come from
// `seconds`.
struct PageClip {
  const char* id;
  char actor;  // 'a', 'b', or 'p' for both
  Motion motion;
  double seconds;
  Call call;
};

// The order here is the order of the behaviours in the manifest. An id listed in `kGardenClips`
// must also appear here, because the garden entries are found by comparing ids and an unmatched
// one yields neither a sheet nor a manifest entry.
constexpr PageClip kPageClips[] = {
    {"p-elab-a", 'a', Motion::breathe, 2.0, Call::chirp},
    {"p-elab-b", 'b', Motion::breathe, 2.0, Call::chirp},
    {"p-loeb-a", 'a', Motion::read, 2.4, Call::chirp},
    {"p-loeb-b", 'b', Motion::read, 2.4, Call::chirp},
    {"p-haigutab-a", 'a', Motion::yawn, 2.4, Call::yawn},
    {"p-haigutab-b", 'b', Motion::yawn, 2.4, Call::yawn},
    {"p-tukub-a", 'a', Motion::doze, 3.0, Call::sleepy},
    {"p-tukub-b", 'b', Motion::doze, 3.0, Call::sleepy},
    {"p-kaib-a", 'a', Motion::walk, 2.4, Call::chirp},
    {"p-rahul-a", 'a', Motion::content, 2.4, Call::happy},
    {"p-rahul-b", 'b', Motion::content, 2.4, Call::happy},
    {"p-kuulatab-a", 'a', Motion::listen, 2.4, Call::chirp},
    {"p-kuulatab-b", 'b', Motion::listen, 2.4, Call::chirp},
    {"p-valvab-a", 'a', Motion::watch, 2.4, Call::chirp},
    {"p-valvab-b", 'b', Motion::watch, 2.4, Call::chirp},
    {"pair-haigutus", 'p', Motion::yawn, 2.8, Call::yawn},
    {"p-saputab-a", 'a', Motion::flutter, 2.0, Call::trill},
    {"p-saputab-b", 'b', Motion::flutter, 2.0, Call::trill},
    {"p-tants-a", 'a', Motion::dance, 3.0, Call::happy},
    {"p-tants-b", 'b', Motion::dance, 3.0, Call::happy},
    // The other clips: greetings, the settings view, the touch ladders.
    {"p-taastus-a", 'a', Motion::greet, 2.4, Call::happy},
    {"p-taastus-b", 'b', Motion::greet, 2.4, Call::happy},
    {"pair-raputavad", 'p', Motion::shake, 2.4, Call::trill},
    {"p-elevil-b", 'b', Motion::excited, 2.0, Call::chirp},
    {"p-sugamine-a", 'a', Motion::preen, 2.4, Call::sleepy},
    {"p-sugamine-b", 'b', Motion::preen, 2.4, Call::sleepy},
    {"p-vaatab-a", 'a', Motion::look, 2.0, Call::chirp},
    {"p-vaatab-b", 'b', Motion::look, 2.0, Call::chirp},
};

// Behaviours the winter garden plays from clips of its own (lit by its lamp).
constexpr const char* kGardenClips[] = {"p-haigutab-a", "pair-haigutus", "p-saputab-b"};

// Engine sprite pictures, in pixels; two pixels per point.
constexpr int kSpriteW = 160, kSpriteH = 150, kSpriteFoot = 132, kSpriteFps = 50;
// With the feet on row 132, a 100 pixel bird leaves 32 rows above its crown and 18 below its feet
// in a picture 150 high.
constexpr double kSpriteBird = 100;
constexpr int kPairW = 360;
// Feet to feet in the pair picture: the homes (0.36, 0.64) apart, in bird heights (0.2316).
constexpr double kPairGap = 121;

// One row gives the sprite video, the sound, the `sprite.json` entry and the `engine.json` entry
// of a clip, for both birds.
struct EngineClip {
  const char* name;
  Motion motion;
  int frames;
  // `starts` and `ends` name the postures where clips join: `sitSleepIn` ends in "doze",
  // `sitSleep` begins and ends there, and `sitWake` leaves it for "perch".
  const char* starts;
  const char* ends;
  // Also decides how `write_engine_clip` spaces time: a loop stops one step short of its end, a
  // one-shot clip reaches it.
  bool loop;
  // Written out as steps per frame by `root_steps`. The drawing code does not read it and passes a
  // fixed foot position for every frame.
  double travel_px;  // root motion over the clip
  Call call;
};

// One list for both birds: every name the parrot world and the planner look up.
constexpr EngineClip kEngineClips[] = {
    {"elab", Motion::breathe, 480, "perch", "perch", true, 0, Call::chirp},
    {"kuulatab", Motion::listen, 120, "perch", "perch", false, 0, Call::chirp},
    {"nihkubParemale", Motion::step_forward, 60, "perch", "perch", false, 24, Call::chirp},
    {"nihkubVasakule", Motion::step_back, 60, "perch", "perch", false, -24, Call::chirp},
    {"sitSleepIn", Motion::doze_in, 60, "perch", "doze", false, 0, Call::sleepy},
    {"sitSleep", Motion::doze_loop, 160, "doze", "doze", true, 0, Call::sleepy},
    {"sitWake", Motion::wake, 60, "doze", "perch", false, 0, Call::chirp},
    {"sugamine", Motion::preen, 120, "perch", "perch", false, 0, Call::sleepy},
    {"valvab", Motion::watch, 120, "perch", "perch", false, 0, Call::chirp},
    {"loeb", Motion::read, 120, "perch", "perch", false, 0, Call::chirp},
    {"tukub", Motion::doze, 150, "perch", "perch", false, 0, Call::sleepy},
    {"rahul", Motion::content, 120, "perch", "perch", false, 0, Call::happy},
    {"haigutab", Motion::yawn, 120, "perch", "perch", false, 0, Call::yawn},
    {"tants", Motion::dance, 150, "perch", "perch", false, 0, Call::happy},
    {"hiirUle", Motion::look, 100, "perch", "perch", false, 0, Call::chirp},
};

struct Bird {
  const char* name;
  char actor;
  double pitch;
  // The breathing loop's own join: left after frame `out`, entered at frame `in`.
  int join_out, join_in;
};

// The order matters: `page_sound` takes entry 0 for 'a' and entry 1 for 'b', and the drawing loops
// paint the second bird over the first where they overlap. The joins span 462 - 13 = 449 and 460 -
// 9 = 451 frames.
constexpr Bird kBirds[] = {{"isane", 'a', 2600, 462, 13}, {"emane", 'b', 3200, 460, 9}};

struct PairClip {
  const char* name;
  Motion motion;
  int frames;
  const char* moods[2];
};

// At 50 frames a second these last 2.8 s and 2.4 s, the same as the page clips `pair-haigutus` and
// `pair-raputavad`.
constexpr PairClip kPairClips[] = {
    {"haigutus", Motion::yawn, 140, {"ready", "normal"}},
    {"raputavad", Motion::shake, 120, {"ready", "normal"}},
};

// ---- pictures ----

struct Picture {
  // Declared before `cr` because members are initialised in this order and the context is created
  // from the surface.
  cairo_surface_t* surface;
  cairo_t* cr;
  Picture(int w, int h)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}
  ~Picture() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // A copy would hold the same two pointers, and both destructors would then release them.
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  // Makes each pixel transparent again so that one picture can serve for many frames. The save and
  // restore keep the CLEAR operator from leaking into the next drawing.
  void clear() {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
  }
};

// Straight (not premultiplied) RGBA rows of a picture, appended to `out`.
void append_rgba(const Picture& p, std::vector<std::uint8_t>& out) {
  // Cairo may hold back drawing; the flush makes it land in memory before the pixels are read
  // directly.
  cairo_surface_flush(p.surface);
  const unsigned char* data = cairo_image_surface_get_data(p.surface);
  // Rows are stepped by the stride, which can be larger than four bytes times the width.
  const int stride = cairo_image_surface_get_stride(p.surface);
  for (int y = 0; y < p.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < p.width(); ++x) {
      // A pixel is one native 32-bit word with alpha in the top byte, so the shifts below pick the
      // right channel on either byte order.
      const std::uint32_t v = row[x];
      const unsigned a = v >> 24;
      auto chan = [&](int shift) -> std::uint8_t {
        const unsigned c = (v >> shift) & 0xFF;
        // Divides the alpha back out, rounding to nearest: c = 64 with a = 128 gives (16320 + 64)
        // / 128 = 128. A fully transparent pixel becomes 0, which avoids dividing by zero.
        return a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
      };
      out.push_back(chan(16));
      out.push_back(chan(8));
      out.push_back(chan(0));
      out.push_back(static_cast<std::uint8_t>(a));
    }
  }
}

// ---- writing ----

std::string write_whole(const fs::path& path, const void* data, std::size_t size) {
  // The error code is not looked at here: if the directory is missing, opening the file fails and
  // the write check below reports it.
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // The bytes go to a neighbouring name and the rename then puts them in place in one step. The
  // inner block closes the stream before that. As the temporary name follows from `path`, two jobs
  // must not write the same path.
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return "cannot write " + tmp.string();
  }
  fs::rename(tmp, path, ec);
  return ec ? "cannot rename " + tmp.string() + ": " + ec.message() : "";
}

std::string write_text(const fs::path& path, const std::string& text) { return write_whole(path, text.data(), text.size()); }

// The ordered JSON type keeps keys in insertion order, so the text follows the order in which the
// builders add them.
std::string write_json(const fs::path& path, const ordered_json& value) { return write_text(path, value.dump(2) + "\n"); }

std::string write_webp(const fs::path& path, const Picture& picture) {
  std::vector<std::uint8_t> rgba;
  append_rgba(picture, rgba);
  WebPConfig config;
  if (!WebPConfigInit(&config)) return "webp: no config";
  config.quality = 60;
  config.alpha_quality = 60;
  config.method = 4;
  WebPPicture pic;
  if (!WebPPictureInit(&pic)) return "webp: no picture";
  pic.width = picture.width();
  pic.height = picture.height();
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  // The encoder's output is collected in memory so that `write_whole` can replace the file in one
  // step.
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  std::string error;
  // Encoding runs only if the import worked. A failure is recorded rather than returned, so the
  // two release calls below are still reached.
  if (!WebPPictureImportRGBA(&pic, rgba.data(), picture.width() * 4) || !WebPEncode(&config, &pic)) {
    error = "webp: encoding " + path.string() + " failed (" + std::to_string(pic.error_code) + ")";
  }
  if (error.empty()) error = write_whole(path, writer.mem, writer.size);
  WebPPictureFree(&pic);
  WebPMemoryWriterClear(&writer);
  return error;
}

std::string write_png(const fs::path& path, const Picture& picture) {
  std::vector<unsigned char> bytes;
  // Cairo delivers the PNG in pieces, and each is appended to the vector passed as `closure`. The
  // lambda captures nothing, which is what lets it convert to the plain function pointer cairo
  // expects.
  const auto sink = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  if (cairo_surface_write_to_png_stream(picture.surface, sink, &bytes) != CAIRO_STATUS_SUCCESS) {
    return "png: encoding " + path.string() + " failed";
  }
  return write_whole(path, bytes.data(), bytes.size());
}

// Inside single quotes the shell treats every character literally except the quote itself, so that
// one closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs ffmpeg with the arguments of the codec file (input options, then the array named
// `args`), feeding it `input` on its standard input; the output replaces `path` whole.
std::string encode_with_ffmpeg(const fs::path& codec, const std::string& input_options, const char* args,
                               const std::string& format, const fs::path& path,
                               const std::vector<std::uint8_t>& input) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const fs::path tmp = path.string() + ".tmp";
  // The codec file and the output path arrive as `$0` and `$1`, so the script text never contains
  // them. Sourcing the file defines the arrays, and the quoted `[@]` form passes each element as
  // one argument. `exec` puts ffmpeg in the shell's place, so its exit status is the one seen
  // here. The format is named because ffmpeg cannot infer it from a name ending in .tmp.
  const std::string script = std::string("source \"$0\" && exec ffmpeg -nostdin -hide_banner -loglevel error -y ") +
                             input_options + " -i - \"${" + args + "[@]}\" -f " + format + " \"$1\"";
  // `popen` hands this line to the system shell, which undoes one layer of quoting and starts
  // bash; bash is needed for the arrays.
  const std::string command =
      "bash -c " + shell_quote(script) + " " + shell_quote(codec.string()) + " " + shell_quote(tmp.string());
  FILE* pipe = popen(command.c_str(), "w");
  if (!pipe) return "cannot start ffmpeg for " + path.string();
  // Comes up short if ffmpeg quits before reading everything; `main` ignores SIGPIPE, so the write
  // returns instead of ending the program.
  const std::size_t wrote = std::fwrite(input.data(), 1, input.size(), pipe);
  const int status = pclose(pipe);
  // Both checks are needed, since input cut short and a failing exit status are separate signs of
  // trouble. The partial file is removed and an earlier output at `path` stays as it was.
  if (wrote != input.size() || status != 0) {
    fs::remove(tmp, ec);
    return "ffmpeg failed for " + path.string();
  }
  fs::rename(tmp, path, ec);
  return ec ? "cannot rename " + tmp.string() : "";
}

std::string write_sound(const fs::path& codec, const fs::path& path, const std::vector<std::int16_t>& samples) {
  // Samples are split by hand, low byte first, to match `s16le` whatever the host's byte order:
  // 300 (0x012C) is stored as 2C 01.
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return encode_with_ffmpeg(codec, "-f s16le -ar " + std::to_string(bv::art::kSoundRate) + " -ac 1",
                            "SOUND_ENCODE_ARGS", "mp4", path, bytes);
}

// ---- drawing the scenes ----

double breath_over(double t, double seconds) {
  // A whole number of breaths, about 1.8 s each and at least one, so the phase at t = 1 is a
  // multiple of 2 pi and matches t = 0. A 2.4 s clip gets round(1.33) = 1 breath, a 3 s clip
  // round(1.67) = 2.
  return 2 * kPi * std::max(1.0, std::round(seconds / 1.8)) * t;
}

// Both birds on the page stage; the acting one (or both, for 'p') in its motion.
void draw_page_frame(Picture& p, const PageClip* clip, double t, bool lamp_lit) {
  p.clear();
  const double h = kStageH * kBirdShare;
  const double feet = kStageH * kPerchRow;
  for (const Bird& bird : kBirds) {
    // With a null `clip` neither bird acts and both rest at breath phase 0; this is how the still
    // picture is made.
    const bool acting = clip && (clip->actor == 'p' || clip->actor == bird.actor);
    const double seconds = clip ? clip->seconds : 2.0;
    // The bird that rests breathes too, in whole breaths, so each clip ends as the still.
    const double breath = clip ? breath_over(t, seconds) : 0;
    // In a two-bird clip the second bird follows a moment later.
    const double own_t = clip && clip->actor == 'p' && bird.actor == 'b' ? std::clamp((t - 0.12) / 0.88, 0.0, 1.0) : t;
    // The delayed bird holds its first pose until t = 0.12 and still finishes at t = 1; at t =
    // 0.56 it is at (0.56 - 0.12) / 0.88 = 0.5. Its breathing follows the common `t`, not the
    // delayed one.
    const bv::art::Pose pose = acting ? bv::art::pose_at(clip->motion, own_t, seconds, breath) : bv::art::rest_pose(breath);
    const double x = kStageW * (bird.actor == 'a' ? kHomeA : kHomeB);
    // Bird 'a' stands on the left and faces right, 'b' the other way, so they look at each other.
    bv::art::draw_bird(p.cr, bv::art::plumage_of(bird.actor), pose, x, feet, h, bird.actor == 'a' ? 1 : -1);
  }
  if (lamp_lit) {
    // Warm light from the lamp at the upper right, only where the birds are.
    cairo_pattern_t* g = cairo_pattern_create_radial(kStageW * 0.9, kStageH * 0.25, 0, kStageW * 0.9,
                                                     kStageH * 0.25, kStageW * 0.8);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.8, 0.4, 0.35);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 0.8, 0.4, 0);
    // ATOP tints what is already painted and keeps its alpha, so the empty background stays
    // transparent. The birds must therefore be drawn before this.
    cairo_set_operator(p.cr, CAIRO_OPERATOR_ATOP);
    cairo_set_source(p.cr, g);
    cairo_paint(p.cr);
    // The context is reused for the next frame, whose birds need the normal operator; `clear`
    // would just restore whatever was set here.
    cairo_set_operator(p.cr, CAIRO_OPERATOR_OVER);
    cairo_pattern_destroy(g);
  }
}

// The sheet writer and the manifest both count frames here, which keeps them equal. Rounding
// protects against a product that lands just under a whole number.
int page_frames(const PageClip& c) { return static_cast<int>(std::lround(c.seconds * kPageFps)); }

std::string write_page_sheet(const fs::path& path, const PageClip& clip, bool lamp_lit) {
  const int frames = page_frames(clip);
  // Rounds up: 60 frames in 8 columns take 8 rows, the last holding 4 frames.
  const int rows = (frames + kSheetColumns - 1) / kSheetColumns;
  Picture sheet(kSheetColumns * kStageW, rows * kStageH);
  Picture frame(kStageW, kStageH);
  for (int f = 0; f < frames; ++f) {
    // The first frame is at 0 and the last exactly at 1, the end pose. A clip of one frame would
    // divide by zero and uses 0 instead.
    draw_page_frame(frame, &clip, frames > 1 ? f / double(frames - 1) : 0, lamp_lit);
    cairo_surface_flush(frame.surface);
    // Frames fill the sheet row by row: frame 13 goes to column 5, row 1, at (1900, 214).
    cairo_set_source_surface(sheet.cr, frame.surface, (f % kSheetColumns) * kStageW, (f / kSheetColumns) * kStageH);
    // Nothing outside the placed frame is touched, because a surface source is transparent beyond
    // its edges by default.
    cairo_paint(sheet.cr);
  }
  return write_webp(path, sheet);
}

ordered_json sheet_clip(const PageClip& clip, const std::string& file) {
  const int frames = page_frames(clip);
  // Whole milliseconds worked out from the frame count: 60 frames give 60 * 1000 / 25 = 2400.
  return {{"ms", frames * 1000 / kPageFps},
          {"sheet", {{"file", file}, {"frames", frames}, {"columns", kSheetColumns}, {"fps", kPageFps}}}};
}

// The breathing phase of an engine clip; the breathing loop meets itself at its join.
double engine_breath(const EngineClip& clip, const Bird& bird, int frame) {
  // The breathing loop fits five breaths between its join frames instead of over the whole clip.
  // For "isane" the phase is 0 at frame 13 and 10 pi at frame 462, so going from 462 back to 13
  // shows no jump. Frames before the entry get a negative phase. Renaming the clip in the table
  // without changing this test would lose the match.
  if (std::string_view(clip.name) == "elab") {
    return 2 * kPi * 5 * (frame - bird.join_in) / double(bird.join_out - bird.join_in);
  }
  // Dividing by the frame count leaves the last frame one step short of a full cycle, so a clip
  // starting at phase 0 carries on evenly.
  return breath_over(frame / double(clip.frames), clip.frames / double(kSpriteFps));
}

std::string write_engine_clip(const fs::path& codec, const fs::path& path, const EngineClip& clip, const Bird& bird) {
  Picture p(kSpriteW, kSpriteH);
  std::vector<std::uint8_t> raw;
  // One frame is 160 * 150 * 4 = 96000 bytes, so the 480 frames of "elab" take about 46 MB. That
  // is held by each thread working on such a clip, which matters when raising `--jobs`.
  raw.reserve(static_cast<std::size_t>(kSpriteW) * kSpriteH * 4 * clip.frames);
  const double seconds = clip.frames / double(kSpriteFps);
  for (int f = 0; f < clip.frames; ++f) {
    p.clear();
    // In a loop frame 0 follows the last frame, so t stops one step early, at 159/160 for
    // "sitSleep"; reaching 1 would show the joining pose twice. A one-shot clip runs to exactly 1.
    const double t = clip.loop ? f / double(clip.frames) : f / double(clip.frames - 1);
    const auto pose = bv::art::pose_at(clip.motion, t, seconds, engine_breath(clip, bird, f));
    // Both birds are drawn facing right with their feet at column 80, the column `bird_sheet`
    // reports as `mirrorPx`.
    bv::art::draw_bird(p.cr, bv::art::plumage_of(bird.actor), pose, kSpriteW / 2.0, kSpriteFoot, kSpriteBird, 1);
    append_rgba(p, raw);
  }
  // Raw video carries no header, so the size, pixel format and rate given here must match what
  // `append_rgba` produced.
  return encode_with_ffmpeg(codec,
                            "-f rawvideo -pix_fmt rgba -s " + std::to_string(kSpriteW) + "x" + std::to_string(kSpriteH) +
                                " -r " + std::to_string(kSpriteFps),
                            "CLIP_ENCODE_ARGS", "webm", path, raw);
}

// Feet lie 60.5 pixels either side of the middle, at 119.5 and 240.5.
double pair_x(const Bird& bird) { return kPairW / 2.0 + (bird.actor == 'a' ? -kPairGap / 2 : kPairGap / 2); }

std::string write_pair_clip(const fs::path& codec, const fs::path& path, const PairClip& clip) {
  Picture p(kPairW, kSpriteH);
  std::vector<std::uint8_t> raw;
  const double seconds = clip.frames / double(kSpriteFps);
  for (int f = 0; f < clip.frames; ++f) {
    p.clear();
    // Both birds share this t; the delay that `draw_page_frame` gives the second bird is not
    // applied here.
    const double t = f / double(clip.frames - 1);
    for (const Bird& bird : kBirds) {
      // Each bird begins and ends in its breathing loop's entry picture (breath phase 0).
      const auto pose = bv::art::pose_at(clip.motion, t, seconds, breath_over(t, seconds));
      bv::art::draw_bird(p.cr, bv::art::plumage_of(bird.actor), pose, pair_x(bird), kSpriteFoot, kSpriteBird,
                         bird.actor == 'a' ? 1 : -1);
    }
    append_rgba(p, raw);
  }
  return encode_with_ffmpeg(codec,
                            "-f rawvideo -pix_fmt rgba -s " + std::to_string(kPairW) + "x" + std::to_string(kSpriteH) +
                                " -r " + std::to_string(kSpriteFps),
                            "CLIP_ENCODE_ARGS", "webm", path, raw);
}

std::vector<std::int16_t> page_sound(const PageClip& clip) {
  // The seed depends on the clip's name and not on its place in the table, so adding or moving
  // clips leaves the other sounds alone.
  const std::uint64_t seed = kSeed ^ bv::art::name_seed(clip.id);
  if (clip.actor != 'p') {
    return bv::art::synthesise(clip.call, seed, clip.seconds, kBirds[clip.actor == 'a' ? 0 : 1].pitch);
  }
  auto a = bv::art::synthesise(clip.call, seed, clip.seconds, kBirds[0].pitch);
  // The neighbouring seed gives the second bird draws of its own, so in calls that use them the
  // two do not merely repeat each other at another pitch.
  const auto b = bv::art::synthesise(clip.call, seed + 1, clip.seconds, kBirds[1].pitch);
  // Pads with silence so that the loop below can index `a` for every sample of `b`.
  if (b.size() > a.size()) a.resize(b.size(), 0);
  // The sum is formed as `int` and halved before narrowing, so two peaks of 32000 give 32000 and
  // do not overflow.
  for (std::size_t i = 0; i < b.size(); ++i) a[i] = static_cast<std::int16_t>((a[i] + b[i]) / 2);
  return a;
}

// ---- the documents ----

ordered_json manifest() {
  ordered_json behaviours = ordered_json::array();
  // File names here are relative to the pack folder and must match the paths `page_jobs` writes
  // to.
  for (const PageClip& c : kPageClips) behaviours.push_back({{"id", c.id}, {"clip", sheet_clip(c, std::string(c.id) + ".webp")}});
  ordered_json garden_clips = ordered_json::object();
  for (const char* id : kGardenClips) {
    for (const PageClip& c : kPageClips) {
      if (std::string_view(c.id) == id) garden_clips[id] = sheet_clip(c, std::string("talveaed/") + id + ".webp");
    }
  }
  // The last two numbers of a `box` are its width and height as shares of the stage, and
  // `page_jobs` repeats them to size the layer pictures, so both places must change together. The
  // lamp's 0.10263 by 0.38318 is 39 by 82 points.
  ordered_json layers = ordered_json::array({
      {{"id", "lamp"}, {"file", "talveaed/lamp.webp"}, {"lit", "talveaed/lamp-lit.webp"},
       {"box", {0.85921, 0, 0.10263, 0.38318}}, {"motion", "sway"}, {"pivot", {0.91095, 0}},
       {"glow", {0.90338, 0.25379, 0.11}}},
      {{"id", "fern"}, {"file", "talveaed/fern.webp"}, {"box", {0, 0.49065, 0.20789, 0.41822}},
       {"motion", "gust"}, {"pivot", {0.09934, 0.88785}}},
      {{"id", "perch-front"}, {"file", "talveaed/perch-front.webp"},
       {"box", {0.16447, 0.55841, 0.67105, 0.03271}}, {"front", true}},
  });
  return {
      {"schemaVersion", 2},
      {"id", "brimvane.revazeru-maailm"},
      {"version", "1.0.0"},
      {"displayName", "Revazeru"},
      {"rendering", "alpha-video"},
      {"stage", {{"width", kStageW}, {"height", kStageH}, {"shelfRow", kStageH}}},
      {"actors", ordered_json::array({{{"id", "a"}, {"name", "Isane"}}, {{"id", "b"}, {"name", "Emane"}}})},
      {"still", "still.png"},
      {"backdrop", "backdrop.webp"},
      {"behaviours", behaviours},
      {"stages", ordered_json::array({{{"id", "loodus"}, {"backdrop", "backdrop.webp"}},
                                      {{"id", "talveaed"},
                                       {"backdrop", "talveaed/backdrop.webp"},
                                       {"layers", layers},
                                       {"clips", garden_clips}}})},
  };
}

ordered_json sound_cues() {
  ordered_json cues = ordered_json::object();
  for (const PageClip& c : kPageClips) {
    // The explicit array keeps a single cue as a list of one. The file name must match the sound
    // path built in `page_jobs`.
    cues[c.id] = ordered_json::array({{{"file", std::string("sounds/") + c.id + ".m4a"}, {"atMs", 0}, {"gain", 0.6}}});
  }
  return {{"version", 1}, {"cues", cues}};
}

ordered_json bird_sheet() {
  ordered_json clips = ordered_json::object();
  // Nothing here depends on a bird, so `engine_jobs` writes the same document into both birds'
  // folders.
  for (const EngineClip& c : kEngineClips) {
    ordered_json entry{{"hevc", std::string(c.name) + ".webm"}, {"frames", c.frames}, {"fps", kSpriteFps},
                       {"loop", c.loop}, {"facing", "right"}, {"startsIn", c.starts}, {"endsIn", c.ends}};
    clips[c.name] = entry;
  }
  return {{"width", kSpriteW}, {"height", kSpriteH}, {"footRow", kSpriteFoot}, {"pxPerPt", 2},
          {"mirrorPx", kSpriteW / 2}, {"clips", clips}};
}

std::vector<double> root_steps(const EngineClip& c) {
  // Eased steps that add up to the clip's travel.
  std::vector<double> steps;
  // This curve is flat at both ends, so the movement starts and stops gently.
  const auto ease = [](double u) { return u * u * (3 - 2 * u); };
  for (int f = 0; f < c.frames; ++f) {
    // Each step ends where the next begins, so before rounding the steps add up to the travel
    // exactly. For 24 pixels in 60 frames they grow from 0.02 at the start to 0.6 in the middle.
    // Rounding to thousandths can shift the total by at most 0.03.
    const double a = ease(f / double(c.frames)), b = ease((f + 1) / double(c.frames));
    steps.push_back(std::round(c.travel_px * (b - a) * 1000) / 1000);
  }
  return steps;
}

ordered_json bird_engine() {
  ordered_json clips = ordered_json::object();
  for (const EngineClip& c : kEngineClips) {
    ordered_json entry{{"alpha", "straight"}};
    // Left out for clips that stay in place, so just the two sidestep clips carry it.
    if (c.travel_px != 0) entry["rootPx"] = root_steps(c);
    clips[c.name] = entry;
  }
  return {{"clips", clips}};
}

ordered_json pair_sheet() {
  ordered_json clips = ordered_json::object();
  for (const PairClip& c : kPairClips) {
    ordered_json cats = ordered_json::object();
    for (const Bird& bird : kBirds) {
      const double x = pair_x(bird);
      // The body reaches 29 pixels to either side of the feet; for "isane" at 119.5 the rounded
      // edges are 91 and 149.
      const double half = 0.29 * kSpriteBird;
      // The rest frame is the bird's `join_in`, where `engine_breath` is 0, the same phase at
      // which the pair clip starts.
      cats[bird.name] = {{"rest", {{"clip", "elab"}, {"frame", bird.join_in}}},
                         {"bodyPx", {std::round(x - half), std::round(x + half)}},
                         {"footRow", kSpriteFoot},
                         {"facing", bird.actor == 'a' ? "right" : "left"}};
    }
    clips[c.name] = {{"hevc", std::string(c.name) + ".webm"},
                     {"frames", c.frames},
                     {"fps", kSpriteFps},
                     {"startsIn", "perch"},
                     {"endsIn", "perch"},
                     {"alpha", "straight"},
                     {"pair", {{"cats", cats}, {"scaleOf", "isane"}, {"moods", {c.moods[0], c.moods[1]}}}}};
  }
  return {{"width", kPairW}, {"height", kSpriteH}, {"footRow", kSpriteFoot}, {"pxPerPt", 2},
          {"mirrorPx", kPairW / 2}, {"clips", clips}};
}

// ---- the work list ----

using Job = std::function<std::string()>;

// Just builds the closures; the drawing happens later in `run_all`, after this function has
// returned. They therefore hold copies of the paths.
std::vector<Job> page_jobs(const fs::path& out, const fs::path& codec) {
  const fs::path pack = out / "worlds" / "revazeru-maailm";
  std::vector<Job> jobs;
  jobs.push_back([=] { return write_json(pack / "manifest.json", manifest()); });
  jobs.push_back([=] { return write_json(pack / "sounds.json", sound_cues()); });
  jobs.push_back([=] {
    Picture p(kStageW, kStageH);
    // No clip means both birds at rest, without lamp light.
    draw_page_frame(p, nullptr, 0, false);
    return write_png(pack / "still.png", p);
  });
  jobs.push_back([=] {
    // Backdrops are drawn at two pixels per point, 760 by 428, while the clip frames stay at one.
    Picture p(kStageW * 2, kStageH * 2);
    bv::art::draw_meadow_backdrop(p.cr, p.width(), p.height(), kPerchRow);
    return write_webp(pack / "backdrop.webp", p);
  });
  jobs.push_back([=] {
    Picture p(kStageW * 2, kStageH * 2);
    bv::art::draw_garden_backdrop(p.cr, p.width(), p.height(), kGardenPerchRow);
    return write_webp(pack / "talveaed" / "backdrop.webp", p);
  });
  // Layer pictures at twice their box's size in points.
  const auto layer = [&](const char* file, double bw, double bh, std::function<void(cairo_t*, double, double)> draw) {
    // The inner closure copies the name, sizes and drawing function, because `layer`'s own
    // parameters are gone by the time the job runs.
    jobs.push_back([=] {
      // Rounds to whole pixels: the lamp becomes 78 by 164 and the perch front 510 by 14.
      Picture p(static_cast<int>(std::lround(bw * kStageW * 2)), static_cast<int>(std::lround(bh * kStageH * 2)));
      draw(p.cr, p.width(), p.height());
      return write_webp(pack / "talveaed" / file, p);
    });
  };
  layer("lamp.webp", 0.10263, 0.38318, [](cairo_t* cr, double w, double h) { bv::art::draw_lamp(cr, w, h, false); });
  layer("lamp-lit.webp", 0.10263, 0.38318, [](cairo_t* cr, double w, double h) { bv::art::draw_lamp(cr, w, h, true); });
  layer("fern.webp", 0.20789, 0.41822, bv::art::draw_fern);
  layer("perch-front.webp", 0.67105, 0.03271, bv::art::draw_perch_front);
  for (const PageClip& c : kPageClips) {
    // `c` may be held by reference because it points into a constant table that lives as long as
    // the program.
    jobs.push_back([=, &c] { return write_page_sheet(pack / (std::string(c.id) + ".webp"), c, false); });
    jobs.push_back([=, &c] { return write_sound(codec, pack / "sounds" / (std::string(c.id) + ".m4a"), page_sound(c)); });
  }
  for (const char* id : kGardenClips) {
    for (const PageClip& c : kPageClips) {
      if (std::string_view(c.id) != id) continue;
      // The same clip is drawn a second time with lamp light, into the garden's own folder. No
      // second sound is made, as the cues are keyed by clip id.
      jobs.push_back([=, &c] { return write_page_sheet(pack / "talveaed" / (std::string(id) + ".webp"), c, true); });
    }
  }
  for (const Bird& bird : kBirds) {
    for (const EngineClip& c : kEngineClips) {
      jobs.push_back([=, &c, &bird] {
        // The bird's name is part of the seed, as in "isane/elab", so a clip shared by both birds
        // gets separate draws for each.
        const std::uint64_t seed = kSeed ^ bv::art::name_seed(std::string(bird.name) + "/" + c.name);
        // These sounds of the engine clips go under the `--pages` folder, so a run with `--engine`
        // alone does not write them.
        return write_sound(codec, out / "worlds-sounds" / bird.name / (std::string(c.name) + ".m4a"),
                           bv::art::synthesise(c.call, seed, c.frames / double(kSpriteFps), bird.pitch));
      });
    }
  }
  return jobs;
}

std::vector<Job> engine_jobs(const fs::path& out, const fs::path& codec) {
  std::vector<Job> jobs;
  for (const Bird& bird : kBirds) {
    // Local to one pass of the loop, so the jobs must copy it; their `[=]` does.
    const fs::path dir = out / bird.name;
    jobs.push_back([=] { return write_json(dir / "sprite.json", bird_sheet()); });
    jobs.push_back([=] { return write_json(dir / "engine.json", bird_engine()); });
    for (const EngineClip& c : kEngineClips) {
      jobs.push_back([=, &c, &bird] { return write_engine_clip(codec, dir / (std::string(c.name) + ".webm"), c, bird); });
    }
  }
  jobs.push_back([=] { return write_json(out / "paar" / "sprite.json", pair_sheet()); });
  for (const PairClip& c : kPairClips) {
    jobs.push_back([=, &c] { return write_pair_clip(codec, out / "paar" / (std::string(c.name) + ".webm"), c); });
  }
  return jobs;
}

// Runs the jobs on a few threads; the first error is kept.
std::string run_all(std::vector<Job> jobs, int threads) {
  // Each fetch and increment is one atomic step, so no two threads get the same index.
  std::atomic<std::size_t> next{0};
  std::mutex mu;
  std::string error;
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back([&] {
      for (std::size_t k = next++; k < jobs.size(); k = next++) {
        // A failed job does not stop the others; the remaining files are still attempted.
        std::string e = jobs[k]();
        if (!e.empty()) {
          // Guards `error`, which the threads share. The one kept is the first to be reported in
          // time, which need not be the earliest in the list.
          std::lock_guard lock(mu);
          if (error.empty()) error = std::move(e);
        }
      }
    });
  }
  // The threads use this function's locals by reference, so they must finish before `error` is
  // read and the locals go away.
  for (auto& t : pool) t.join();
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  // An encoder that dies mid-clip is reported as a failed job, not as a killed program.
  std::signal(SIGPIPE, SIG_IGN);
  std::optional<fs::path> pages, engine, codec;
  // The default; a `--jobs` value below 1, or text that `atoi` reads as 0, is raised to 1.
  int threads = 3;
  // Options are read as key and value pairs. A last key without a value is skipped here and caught
  // by the even `argc` test below.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i];
    if (key == "--pages") pages = argv[i + 1];
    else if (key == "--engine") engine = argv[i + 1];
    else if (key == "--codec") codec = argv[i + 1];
    else if (key == "--jobs") threads = std::max(1, std::atoi(argv[i + 1]));
    else {
      std::fprintf(stderr, "bv_world_art: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  // Exit status 2 stands for wrong usage, 1 further down for a failed job. The codec file is
  // required along with at least one output folder.
  if (!codec || (!pages && !engine) || argc % 2 == 0) {
    std::fprintf(stderr, "usage: bv_world_art [--pages DIR] [--engine DIR] --codec clip_codec.sh [--jobs N]\n");
    return 2;
  }
  std::vector<Job> jobs;
  if (engine) jobs = engine_jobs(*engine, *codec);
  if (pages) {
    auto more = page_jobs(*pages, *codec);
    jobs.insert(jobs.end(), more.begin(), more.end());
  }
  if (const std::string error = run_all(std::move(jobs), threads); !error.empty()) {
    std::fprintf(stderr, "bv_world_art: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
