#pragma once
// What the two time-limited expression types share: compiling an ICU pattern
// from UTF-8 with its time limit, and binding UTF-8 text to a matcher for the
// span of one call (the matcher never keeps the text afterwards).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <unicode/uregex.h>
#include <unicode/utext.h>

namespace orlen::unicode::icu {

struct RegexCloser {
    void operator()(URegularExpression* r) const { uregex_close(r); }
};
using RegexPtr = std::unique_ptr<URegularExpression, RegexCloser>;

// The compiled expression, or null with the reason in `error`. `flags` are
// ICU's (UREGEX_CASE_INSENSITIVE, UREGEX_DOTALL...).
RegexPtr compile(std::string_view pattern, std::uint32_t flags, std::int32_t timeLimit, std::string& error);

// `utf8` bound to `regex` while this lives; `status` fails when it could not be.
class BoundText {
public:
    BoundText(URegularExpression* regex, std::string_view utf8, UErrorCode& status);
    ~BoundText();
    BoundText(const BoundText&) = delete;
    BoundText& operator=(const BoundText&) = delete;

private:
    URegularExpression* regex_;
    UText* text_ = nullptr;
};

}  // namespace orlen::unicode::icu
