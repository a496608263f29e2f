#pragma once
// The regular expressions of the metadata rules (ICU syntax), each compiled
// once per thread that uses it and run under a time limit. A match that runs
// out of time counts as no match and is logged once per pattern.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "I18n/TimedRegex.hpp"

namespace orlen {

class TextPattern {
public:
    explicit TextPattern(const char* pattern) : pattern_(pattern) {}
    TextPattern(const TextPattern&) = delete;
    TextPattern& operator=(const TextPattern&) = delete;

    // The first match beginning at or after byte `from` of `utf8`.
    std::optional<unicode::TimedRegex::Span> find(std::string_view utf8, std::size_t from = 0) const;
    // `utf8` with every match replaced by `with`; unchanged when a match ran
    // out of time.
    std::string replaceAll(std::string_view utf8, std::string_view with) const;

private:
    unicode::TimedRegex* compiled() const;
    void noteOutcome(unicode::TimedRegex::Outcome outcome) const;

    const char* pattern_;
    mutable std::atomic<bool> logged_{false};
};

}  // namespace orlen
