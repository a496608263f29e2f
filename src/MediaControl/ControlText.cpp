#include "MediaControl/ControlText.hpp"

#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace orlen {
namespace {

// Building a break iterator loads ICU's rules; one per thread is kept.
icu::BreakIterator& characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) throw std::runtime_error("ICU character break iterator unavailable");
        return it;
    }();
    return *iterator;
}

struct UTextCloser {
    void operator()(UText* t) const { utext_close(t); }
};

}  // namespace

std::int64_t ControlText::characterCount(std::string_view utf8) {
    if (utf8.empty()) return 0;
    // Pure ASCII without a carriage return: one character per byte.
    bool simple = true;
    for (unsigned char c : utf8) {
        if (c >= 0x80 || c == '\r') {
            simple = false;
            break;
        }
    }
    if (simple) return static_cast<std::int64_t>(utf8.size());

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> text(
        utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not open text");
    icu::BreakIterator& it = characterIterator();
    it.setText(text.get(), status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not read text");
    std::int64_t count = 0;
    for (int32_t p = it.next(); p != icu::BreakIterator::DONE; p = it.next()) ++count;
    return count;
}

}  // namespace orlen
