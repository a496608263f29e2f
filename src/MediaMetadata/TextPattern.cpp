/*
 * Runs a pattern through a regex object that each thread compiles for itself on first use.
 * Failures never reach the caller as errors: a search then finds nothing and a replacement returns
 * its input.
 */
#include "MediaMetadata/TextPattern.hpp"

#include <unordered_map>

#include "Platform/Log.hpp"

namespace orlen {

using unicode::TimedRegex;

TimedRegex* TextPattern::compiled() const {
    // Keyed by address and not cleared before the thread ends, so no other pattern may later take
    // the same address.
    thread_local std::unordered_map<const TextPattern*, std::optional<TimedRegex>> perThread;
    auto it = perThread.find(this);
    if (it == perThread.end()) {
        std::string error;
        // A failed compilation is stored too, so it is not tried again on each call.
        it = perThread.emplace(this, TimedRegex::compile(pattern_, TimedRegex::Options{}, &error)).first;
        if (!it->second && !logged_.exchange(true))
            Log::line("ORLEN_METADATA could not compile the pattern " + std::string(pattern_) + ": " + error);
    }
    return it->second ? &*it->second : nullptr;
}

void TextPattern::noteOutcome(TimedRegex::Outcome outcome) const {
    // The outcome is tested first, so that a normal match does not use up the flag, which all
    // threads and both messages share.
    if (outcome == TimedRegex::Outcome::timedOut && !logged_.exchange(true))
        Log::line("ORLEN_METADATA a match of the pattern " + std::string(pattern_) +
                  " ran out of time and counts as no match");
}

std::optional<TimedRegex::Span> TextPattern::find(std::string_view utf8, std::size_t from) const {
    TimedRegex* regex = compiled();
    if (!regex) return std::nullopt;
    TimedRegex::Outcome outcome;
    auto span = regex->find(utf8, from, &outcome);
    noteOutcome(outcome);
    return span;
}

std::string TextPattern::replaceAll(std::string_view utf8, std::string_view with) const {
    TimedRegex* regex = compiled();
    if (!regex) return std::string(utf8);
    TimedRegex::Outcome outcome;
    auto out = regex->replaceAll(utf8, with, &outcome);
    noteOutcome(outcome);
    return out ? std::move(*out) : std::string(utf8);
}

}  // namespace orlen
