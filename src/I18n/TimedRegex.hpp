#pragma once
// A regular expression (ICU syntax) for matching text from outside: every
// match runs under a time limit, so a pattern that backtracks without end on
// some text answers "timed out" instead of holding up its caller. One thread
// at a time may use an expression; each thread compiles its own.
#include <cstddef>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen::unicode {

class TimedRegex {
public:
    enum class Outcome { match, noMatch, timedOut, failed };

    struct Options {
        bool caseInsensitive = false;
        // "." matches line breaks too.
        bool dotMatchesAll = false;
        // ICU's steps of the match engine, in units of about a millisecond's
        // work; 0 would mean no limit and is raised to 1.
        std::int32_t timeLimit = 50;
    };

    // The compiled expression; nullopt (with the reason in `error`, when
    // given) for a pattern that is not valid UTF-8 or not a valid expression.
    static std::optional<TimedRegex> compile(std::string_view pattern, Options options, std::string* error = nullptr);
    static std::optional<TimedRegex> compile(std::string_view pattern) { return compile(pattern, Options{}); }

    TimedRegex(TimedRegex&&) noexcept;
    TimedRegex& operator=(TimedRegex&&) noexcept;
    ~TimedRegex();

    // Whether the expression matches somewhere in `utf8`.
    Outcome search(std::string_view utf8);
    // Whether it matches the whole of `utf8`.
    Outcome matchWhole(std::string_view utf8);

    // A match as UTF-8 byte offsets.
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // The first match that begins at or after byte `from` of `utf8` (look-behind
    // still sees the text before it); nullopt for none, a time-out or a
    // failure, told apart in `outcome` when given.
    std::optional<Span> find(std::string_view utf8, std::size_t from = 0, Outcome* outcome = nullptr);
    // The same match with its capture groups: group 0 is the whole match,
    // then each group (nullopt for a group that took no part).
    struct Match {
        std::vector<std::optional<Span>> groups;
        Span whole() const { return *groups[0]; }
        // Group `n`'s text within `utf8`; empty for a group that took no part.
        std::string_view text(std::string_view utf8, std::size_t n) const {
            if (n >= groups.size() || !groups[n]) return {};
            return utf8.substr(groups[n]->begin, groups[n]->end - groups[n]->begin);
        }
    };
    std::optional<Match> match(std::string_view utf8, std::size_t from = 0, Outcome* outcome = nullptr);
    // Every match replaced by `replacement` (taken literally); nullopt when a
    // match timed out or failed, told apart in `outcome`.
    std::optional<std::string> replaceAll(std::string_view utf8, std::string_view replacement,
                                          Outcome* outcome = nullptr);

private:
    struct Compiled;
    explicit TimedRegex(std::unique_ptr<Compiled> compiled);
    Outcome run(std::string_view utf8, bool whole);

    std::unique_ptr<Compiled> compiled_;
};

}  // namespace orlen::unicode
