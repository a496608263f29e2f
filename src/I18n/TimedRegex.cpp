/*
 * Runs an ICU expression that a single owner holds, returning either a bare outcome or byte
 * offsets. The yes-or-no calls share one routine, while finding builds on the routine that reads
 * groups, and replacement repeats that find from a moving offset. Text is bound for one ICU
 * operation at a time and unbound before the status is turned into an outcome. Because the
 * matcher's state changes during a call, the matching methods are not const.
 */
#include "I18n/TimedRegex.hpp"

#include <algorithm>

#include "I18n/IcuRegex.hpp"
#include "I18n/Utf8.hpp"

namespace orlen::unicode {

struct TimedRegex::Compiled {
    icu::RegexPtr regex;
};

// The special members are defined here because the unique_ptr needs the complete Compiled type to
// destroy it.
TimedRegex::TimedRegex(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
TimedRegex::TimedRegex(TimedRegex&&) noexcept = default;
TimedRegex& TimedRegex::operator=(TimedRegex&&) noexcept = default;
TimedRegex::~TimedRegex() = default;

std::optional<TimedRegex> TimedRegex::compile(std::string_view pattern, Options options, std::string* error) {
    std::string why;
    auto compiled = std::make_unique<Compiled>();
    std::uint32_t flags =
        (options.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0) | (options.dotMatchesAll ? UREGEX_DOTALL : 0);
    compiled->regex = icu::compile(pattern, flags, options.timeLimit, why);
    if (!compiled->regex) {
        // The caller's string is written only on failure; success leaves it as it was.
        if (error) *error = std::move(why);
        return std::nullopt;
    }
    return TimedRegex(std::move(compiled));
}

TimedRegex::Outcome TimedRegex::search(std::string_view utf8) { return run(utf8, false); }
TimedRegex::Outcome TimedRegex::matchWhole(std::string_view utf8) { return run(utf8, true); }

TimedRegex::Outcome TimedRegex::run(std::string_view utf8, bool whole) {
    // A moved-from object holds no compiled expression and answers failed.
    if (!compiled_ || !isValidUTF8(utf8)) return Outcome::failed;
    URegularExpression* regex = compiled_->regex.get();
    UErrorCode status = U_ZERO_ERROR;
    UBool found = false;
    {
        icu::BoundText bound(regex, utf8, status);
        // The start index -1 makes ICU begin at the start of the bound text.
        if (U_SUCCESS(status)) found = whole ? uregex_matches(regex, -1, &status) : uregex_find(regex, -1, &status);
    }
    if (status == U_REGEX_TIME_OUT) return Outcome::timedOut;
    if (U_FAILURE(status)) return Outcome::failed;
    return found ? Outcome::match : Outcome::noMatch;
}

}  // namespace orlen::unicode

namespace orlen::unicode {

std::optional<TimedRegex::Span> TimedRegex::find(std::string_view utf8, std::size_t from, Outcome* outcome) {
    auto m = match(utf8, from, outcome);
    if (!m) return std::nullopt;
    return m->whole();
}

std::optional<TimedRegex::Match> TimedRegex::match(std::string_view utf8, std::size_t from, Outcome* outcome) {
    auto report = [&](Outcome o) {
        if (outcome) *outcome = o;
    };
    // An offset equal to the size is allowed, since an empty match can sit at the very end; a
    // larger one is a failure, not a missing match.
    if (!compiled_ || !isValidUTF8(utf8) || from > utf8.size()) {
        report(Outcome::failed);
        return std::nullopt;
    }
    URegularExpression* regex = compiled_->regex.get();
    UErrorCode status = U_ZERO_ERROR;
    std::optional<Match> found;
    {
        icu::BoundText bound(regex, utf8, status);
        // Native indexes of UTF-8 text are byte offsets.
        if (U_SUCCESS(status) && uregex_find64(regex, static_cast<int64_t>(from), &status) && U_SUCCESS(status)) {
            int32_t count = uregex_groupCount(regex, &status);
            Match m;
            for (int32_t g = 0; U_SUCCESS(status) && g <= count; ++g) {
                int64_t begin = uregex_start64(regex, g, &status);
                int64_t end = uregex_end64(regex, g, &status);
                // A negative start marks a group that took no part; it still takes a slot, so
                // indexes keep agreeing with the pattern's group numbers.
                if (U_SUCCESS(status) && begin >= 0)
                    m.groups.push_back(Span{static_cast<std::size_t>(begin), static_cast<std::size_t>(end)});
                else
                    m.groups.push_back(std::nullopt);
            }
            // The groups are handed over only when all were read, so a caller never sees a partial
            // list.
            if (U_SUCCESS(status)) found = std::move(m);
        }
    }
    if (status == U_REGEX_TIME_OUT) {
        report(Outcome::timedOut);
        return std::nullopt;
    }
    if (U_FAILURE(status)) {
        report(Outcome::failed);
        return std::nullopt;
    }
    report(found ? Outcome::match : Outcome::noMatch);
    return found;
}

// Two offsets drive the loop: one is where the next search starts, the other is how far the input
// has been copied. With x* replaced by "-" in "axb", matches at [0,0), [1,2), [2,2) and [3,3) give
// "-a--b-".
std::optional<std::string> TimedRegex::replaceAll(std::string_view utf8, std::string_view replacement,
                                                  Outcome* outcome) {
    std::string out;
    std::size_t at = 0;
    std::size_t copied = 0;
    Outcome o = Outcome::noMatch;
    while (at <= utf8.size()) {
        Outcome step;
        auto span = find(utf8, at, &step);
        if (!span) {
            // A time-out or failure discards the output built so far, so a half-replaced text is
            // never returned.
            if (step != Outcome::noMatch) {
                if (outcome) *outcome = step;
                return std::nullopt;
            }
            break;
        }
        o = Outcome::match;
        out.append(utf8.substr(copied, span->begin - copied));
        out.append(replacement);
        // Only the matched bytes are passed here. A character stepped over after an empty match
        // stays uncopied until the next append picks it up.
        copied = span->end;
        if (span->end > span->begin) {
            at = span->end;
        } else {
            // An empty match: step over one character.
            if (span->end >= utf8.size()) break;
            std::size_t n = sequenceLength(reinterpret_cast<const unsigned char*>(utf8.data()) + span->end,
                                           utf8.size() - span->end);
            // Moving on by at least one byte guarantees that the loop ends; searching again from
            // the same place would find the same empty match.
            at = span->end + std::max<std::size_t>(n, 1);
        }
    }
    out.append(utf8.substr(std::min(copied, utf8.size())));
    if (outcome) *outcome = o;
    return out;
}

}  // namespace orlen::unicode
