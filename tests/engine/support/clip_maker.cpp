// Test clips: pictures painted here, encoded by the ffmpeg tool read from a pipe.
#include "tests/engine/support/clip_maker.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#ifndef ZEPHRANE_SOURCE_DIR
#error "ZEPHRANE_SOURCE_DIR must name the repository root"
#endif

namespace zephrane::testclips {

namespace fs = std::filesystem;

void paintFrameNumber(int frame, std::uint8_t* bgra, int width, int height) {
    const int top = height / 2;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bgra + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = row + x * 4;
            if (y < top) {
                // With width 64 each cell is 8 pixels wide, so frame 5 (binary 101) turns x 0 to 7
                // and 16 to 23 white. Only the low 8 bits are drawn: frame 256 looks like frame 0.
                int bit = std::min(7, x * 8 / width);
                std::uint8_t v = (frame >> bit) & 1 ? 255 : 0;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            } else {
                // The ramp reaches exactly 255 at the last column; a picture one pixel wide would
                // divide by zero without the test.
                int t = width > 1 ? x * 255 / (width - 1) : 0;
                p[0] = static_cast<std::uint8_t>(255 - t);
                p[1] = 64;
                p[2] = static_cast<std::uint8_t>(t);
                p[3] = static_cast<std::uint8_t>(255 - t);
            }
        }
    }
}

int readFrameNumber(const std::uint8_t* bgra, int width, int height, int bytesPerRow) {
    // Samples sit in the middle of each cell, away from edges that encoding or scaling may blur:
    // for 64 x 48 that is row 12 of the 24 cell rows and x 4, 12, 20 and so on up to 60.
    const int y = height / 4;
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        int x = (2 * bit + 1) * width / 16;
        // Cells are grey and opaque, so one colour channel is enough and premultiplying does not
        // change it.
        std::uint8_t g = bgra[static_cast<std::size_t>(y) * bytesPerRow + x * 4 + 1];
        if (g > 160) {
            value |= 1 << bit;
        } else if (g >= 96) {
            // Green from 96 to 160 is too doubtful to call; a single such cell discards the whole
            // number.
            return -1;
        }
    }
    return value;
}

Painter paintSolid(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
    return [=](int, std::uint8_t* bgra, int width, int height) {
        for (int i = 0; i < width * height; ++i) {
            bgra[i * 4 + 0] = b;
            bgra[i * 4 + 1] = g;
            bgra[i * 4 + 2] = r;
            bgra[i * 4 + 3] = a;
        }
    };
}

Painter paintSinglePixel(int x, int y) {
    return [=](int, std::uint8_t* bgra, int width, int height) {
        // makeClip hands the same buffer to every frame, so a painter must write all of it. A
        // pixel position outside the picture leaves it fully transparent.
        std::memset(bgra, 0, static_cast<std::size_t>(width) * height * 4);
        if (x >= 0 && y >= 0 && x < width && y < height) std::memset(bgra + (static_cast<std::size_t>(y) * width + x) * 4, 255, 4);
    };
}

