/*
 * Builds and compares NFC keys, skipping normalization for ASCII text, which NFC leaves unchanged;
 * compare normalizes both sides once either holds other bytes.
 */
#include "MediaLedger/UnicodeText.hpp"

namespace orlen::unicode {

NfcKey::NfcKey(std::string_view text) {
    if (isASCII(text)) return;
    std::string normal = nfc(text);
    if (normal != text) {
        owned_ = std::move(normal);
        same_ = false;
    }
}

int compare(std::string_view a, std::string_view b) {
    if (isASCII(a) && isASCII(b)) return a.compare(b);
    std::string na = nfc(a), nb = nfc(b);
    return na.compare(nb);
}

}  // namespace orlen::unicode
