// Collation: a language's order at the strength asked for.
#include <gtest/gtest.h>

#include "I18n/Collator.hpp"

namespace orlen::unicode {
namespace {

TEST(Collator, SecondaryStrengthIgnoresCaseButNotAccents) {
    Collator english = Collator::make("en_US", Collator::Strength::secondary);
    EXPECT_EQ(english.compare("delta", "Delta"), 0);
    EXPECT_LT(english.compare("alpha", "Beta"), 0);
    EXPECT_LT(english.compare("cote", "c\u00F4te"), 0);
    // Accents count only once the base letters tie, so École sorts among the E's, ahead of F;
    // plain byte order would put its 0xC3 after F.
    EXPECT_LT(english.compare("\u00C9cole", "Foxtrot"), 0);
    // Ill-formed UTF-8 compares, as U+FFFD, without failing.
    EXPECT_NE(english.compare("a\xff", "a"), 0);

    Collator tertiary = Collator::make("en_US", Collator::Strength::tertiary);
    // Case breaks a tie from this strength on, lower case first; at primary strength neither case
    // nor accent counts.
    EXPECT_LT(tertiary.compare("delta", "Delta"), 0);
    Collator primary = Collator::make("en_US", Collator::Strength::primary);
    EXPECT_EQ(primary.compare("cote", "C\u00F4te"), 0);
}

TEST(Collator, TheLocaleDecidesAndAnUnknownOneFallsBackToRoot) {
    // Swedish has Å as a letter of its own after Z; the root order takes it as an accented A,
    // hence the opposite sign below.
    EXPECT_GT(Collator::make("sv_SE", Collator::Strength::secondary).compare("\u00C5sa", "Zorro"), 0);
    EXPECT_LT(Collator::make("", Collator::Strength::secondary).compare("\u00C5sa", "Zorro"), 0);
    Collator odd = Collator::make("not a locale!", Collator::Strength::secondary);
    EXPECT_LT(odd.compare("\u00C5sa", "Zorro"), 0);
    EXPECT_FALSE(odd.localeId().empty());
    // The id names the locale the rules come from, so the region drops out.
    EXPECT_EQ(Collator::make("sv_SE", Collator::Strength::secondary).localeId(), "sv");
}

}  // namespace
}  // namespace orlen::unicode
