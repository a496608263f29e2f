#pragma once
// Comparing texts as a language orders them (ICU's collation): names in a
// list, where "alpha" comes before "Beta" and "é" sits beside "e". The locale
// is named by the caller; nothing here reads the host's. Copies share one
// immutable collator, and comparing may run on several threads at once.
#include <memory>
#include <string>
#include <string_view>

namespace orlen::unicode {

class Collator {
public:
    // primary: base letters only; secondary: accents too, letter case
    // ignored; tertiary: letter case too.
    enum class Strength { primary, secondary, tertiary };

    // The collation of `localeId` ("de_DE", "sv"...); ICU's root order when
    // it knows no such locale or cannot open one.
    static Collator make(std::string_view localeId, Strength strength);

    // Negative, zero or positive as `a` sorts before, with or after `b`.
    // Ill-formed UTF-8 compares as U+FFFD.
    int compare(std::string_view a, std::string_view b) const;
    bool less(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }

    // The locale whose rules the collator follows ("root" for the root order).
    const std::string& localeId() const;

private:
    struct Shared;
    explicit Collator(std::shared_ptr<const Shared> shared);
    std::shared_ptr<const Shared> shared_;
};

}  // namespace orlen::unicode
