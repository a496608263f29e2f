/*
 * Converts text to a canonical Unicode form through ICU, with one helper serving both directions.
 * Whatever cannot be converted is returned as a copy of the input, so callers get no sign of a
 * failure.
 */
#include "I18n/Normalization.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include "I18n/Utf8.hpp"

namespace orlen::unicode {

namespace {

std::string normalized(std::string_view text, bool composed) {
    if (isASCII(text) || !isValidUTF8(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns these shared instances; they must not be deleted.
    const icu::Normalizer2* normalizer =
        composed ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
    if (normalizer->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return std::string(text);
    // A failed check is not final: the status is cleared so that the conversion still runs.
    status = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    normalizer->normalizeUTF8(0, piece, sink, nullptr, status);
    if (U_FAILURE(status)) return std::string(text);
    return out;
}

}  // namespace

std::string nfc(std::string_view text) { return normalized(text, true); }

std::string nfd(std::string_view text) { return normalized(text, false); }

}  // namespace orlen::unicode
