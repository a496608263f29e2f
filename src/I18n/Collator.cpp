/*
 * Wraps an ICU collator chosen by locale and strength. make() opens and configures it completely,
 * then hands it over as shared const state that comparisons only read. If neither the locale's
 * collator nor the root one opens, the object still works and compares bytes instead.
 */
#include "I18n/Collator.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

namespace orlen::unicode {

// `collator` is null when ICU could open none; `localeId` is filled in either way.
struct Collator::Shared {
    std::unique_ptr<icu::Collator> collator;
    std::string localeId;
};

namespace {

icu::Collator::ECollationStrength icuStrength(Collator::Strength strength) {
    switch (strength) {
        case Collator::Strength::primary: return icu::Collator::PRIMARY;
        case Collator::Strength::secondary: return icu::Collator::SECONDARY;
        case Collator::Strength::tertiary: return icu::Collator::TERTIARY;
    }
    // Reached only by a value outside the enumerators.
    return icu::Collator::TERTIARY;
}

std::unique_ptr<icu::Collator> open(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    return collator;
}

}  // namespace

Collator::Collator(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}

Collator Collator::make(std::string_view localeId, Strength strength) {
    auto shared = std::make_shared<Shared>();
    icu::Locale locale = icu::Locale::createCanonical(std::string(localeId).c_str());
    if (!locale.isBogus()) shared->collator = open(locale);
    // Covers both a bogus locale, for which nothing was opened above, and a failed open.
    if (!shared->collator) shared->collator = open(icu::Locale::getRoot());
    if (shared->collator) {
        // Setting the strength changes the collator, so it happens here, before copies on several
        // threads can share it.
        shared->collator->setStrength(icuStrength(strength));
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale actual = shared->collator->getLocale(ULOC_ACTUAL_LOCALE, status);
        std::string name = U_SUCCESS(status) ? actual.getName() : "";
        // The actual locale is where ICU found the rules and may be more general than the one
        // asked for. A failed query or an unnamed locale is reported as "root".
        shared->localeId = name.empty() ? "root" : name;
    } else {
        shared->localeId = "root";
    }
    return Collator(std::move(shared));
}

// Zero means equal at the chosen strength, not identical: at primary strength "resume" and
// "Résumé" give 0. Code that needs a total order has to break such ties itself.
int Collator::compare(std::string_view a, std::string_view b) const {
    if (shared_->collator) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult result = shared_->collator->compareUTF8(
            icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status)) return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
    }
    // No collator at all: the texts' own byte order.
    int plain = a.compare(b);
    // This order ignores the strength: "B" (0x42) sorts before "a" (0x61).
    return plain < 0 ? -1 : plain > 0 ? 1 : 0;
}

const std::string& Collator::localeId() const { return shared_->localeId; }

}  // namespace orlen::unicode
