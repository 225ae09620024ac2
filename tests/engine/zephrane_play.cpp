// zephrane-play: a test tool that plays one clip of a cat in a window with the real engine
// and prints the engine's summary as one JSON line on exit (or, with --extents, the clip's
// extents table as a JSON array of arrays). Never installed; runs without a GApplication.
//   zephrane-play ROOT CAT CLIP [--facing -1] [--seconds S] [--screenshot FILE.png] [--extents]
#include "engine/core/engine.hpp"
#include "engine/core/extents.hpp"
#include "engine/core/layer_renderer.hpp"
#include "engine/core/sprite_sheet.hpp"
#include "engine/platform/gtk/gtk_view.hpp"
#include "engine/platform/real_platform.hpp"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace zephrane;

struct Options {
    fs::path root;
    std::string cat;
    std::string clip;
    double facing = 1;
    double seconds = 3;
    std::optional<fs::path> screenshot;
    bool extents = false;
};

int usage(const std::string& why) {
    std::cerr << "zephrane-play: " << why << "\n"
              << "usage: zephrane-play ROOT CAT CLIP [--facing -1] [--seconds S] [--screenshot FILE.png] "
                 "[--extents]\n";
    return 2;
}

// A number argument, finite and within the given bounds.
std::optional<double> number(const char* text, double lowest, double highest) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v) || v < lowest || v > highest) return std::nullopt;
    return v;
}

std::optional<Options> parse(int argc, char** argv, std::string& error) {
    Options o;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--facing") {
            const char* v = value();
            auto f = v ? number(v, -1e9, 1e9) : std::nullopt;
            if (!f || *f == 0) return error = "--facing needs a non-zero number", std::nullopt;
            o.facing = *f < 0 ? -1 : 1;
        } else if (a == "--seconds") {
            const char* v = value();
            auto s = v ? number(v, 0.1, 3600) : std::nullopt;
            if (!s) return error = "--seconds needs a number from 0.1 to 3600", std::nullopt;
            o.seconds = *s;
        } else if (a == "--screenshot") {
            const char* v = value();
            if (!v || !*v) return error = "--screenshot needs a file", std::nullopt;
            o.screenshot = fs::path(v);
        } else if (a == "--extents") {
            o.extents = true;
        } else if (a.starts_with("--")) {
            return error = "unknown option " + a, std::nullopt;
        } else {
            switch (positional++) {
            case 0: o.root = a; break;
            case 1: o.cat = a; break;
            case 2: o.clip = a; break;
            default: return error = "too many arguments", std::nullopt;
            }
        }
    }
    if (positional < 3) return error = "ROOT, CAT and CLIP are needed", std::nullopt;
    return o;
}

// Where the clip's mirror column sits on the host for a cat at x 0: the cat's x that puts it
// at the host's centre is the centre minus this.
double mirrorOffset(const Cat& cat, const ClipInfo& clip, double facing) {
    return cat.k(clip) * (clip.mirrorPx + facing * clip.offsetPx);
}

int play(const Options& o, const SpriteSheet& sheet, const ClipInfo& clip, ExtentsTable table) {
    const double k = 1.0 / sheet.pxPerPt;  // the cat's scale is 1
    // Room for the picture on either side of the centre, whichever way it faces.
    const double w = std::ceil(std::max(clip.width * k * 2, 160.0));
    const double h = std::ceil(std::max(clip.heightPx * k * 1.5, 120.0));

    platform::GtkWindowView window("zephrane-play", {w, h});
    EngineLog log(std::nullopt);
    Engine engine(window.view().layer(), log);
    auto renderer = std::make_shared<LayerRenderer>(clip.pxPerPt);
    auto cat = std::make_shared<Cat>(o.cat, sheet, renderer, 0, 0.5);
    cat->extents[clip.name] = std::move(table);

    // The picture centred on the host: mirror column at the middle, picture halfway up.
    auto placeAtCentre = [&, facing = o.facing](bool now) {
        platform::Size size = window.view().layer()->bounds().size;
        if (!(size.width > 0) || !(size.height > 0)) size = {w, h};
        const double top = size.height / 2 + clip.heightPx * k / 2;
        cat->groundY = top - (clip.footRow + clip.padTopPx) * k;
        const double x = size.width / 2 - mirrorOffset(*cat, clip, facing);
        if (now)
            cat->play(clip.name, 0, x, facing);
        else
            cat->reanchorAtNextPicture(x, facing);  // the root curve would walk it off the window
    };
    placeAtCentre(true);
    engine.add(cat);
    // Played out clips start again: the tool shows the clip looping either way.
    engine.onEvents = [&](const std::vector<CatEvent>& events) {
        for (const auto& e : events)
            if (std::holds_alternative<ClipEnded>(e)) placeAtCentre(true);
    };
    engine.afterTick = [&] { placeAtCentre(false); };

    window.show();
    engine.start(window.view(), 60);  // every refresh; the cat takes its pictures at the clip's own rate

    // At the time limit, or when the window is closed first: stop, save the picture, quit.
    struct Finish {
        Engine* engine;
        platform::GtkWindowView* window;
        const Options* options;
        int status = 0;
        bool done = false;
        static gboolean run(gpointer data) {
            auto* f = static_cast<Finish*>(data);
            if (f->done) return G_SOURCE_REMOVE;
            f->done = true;
            f->engine->stop();
            if (f->options->screenshot) {
                if (auto saved = f->window->view().savePng(*f->options->screenshot); !saved) {
                    std::cerr << "zephrane-play: " << saved.error() << "\n";
                    f->status = 1;
                }
            }
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }
    } finish{&engine, &window, &o};
    const guint timer = g_timeout_add(static_cast<guint>(std::lround(o.seconds * 1000)), Finish::run, &finish);
    g_signal_connect(window.window(), "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         Finish::run(data);
                         return TRUE;  // the window goes with the tool, after the picture is saved
                     }),
                     &finish);
    gtk_main();
    if (g_main_context_find_source_by_id(nullptr, timer)) g_source_remove(timer);  // closed before the limit
    std::cout << engine.summary().dump() << std::endl;
    return finish.status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = parse(argc, argv, error);
    if (!options) return usage(error);
    const Options& o = *options;

    auto sheet = SpriteSheet::load(o.cat, {o.root}, false);
    if (!sheet) {
        std::cerr << "zephrane-play: " << o.cat << ": " << sheet.error().description() << "\n";
        return 1;
    }
    auto found = sheet->clips.find(o.clip);
    if (found == sheet->clips.end()) {
        std::cerr << "zephrane-play: " << o.cat << " has no clip " << o.clip << "\n";
        return 1;
    }
    const ClipInfo& clip = found->second;

    if (!o.extents) {
        if (!gtk_init_check(&argc, &argv)) {
            std::cerr << "zephrane-play: no display\n";
            return 1;
        }
        platform::bindMainThread();
    }
    Extents::setApplicationIdentifierSource(platform::gtkApplicationIdentifier);
    auto table = Extents::table(o.cat, clip);
    if (!table) {
        std::cerr << "zephrane-play: " << o.clip << ": " << table.error().description() << "\n";
        return 1;
    }
    if (o.extents) {
        std::cout << encodeExtents(*table) << std::endl;
        return 0;
    }
    return play(o, *sheet, clip, std::move(*table));
}
