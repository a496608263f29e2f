/*
 * Wraps ICU's C regex calls so that handles are released on every return path and failures come
 * back as a status or an error string. Compiling precedes binding, and a binding must end before
 * its regex is closed.
 */
#include "I18n/IcuRegex.hpp"

#include <algorithm>

#include "I18n/Utf8.hpp"

namespace orlen::unicode::icu {

namespace {
struct UTextCloser {
    void operator()(UText* t) const { utext_close(t); }
};
}  // namespace

RegexPtr compile(std::string_view pattern, std::uint32_t flags, std::int32_t timeLimit, std::string& error) {
    if (!isValidUTF8(pattern)) {
        error = "the pattern is not UTF-8";
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> text(
        utext_openUTF8(nullptr, pattern.data(), static_cast<int64_t>(pattern.size()), &status));
    if (U_FAILURE(status)) {
        error = u_errorName(status);
        return nullptr;
    }
    UParseError where{};
    RegexPtr regex(uregex_openUText(text.get(), flags, &where, &status));
    if (U_FAILURE(status) || !regex) {
        error = std::string(u_errorName(status)) + " at offset " + std::to_string(where.offset);
        return nullptr;
    }
    // ICU reads 0 as no limit, so 0 and negative values are raised to 1.
    uregex_setTimeLimit(regex.get(), std::max<std::int32_t>(1, timeLimit), &status);
    if (U_FAILURE(status)) {
        error = u_errorName(status);
        return nullptr;
    }
    return regex;
}

// The bytes are not copied, so they must outlive this object.
BoundText::BoundText(URegularExpression* regex, std::string_view utf8, UErrorCode& status) : regex_(regex) {
    text_ = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_SUCCESS(status)) uregex_setUText(regex_, text_, &status);
}

// The matcher is pointed at an empty text before the old one is closed. That array is static
// because the matcher keeps its address.
BoundText::~BoundText() {
    UErrorCode reset = U_ZERO_ERROR;
    static const UChar none[] = {0};
    uregex_setText(regex_, none, 0, &reset);
    if (text_) utext_close(text_);
}

}  // namespace orlen::unicode::icu
