// The engine summary: the frame clock's and tick guard's counters and every listed cat's
// playback, geometry, renderer and decoder statistics in one dictionary.
#include "engine/core/engine.hpp"

#include "engine/core/cat_math.hpp"
#include "engine/core/tick_guard.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

namespace zephrane {

namespace {

// Turns counters collected elsewhere into one JSON dictionary without changing them.
// Engine::summary reads the frame clock's members and the tick guard's counts and calls catSummary
// for the cats marked as listed, which in turn calls decoderSummary for their decoders. Means and
// maxima over nothing come out as 0 and unknown counts as -1, so the keys stay present even when
// nothing has been measured.
double mean(const std::vector<double>& v) {
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double largest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// An absent range becomes an empty array, not null; a known one is a pair of lower and upper
// bound.
nlohmann::json rangeOf(const std::optional<HostRange>& r) {
    if (!r) return nlohmann::json::array();
    return nlohmann::json::array({r2(r->lower), r2(r->upper)});
}

// Stands for a queue depth that was never taken after a pop. Being the largest int, it loses to a
// real depth in std::min, and it is turned into -1 for output.
constexpr int kNeverPopped = std::numeric_limits<int>::max();

// Means come either from a list of samples or from a sum and a count, where a count below 1 gives
// 0.0 and avoids the division; 300 ms over 120 frames gives 2.5.
nlohmann::json decoderSummary(const DecoderStats& s) {
    return {
        {"arms", s.arms},
        {"armMsMean", r2(mean(s.armMs))},
        {"armMsMax", r2(largest(s.armMs))},
        {"opens", s.opens},
        {"openMsMean", r2(mean(s.openMs))},
        {"openMsMax", r2(largest(s.openMs))},
        {"firstFrameMsMax", r2(largest(s.firstFrameMs))},
        {"framesDecoded", s.framesDecoded},
        {"decodeMsMean", s.framesDecoded >= 1 ? r3(s.decodeMsSum / s.framesDecoded) : 0.0},
        {"decodeMsMax", r2(s.decodeMsMax)},
        {"decodesOver50Ms", s.decodesOver50Ms},
        {"decodesOver100Ms", s.decodesOver100Ms},
        {"premultiplied", s.premultiplied},
        {"premultiplyMsMean", s.premultiplied >= 1 ? r3(s.premultiplyMsSum / s.premultiplied) : 0.0},
        {"premultiplyMsMax", r2(s.premultiplyMsMax)},
        {"distinctSurfaces", s.surfaceIDs.size()},
        {"passesCompleted", s.passesCompleted},
        {"declaredFrames", s.declaredFrames},
        {"actualFrames", s.actualFrames.value_or(-1)},
        {"frameCountMismatches", s.frameCountMismatches},
        {"ptsIndexMismatches", s.ptsIndexMismatches},
        {"emptyPops", s.emptyPops},
        {"minDepthAfterPop", s.minDepthAfterPop == kNeverPopped ? -1 : s.minDepthAfterPop},
        {"seamWaits", s.seamWaits},
        {"seamWaitMsMax", r2(s.seamWaitMsMax)},
        {"avCalls", s.avCalls},
        {"errors", s.errors},
    };
}

nlohmann::json catSummary(const Cat& cat) {
    // Starts as an object so that a cat without decoders yields an empty object and not null.
    nlohmann::json decoders = nlohmann::json::object();
    int minDepth = kNeverPopped;
    for (const auto& [key, stats] : cat.decoderStats()) {
        decoders[key] = decoderSummary(stats);
        // Depths 3 and 1 beside a decoder that was never popped give 1.
        minDepth = std::min(minDepth, stats.minDepthAfterPop);
    }
    return {
        {"cat", cat.name()},
        {"newFrames", cat.newFrames()},
        {"lateFrames", cat.lateFrames()},
        {"repeatedTicks", cat.repeatedTicks()},
        {"maxRepeatRun", cat.maxRepeatRun()},
        {"glideTicks", cat.glideTicks()},
        {"slipMsTotal", r2(cat.slipMsTotal())},
        {"sequenceErrors", cat.sequenceErrors()},
        {"switches", cat.switches()},
        {"minQueueDepth", minDepth == kNeverPopped ? -1 : minDepth},
        {"rendererPresented", cat.renderer()->presented()},
        {"rendererFaults", cat.renderer()->faults()},
        {"decoders", std::move(decoders)},
        {"feetCheckedFrames", cat.feetCheckedFrames()},
        {"feetOutsideFrames", cat.feetOutsideFrames()},
        {"feetOutsideNotes", cat.feetOutsideNotes},
        {"feetOverMaxPt", r2(cat.feetOverMaxPt())},
        {"feetLimits", rangeOf(cat.feetLimits)},
        {"shownFeet", rangeOf(cat.shownFeet())},
        {"shownBody", rangeOf(cat.shownBody())},
    };
}

}  // namespace

double Engine::tickPercentile(double q) const {
    long long total = 0;
    for (int c : tickHist_) total += c;
    if (total == 0) return 0;
    long long running = 0;
    // Walks up the buckets until the running count reaches q of the total. With 98 ticks in bucket
    // 4 and 2 in bucket 40, q = 0.99 needs 99 ticks, so bucket 40 answers with its upper edge, 41
    // * 0.05 = 2.05 ms.
    for (std::size_t k = 0; k < tickHist_.size(); ++k) {
        running += tickHist_[k];
        if (static_cast<double>(running) >= q * static_cast<double>(total)) return static_cast<double>(k + 1) * 0.05;
    }
    // Reached for a q above 1, which asks for more ticks than there are.
    return 25;
}

nlohmann::json Engine::summary() const {
    // Copied out of the hash map to get a fixed order: the most frequent interval first, and of
    // equal counts the longer one. The first six are reported, key 167 as 16.7 ms.
    std::vector<std::pair<long long, int>> intervals(dtHist_.begin(), dtHist_.end());
    std::sort(intervals.begin(), intervals.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first > b.first;
    });
    nlohmann::json tickIntervals = nlohmann::json::array();
    for (std::size_t i = 0; i < intervals.size() && i < 6; ++i)
        tickIntervals.push_back({{"ms", static_cast<double>(intervals[i].first) / 10.0}, {"count", intervals[i].second}});

    nlohmann::json cats = nlohmann::json::array();
    for (const auto& cat : cats_)
        if (cat->listed) cats.push_back(catSummary(*cat));

    return {
        {"t", "summary"},
        {"ticks", ticks_},
        {"seconds", r2(lastTarget_ - t0_)},
        {"tickMsMean", ticks_ >= 1 ? r3(tickMsSum_ / ticks_) : 0.0},
        {"tickMsP99", r2(tickPercentile(0.99))},
        {"tickMsMax", r2(tickMsMax_)},
        {"missedTicks", missedTicks_},
        {"longestIntervalMs", r2(longestIntervalMs_)},
        {"tickIntervals", std::move(tickIntervals)},
        {"avFoundationCallsOnTick", TickGuard::avCallsOnTick()},
        {"fileCallsOnTick", TickGuard::fileCallsOnTick()},
        {"cats", std::move(cats)},
    };
}

}  // namespace zephrane
