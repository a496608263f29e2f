/*
 * Splits UTF-8 text into user-perceived characters with ICU's character break iterator, working in
 * byte offsets into the caller's text. The public functions first try a byte scan that lets plain
 * ASCII skip ICU; other text goes through one shared loop that hands cluster ends, in ascending
 * order, to a callback. That loop binds the text to the thread's single iterator, so a callback
 * must not start another segmentation on the same thread.
 */
#include "I18n/Graphemes.hpp"

#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace orlen::unicode {

namespace {

// Building a break iterator loads ICU's rules; one per thread is kept.
icu::BreakIterator& characterIterator() {
    // A throw in the initialiser leaves the variable uninitialised, so the thread's next call
    // tries again.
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

// Pure ASCII without a carriage return: one character per byte.
bool oneCharacterPerByte(std::string_view utf8) {
    // Carriage return is excluded because "\r\n" is a single cluster: "a\r\nb" has 4 bytes but 3
    // clusters.
    for (unsigned char c : utf8)
        if (c >= 0x80 || c == '\r') return false;
    return true;
}

// Calls `boundary` with each cluster's end (a byte offset) until it answers false.
template <typename Boundary>
void eachCluster(std::string_view utf8, Boundary boundary) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> text(
        utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not open text");
    icu::BreakIterator& it = characterIterator();
    it.setText(text.get(), status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not read text");
    for (int32_t p = it.next(); p != icu::BreakIterator::DONE; p = it.next())
        if (!boundary(static_cast<std::size_t>(p))) break;
}

}  // namespace

std::size_t graphemeCount(std::string_view utf8) {
    if (oneCharacterPerByte(utf8)) return utf8.size();
    std::size_t count = 0;
    eachCluster(utf8, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string_view graphemePrefix(std::string_view utf8, std::size_t limit) {
    if (oneCharacterPerByte(utf8)) return utf8.substr(0, limit);
    std::size_t cut = 0, count = 0;
    // The limit is tested before the cut moves, so a limit of 0 gives an empty prefix.
    eachCluster(utf8, [&](std::size_t end) {
        if (count == limit) return false;
        cut = end;
        ++count;
        return true;
    });
    return utf8.substr(0, cut);
}

std::vector<std::string_view> graphemes(std::string_view utf8) {
    std::vector<std::string_view> out;
    if (oneCharacterPerByte(utf8)) {
        for (std::size_t i = 0; i < utf8.size(); ++i) out.push_back(utf8.substr(i, 1));
        return out;
    }
    std::size_t start = 0;
    // For "e", a two-byte combining accent and "x", the ends are 3 and 4, giving views of 3 bytes
    // and 1 byte.
    eachCluster(utf8, [&](std::size_t end) {
        out.push_back(utf8.substr(start, end - start));
        start = end;
        return true;
    });
    return out;
}

}  // namespace orlen::unicode
