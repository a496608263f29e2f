#include "Watching/RecentText.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orlen::RecentText {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A character iterator over `text`; the caller keeps `text` alive.
std::unique_ptr<icu::BreakIterator> characterIterator(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) return nullptr;
    it->setText(text);
    return it;
}

}  // namespace

std::string lower(std::string_view text) { return utf8(unicode(text).toLower(icu::Locale::getRoot())); }

std::string trim(std::string_view text) {
    const icu::UnicodeString u = unicode(text);
    int32_t start = 0, end = u.length();
    while (start < end && u_isUWhiteSpace(u.char32At(start))) start = u.moveIndex32(start, 1);
    while (end > start) {
        const int32_t before = u.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(u.char32At(before))) break;
        end = before;
    }
    return utf8(u.tempSubStringBetween(start, end));
}

std::size_t characters(std::string_view text) {
    const icu::UnicodeString u = unicode(text);
    auto it = characterIterator(u);
    if (!it) return static_cast<std::size_t>(u.countChar32());
    std::size_t count = 0;
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++count;
    return count;
}

std::string prefix(std::string_view text, std::size_t limit) {
    const icu::UnicodeString u = unicode(text);
    auto it = characterIterator(u);
    if (!it) return utf8(u.tempSubString(0, u.moveIndex32(0, static_cast<int32_t>(limit))));
    int32_t cut = 0;
    std::size_t count = 0;
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE && count < limit; p = it->next(), ++count) cut = p;
    return utf8(u.tempSubString(0, cut));
}

}  // namespace orlen::RecentText
