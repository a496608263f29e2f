#pragma once
// A regular expression (ICU syntax) compiled once and used from any number of
// threads: each thread matches with its own matcher cloned from the shared
// compiled form, and every match runs under a time limit. Offsets are UTF-8
// byte offsets into the searched text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen::unicode {

class SharedPattern {
public:
    struct Options {
        bool caseInsensitive = false;
        // ICU's steps of the match engine (about a millisecond each); at least 1.
        std::int32_t timeLimit = 50;
    };

    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::string_view of(std::string_view text) const { return text.substr(begin, end - begin); }
    };

    // The leftmost match: group 0 is the whole match, then each capture group
    // (nullopt for a group that took no part).
    struct Match {
        std::vector<std::optional<Span>> groups;
        Span whole() const { return *groups[0]; }
    };

    enum class Outcome { match, noMatch, timedOut, failed };

    // An invalid pattern gives an expression that never matches (valid() is
    // false and `error()` says why).
    SharedPattern(std::string_view pattern, Options options);
    explicit SharedPattern(std::string_view pattern) : SharedPattern(pattern, Options{}) {}
    SharedPattern(const SharedPattern&) = delete;
    SharedPattern& operator=(const SharedPattern&) = delete;
    ~SharedPattern();

    bool valid() const { return compiled_ != nullptr; }
    const std::string& error() const { return error_; }

    // The leftmost match in `utf8` (which must be valid UTF-8: other text
    // gives `failed`). A time-out or failure gives nullopt, with the reason
    // in `outcome` when given.
    std::optional<Match> find(std::string_view utf8, Outcome* outcome = nullptr) const;
    // Whether the expression matches all of `utf8`.
    bool matchesWhole(std::string_view utf8) const;

private:
    struct Compiled;
    std::optional<Match> run(std::string_view utf8, bool whole, Outcome* outcome) const;

    Compiled* compiled_ = nullptr;
    std::uint64_t id_ = 0;
    std::string error_;
};

}  // namespace orlen::unicode
