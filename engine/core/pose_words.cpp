// Pose words: the five canonical body poses, the mapping of a sheet's own pose words onto
// them, the process-wide alias table a world adds words through, and the poses read off a
// clip's name.
#include "engine/core/pose_words.hpp"

#include <array>
#include <cstdint>

namespace zephrane {
namespace {

struct WordPose {
    std::string_view word;
    std::string_view pose;
};

constexpr std::array kPoseWords{
    WordPose{"walk", "stand"}, WordPose{"stand", "stand"}, WordPose{"sit", "sit"},
    WordPose{"doze", "doze"},  WordPose{"curl", "curl"},   WordPose{"lie", "lie"},
    WordPose{"sleep", "lie"},  WordPose{"loaf", "sit"},
};

struct NamePoses {
    std::string_view word;
    std::string_view start;
    std::string_view end;
};

// First word of a clip name, English and Estonian, after folding.
constexpr std::array kNameWords{
    NamePoses{"walk", "stand", "stand"},     NamePoses{"turn", "stand", "stand"},
    NamePoses{"look", "stand", "stand"},     NamePoses{"idle", "stand", "stand"},
    NamePoses{"stretch", "stand", "stand"},  NamePoses{"seisab", "stand", "stand"},
    NamePoses{"sitdown", "stand", "sit"},    NamePoses{"istub", "stand", "sit"},
    NamePoses{"istubmaha", "stand", "sit"},  NamePoses{"situp", "sit", "stand"},
    NamePoses{"touseb", "sit", "stand"},     NamePoses{"groomface", "sit", "sit"},
    NamePoses{"nagu", "sit", "sit"},         NamePoses{"olg", "sit", "sit"},
    NamePoses{"rind", "sit", "sit"},         NamePoses{"leib", "sit", "sit"},
    NamePoses{"vaatab", "sit", "sit"},       NamePoses{"vaatabsind", "sit", "sit"},
    NamePoses{"sit", "sit", "sit"},          NamePoses{"sleepin", "stand", "lie"},
    NamePoses{"sleep", "lie", "lie"},        NamePoses{"wake", "lie", "stand"},
};

// Base letters of U+00C0..U+00FF and U+0100..U+017F; '_' where the letter has no
// decomposition into a base letter and a mark (it is kept as written).
constexpr std::string_view kLatin1 =
    "aaaaaa_ceeeeiiii_nooooo__uuuuy__aaaaaa_ceeeeiiii_nooooo__uuuuy_y";
constexpr std::string_view kLatinExtA =
    "aaaaaaccccccccdd__eeeeeeeeeegggggggghh__iiiiiiiii___jjkk_llllll____nnnnnn___oooooo__"
    "rrrrrrsssssssstttt__uuuuuuuuuuuuwwyyyzzzzzz_";

PoseAliases& aliasTable() {
    static PoseAliases table;
    return table;
}

std::string lowered(std::string_view word) {
    std::string out(word);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is malformed.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t len = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    return len;
}

}  // namespace

// Case and diacritics dropped, without locale rules: Latin letters with marks become their
// base letter and combining marks vanish, so precomposed and decomposed spellings agree.
std::string foldedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        if (static_cast<std::uint8_t>(c) < 0x80) {
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(name, i, cp);
        if (len == 0) {
            out += c;
            ++i;
            continue;
        }
        char base = '_';
        if (cp >= 0xC0 && cp <= 0xFF) base = kLatin1[cp - 0xC0];
        if (cp >= 0x100 && cp <= 0x17F) base = kLatinExtA[cp - 0x100];
        if (cp >= 0x300 && cp <= 0x36F) base = 0;
        if (base == '_') out.append(name.substr(i, len));
        else if (base != 0) out += base;
        i += len;
    }
    return out;
}

std::optional<std::string> normalizedPose(std::optional<std::string_view> word) {
    if (!word) return std::nullopt;
    const std::string key = lowered(*word);
    for (const auto& entry : kPoseWords) {
        if (entry.word == key) return std::string(entry.pose);
    }
    return std::nullopt;
}

std::optional<std::string> canonicalPose(std::optional<std::string_view> word) {
    if (!word) return std::nullopt;
    const auto& table = aliasTable();
    if (const auto found = table.find(lowered(*word)); found != table.end()) {
        return normalizedPose(found->second);
    }
    return normalizedPose(word);
}

std::optional<InferredPoses> inferredPoses(std::string_view clipName) {
    std::string folded = foldedName(clipName);
    for (char& c : folded) {
        if (c == '_') c = '-';
    }
    std::string_view word = folded;
    std::size_t at = 0;
    while (at < folded.size() && folded[at] == '-') ++at;
    if (at < folded.size()) {
        const std::size_t end = folded.find('-', at);
        word = std::string_view(folded).substr(at, end == std::string::npos ? end : end - at);
    }
    for (const auto& entry : kNameWords) {
        if (entry.word == word) return InferredPoses{std::string(entry.start), std::string(entry.end)};
    }
    return std::nullopt;
}

const PoseAliases& poseAliases() { return aliasTable(); }

void setPoseAliases(PoseAliases aliases) { aliasTable() = std::move(aliases); }

}  // namespace zephrane
