#pragma once
// Text rules shared by the ledger: the comparison of ids and device ids, which
// are equal when canonically equivalent and ordered by the bytes of their NFC
// forms (text that is not UTF-8 is compared by its raw bytes). The UTF-8 checks
// and NFC itself are I18n's.
#include <string>
#include <string_view>

#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"

namespace orlen::unicode {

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