namespace {

struct CodecConfig {
    std::vector<std::string> args;
    std::string ext;
};

// Asks bash to source the codec file and print the array, one word per line.
CodecConfig loadCodecConfig() {
    CodecConfig c;
    std::string script = std::string(ZEPHRANE_SOURCE_DIR) + "/tools/sprites/clip_codec.sh";
    // The path arrives in bash as $0. printf repeats its format for each argument, which puts the
    // extension on the first line and one encoder option on each line after it. If sourcing fails,
    // && skips the printf and the extension stays empty.
    std::string cmd = "bash -c 'source \"$0\" && printf \"%s\\n\" \"$CLIP_EXT\" \"${CLIP_ENCODE_ARGS[@]}\"' '" + script + "'";
    if (FILE* f = popen(cmd.c_str(), "r")) {
        std::array<char, 512> line{};
        bool first = true;
        while (std::fgets(line.data(), line.size(), f)) {
            std::string word(line.data());
            if (!word.empty() && word.back() == '\n') word.pop_back();
            if (first) {
                c.ext = word;
                first = false;
            } else {
                c.args.push_back(word);
            }
        }
        pclose(f);
    }
    if (c.ext.empty()) {
        std::fprintf(stderr, "clip_maker: cannot read %s\n", script.c_str());
        std::abort();
    }
    return c;
}

const CodecConfig& codecConfig() {
    // The shell runs once, at first use; the references handed out by clipEncodeArgs and
    // clipExtension stay valid until the program exits.
    static const CodecConfig c = loadCodecConfig();
    return c;
}

// Runs ffmpeg, feeding `input` to its standard input; collects what it says on stderr.
std::expected<void, std::string> spawnFfmpeg(const std::vector<std::string>& args,
                                             const std::function<bool(int fd)>& feed) {
    std::vector<std::string> all{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    if (feed) all.erase(all.begin() + 1);  // the pictures come on stdin
    all.insert(all.end(), args.begin(), args.end());
    // These pointers reach into the strings of `all`, which must not change from here until
    // execvp.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2] = {-1, -1};
    int err[2];
    if ((feed && pipe(in) != 0) || pipe(err) != 0) return std::unexpected(std::string("pipe failed"));
    // If ffmpeg quits early, writing to its pipe then returns an error instead of killing the test
    // process. The setting stays in force for the whole process.
    signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid < 0) return std::unexpected(std::string("fork failed"));
    if (pid == 0) {
        if (feed) {
            dup2(in[0], 0);
            close(in[0]);
            // ffmpeg sees the end of its input only when every copy of the write end is closed,
            // including this one.
            close(in[1]);
        } else {
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
        }
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        execvp("ffmpeg", argv.data());
        // Reached only when ffmpeg could not be started. _exit skips the exit handlers and stdio
        // buffers copied from the parent; the parent sees status 127 and reports a failure.
        _exit(127);
    }
    // While the parent held this end open, the read loop below would never reach end of file.
    close(err[1]);
    bool fed = true;
    if (feed) {
        // With no reader left in the parent, a write after ffmpeg's death fails rather than
        // blocking on a full pipe.
        close(in[0]);
        fed = feed(in[1]);
        // Ends the picture stream, which lets ffmpeg finish the file and exit.
        close(in[1]);
    }
    std::string message;
    std::array<char, 4096> buf{};
    ssize_t n;
    while ((n = read(err[0], buf.data(), buf.size())) > 0) message.append(buf.data(), static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A broken feed counts as failure even if ffmpeg exits with 0, as does an end by signal.
    if (!fed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::unexpected("ffmpeg failed: " + (message.empty() ? std::string("no message") : message));
    return {};
}

bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        // A pipe may accept only part of a picture, so the loop continues from the first unwritten
        // byte; an interrupted call is simply repeated.
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

const std::vector<std::string>& clipEncodeArgs() { return codecConfig().args; }
const std::string& clipExtension() { return codecConfig().ext; }

std::expected<void, std::string> runFfmpeg(const std::vector<std::string>& args) { return spawnFfmpeg(args, nullptr); }

std::expected<void, std::string> makeClip(const fs::path& file, const ClipRequest& r) {
    // Raw video has no header, so pixel format, size and rate must stand before -i, where they
    // describe the input. The encoder options added after it apply to the output file.
    std::vector<std::string> args{"-f",  "rawvideo", "-pix_fmt", "bgra", "-s", std::to_string(r.width) + "x" + std::to_string(r.height),
                                  "-r", std::to_string(r.fps), "-i", "pipe:0"};
    const auto& enc = r.encodeArgs.empty() ? clipEncodeArgs() : r.encodeArgs;
    args.insert(args.end(), enc.begin(), enc.end());
    args.push_back(file.string());
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(r.width) * r.height * 4);
    return spawnFfmpeg(args, [&](int fd) {
        for (int i = 0; i < r.frames; ++i) {
            r.paint(i, picture.data(), r.width, r.height);
            if (!writeAll(fd, picture.data(), picture.size())) return false;
        }
        return true;
    });
}

std::expected<void, std::string> makeAudioOnly(const fs::path& file) {
    return runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a", "libopus", file.string()});
}

TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        path_ = fs::temp_directory_path() / ("zephrane-test-" + std::to_string(rd()));
        std::error_code ec;
        // create_directory returns false for a name already taken, and another is drawn. The
        // folder is therefore one this object made, which the destructor's remove_all relies on.
        if (fs::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace zephrane::testclips
