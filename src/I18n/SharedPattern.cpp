/*
 * Lets several threads match with one compiled pattern by giving each thread its own clone of a
 * master matcher. A call looks up the thread's clone by pattern id, creates it on first use, binds
 * the text, runs the match and copies the offsets out before unbinding. The master itself is not
 * used for matching; it serves as the source for clones, which are made under a mutex. The public
 * functions differ only in the flags they pass to the shared routine.
 */
#include "I18n/SharedPattern.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "I18n/IcuRegex.hpp"
#include "I18n/Utf8.hpp"

namespace orlen::unicode {

namespace {
using icu::RegexPtr;

std::atomic<std::uint64_t> nextId{1};

// This thread's matchers, by pattern id. A clone shares the compiled pattern
// by reference count, so it stays sound even after its pattern is gone; ids
// are never reused, so a stale entry is never looked up again.
thread_local std::unordered_map<std::uint64_t, RegexPtr> matchers;
}  // namespace

struct SharedPattern::Compiled {
    RegexPtr master;
    std::mutex cloning;
};

SharedPattern::SharedPattern(std::string_view pattern, Options options) : id_(nextId.fetch_add(1)) {
    RegexPtr regex =
        icu::compile(pattern, options.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, options.timeLimit, error_);
    // On failure the pointer stays null, which is what valid() reports and what makes later
    // matches answer failed.
    if (regex) compiled_ = new Compiled{std::move(regex), {}};
}

SharedPattern::~SharedPattern() { delete compiled_; }

std::optional<SharedPattern::Match> SharedPattern::find(std::string_view utf8, Outcome* outcome) const {
    return run(utf8, false, outcome);
}

bool SharedPattern::matchesWhole(std::string_view utf8) const { return run(utf8, true, nullptr).has_value(); }

std::optional<SharedPattern::Match> SharedPattern::run(std::string_view utf8, bool whole, Outcome* outcome) const {
    auto answer = [&](Outcome o) -> std::optional<Match> {
        if (outcome) *outcome = o;
        return std::nullopt;
    };
    if (!compiled_ || !isValidUTF8(utf8)) return answer(Outcome::failed);
    // The first use on a thread inserts a null entry, which the next block fills.
    auto& slot = matchers[id_];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        std::lock_guard lock(compiled_->cloning);
        slot.reset(uregex_clone(compiled_->master.get(), &status));
        if (U_FAILURE(status) || !slot) {
            // The entry stays null after a failure, so the next call on this thread tries to clone
            // again.
            slot.reset();
            return answer(Outcome::failed);
        }
    }
    URegularExpression* regex = slot.get();
    UErrorCode status = U_ZERO_ERROR;
    std::optional<Match> match;
    {
        // Group offsets are read inside this block, while the text is still bound.
        icu::BoundText bound(regex, utf8, status);
        UBool found = U_FAILURE(status) ? false
                      : whole           ? uregex_matches64(regex, -1, &status)
                                        : uregex_find64(regex, -1, &status);
        if (U_SUCCESS(status) && found) {
            int32_t count = uregex_groupCount(regex, &status);
            match.emplace();
            for (int32_t g = 0; U_SUCCESS(status) && g <= count; ++g) {
                int64_t b = uregex_start64(regex, g, &status);
                int64_t e = uregex_end64(regex, g, &status);
                // ICU gives -1 for a group that took no part. With (a)|(b) on "xb", group 0 is
                // [1,2), group 1 is nullopt and group 2 is [1,2).
                if (U_FAILURE(status) || b < 0 || e < b) {
                    match->groups.emplace_back(std::nullopt);
                } else {
                    match->groups.emplace_back(Span{static_cast<std::size_t>(b), static_cast<std::size_t>(e)});
                }
            }
        }
    }
    // The status is checked before the match, so a partly filled group list is dropped if reading
    // an offset failed.
    if (status == U_REGEX_TIME_OUT) return answer(Outcome::timedOut);
    if (U_FAILURE(status)) return answer(Outcome::failed);
    if (!match) return answer(Outcome::noMatch);
    if (outcome) *outcome = Outcome::match;
    return match;
}

}  // namespace orlen::unicode
