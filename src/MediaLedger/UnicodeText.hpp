#pragma once
// Text rules shared by the ledger: UTF-8 checking and the comparison of ids and
// device ids, which are equal when canonically equivalent and ordered by the
// bytes of their NFC forms.
#include <cstddef>
#include <string>
#include <string_view>

namespace orlen::unicode {

// Length of the well-formed UTF-8 sequence at `p` (at most `available` bytes),
// or 0 when it is not one (overlong, surrogate, beyond U+10FFFF, cut short).
std::size_t sequenceLength(const unsigned char* p, std::size_t available);

bool isValidUTF8(std::string_view text);
bool isASCII(std::string_view text);

// The NFC form of `text`; ASCII comes back unchanged without work. Text that is
// not UTF-8 is compared by its raw bytes.
std::string nfc(std::string_view text);

// A text's comparison key: `key()` is the NFC form, stored only when it differs.
class NfcKey {
public:
    NfcKey() = default;
    explicit NfcKey(std::string_view text);
    std::string_view key(std::string_view original) const { return same_ ? original : std::string_view(owned_); }
    bool same() const { return same_; }

private:
    std::string owned_;
    bool same_ = true;
};

// <0, 0 or >0 as the NFC forms of a and b compare bytewise.
int compare(std::string_view a, std::string_view b);
inline bool equivalent(std::string_view a, std::string_view b) { return compare(a, b) == 0; }

}  // namespace orlen::unicode
