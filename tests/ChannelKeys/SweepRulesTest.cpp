// The playback sweep's rules against what real pages show: every table entry
// reaches its rule, hidden characters and number-first prices do not slip a
// purchase past the veto, sites under country suffixes stay apart, start
// pages are web pages only, and an overlay is closed, never agreed to.
#include <gtest/gtest.h>

#include <random>

#include "ChannelKeys/ChannelStartHere.hpp"
#include "ChannelKeys/SweepGate.hpp"
#include "ChannelKeys/SweepSafety.hpp"
#include "ChannelKeysSelftest/ChannelStartHereSelftest.hpp"
#include "ChannelKeysSelftest/LicensedChannelsSelftest.hpp"
#include "ChannelKeysSelftest/SweepGateSelftest.hpp"
#include "ChannelKeysSelftest/SweepSafetySelftest.hpp"

namespace orlen {
namespace {

using Way = SweepGate::WayToWatch;

// Each selftest returns one line for each broken rule. Comparing with an empty list, rather than
// asking whether it is empty, prints those lines on failure.
TEST(SweepRules, SelfTestsPass) {
    EXPECT_EQ(SweepSafetySelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(LicensedChannelsSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(SweepGateSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(ChannelStartHereSelftest::selftest(), std::vector<std::string>{});
}

// The counts pin each table's size, so an entry that is dropped or added shows up here, and the
// loop then proves that each remaining entry has an effect.
TEST(SweepRules, EveryTableEntryReachesItsRule) {
    struct Table {
        const char* rule;
        const std::vector<std::string>& entries;
        std::size_t count;
        // The label made of an entry, and whether the rule holds for it.
        std::function<bool(const std::string&)> holds;
    };
    // The text put around an entry is part of the check. Money phrases must be found inside a
    // longer label, library prefixes at its start, and purchase paths behind a country part such
    // as "/us". The row for included titles also carries "Rent HD $3.99", so an inclusion phrase
    // has to win over a price shown beside it.
    const Table tables[] = {
        {"refuses (money)", SweepSafety::moneyPhrases(), 36, [](auto& e) { return SweepSafety::refuses("a " + e + " b"); }},
        {"refuses (account)", SweepSafety::accountPhrases(), 14, [](auto& e) { return SweepSafety::refuses(e); }},
        {"mutatesAccount", SweepSafety::libraryPrefixes(), 12, [](auto& e) { return SweepSafety::mutatesAccount(e + " x"); }},
        {"isPreviewLabel", SweepSafety::previewWords(), 10, [](auto& e) { return SweepSafety::isPreviewLabel("Watch " + e); }},
        {"isNavigationTile", SweepSafety::navigationTiles(), 54, [](auto& e) { return SweepSafety::isNavigationTile(e); }},
        {"isDismissLabel", SweepSafety::dismissals(), 18, [](auto& e) { return SweepSafety::isDismissLabel(e); }},
        {"isLanding", SweepGate::landingPaths(), 9, [](auto& e) { return SweepGate::isLanding(e); }},
        {"not isLanding (title marker)", SweepGate::titleMarkers(), 7,
         [](auto& e) { return !SweepGate::isLanding("/x" + e + "1"); }},
        {"isPurchasePath", SweepGate::purchasePaths(), 15, [](auto& e) { return SweepGate::isPurchasePath("/us" + e); }},
        {"isAccountPath", SweepGate::accountPaths(), 10, [](auto& e) { return SweepGate::isAccountPath(e + "/x"); }},
        {"wayToWatch included", SweepGate::includedPhrases(), 8,
         [](auto& e) { return SweepGate::wayToWatch({"Title", e + " x", "Rent HD $3.99"}) == Way::included; }},
        {"wayToWatch costsMoney", SweepGate::paidPhrases(), 19,
         [](auto& e) { return SweepGate::wayToWatch({"Title", "Now " + e + "x"}) == Way::costsMoney; }},
    };
    for (const Table& table : tables) {
        EXPECT_EQ(table.entries.size(), table.count) << table.rule;
        for (const std::string& entry : table.entries) EXPECT_TRUE(table.holds(entry)) << table.rule << ": \"" << entry << "\"";
    }
    EXPECT_EQ(LicensedChannels::alwaysEncrypted().size(), 8u);
    // For a channel on the list the second argument decides: false rules the video out and true
    // lets it stand. A channel off the list is not ruled out even with false.
    EXPECT_TRUE(LicensedChannels::cannotBeTheFeature("netflix", false));
    EXPECT_FALSE(LicensedChannels::cannotBeTheFeature("netflix", true));
    EXPECT_FALSE(LicensedChannels::cannotBeTheFeature("youtube", false));
    for (const char* raw : {"included", "costsMoney", "unknown"})
        EXPECT_EQ(SweepGate::rawValue(*SweepGate::wayToWatchFrom(raw)), raw);
    // The raw names survive the trip there and back, but only in their exact case.
    EXPECT_FALSE(SweepGate::wayToWatchFrom("Included"));
}

TEST(SweepRules, HiddenCharactersHideNothing) {
    for (const char* label : {"7-day\u00a0free trial", "7-day \u2066free\u2069 trial", "7-day free tri\u200dal",
                              "\ufeffStart your free trial"})
        EXPECT_TRUE(SweepSafety::refuses(label)) << label;
    // Invisible marks vanish, tabs, line ends and no-break spaces become blanks, runs of blanks
    // shrink to one, the ends are trimmed and letters go to lower case.
    EXPECT_EQ(SweepSafety::normalized("\u2066  Watch\t\u00a0WITH\u200b  Prime \n"), "watch with prime");

    // Any text: normalising twice changes nothing, and nothing crashes.
    std::mt19937 random(20261217);
    // Characters that are awkward to fold: several kinds of blank, invisible marks, a combining
    // accent, and capitals such as U+0130, whose full lower-case form is two code points. A second
    // pass must leave the result of the first alone.
    const char32_t pool[] = {U'a', U'Z', U' ', U'\u00a0', U'\u2066', U'\u200d', U'\u0130', U'\u03a3', U'$', U'\u20ac',
                             U'7', U'\n', U'\u3000', U'\ufeff', U'\U0001F600', U'\u0301'};
    std::uniform_int_distribution<int> length(0, 1000), pick(0, std::size(pool) - 1), raw(0, 0x10ffff);
    for (int i = 0; i < 100'000; ++i) {
        std::string text;
        // Most texts stay at 0 to 40 characters, while each hundredth may reach 1000, which keeps
        // the run short but still covers long input.
        const int n = length(random) % (i % 100 == 0 ? 1001 : 41);
        for (int k = 0; k < n; ++k) {
            char32_t c = k % 7 == 6 ? static_cast<char32_t>(raw(random)) : pool[pick(random)];
            // The raw draw can land on a surrogate, which has no valid UTF-8 form, so it is
            // replaced before encoding.
            if (c >= 0xd800 && c <= 0xdfff) c = U'?';
            // UTF-8 by hand: the random code points include every plane.
            if (c < 0x80) text += static_cast<char>(c);
            else if (c < 0x800) text += {static_cast<char>(0xc0 | c >> 6), static_cast<char>(0x80 | (c & 0x3f))};
            else if (c < 0x10000)
                text += {static_cast<char>(0xe0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3f)),
                         static_cast<char>(0x80 | (c & 0x3f))};
            else
                text += {static_cast<char>(0xf0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3f)),
                         static_cast<char>(0x80 | (c >> 6 & 0x3f)), static_cast<char>(0x80 | (c & 0x3f))};
        }
        const std::string once = SweepSafety::normalized(text);
        ASSERT_EQ(SweepSafety::normalized(once), once) << "case " << i;
    }
}

TEST(SweepRules, PricesWrittenEitherWay) {
    // The number comes before the currency here, as a sign, a local abbreviation or a three-letter
    // code, and with a no-break space in one row.
    for (const char* label : {"Watch now for 4,99 €", "Jetzt leihen 3,99 €", "Hyr 39 kr", "Louer 4,99\u00a0€",
                              "Play for 19 USD", "Kaufen 12 CHF", "£9.99 a month"})
        EXPECT_TRUE(SweepSafety::refuses(label)) << label;
    // The label starts like a play button, but the price in it has to win.
    EXPECT_FALSE(SweepSafety::isPlayLabel("Watch now for 4,99 €"));
    // A number alone is not a price: "1917" is a plausible title and "Episode 12 of 24" a
    // position. "Kraken 2" begins with the letters of "kr" and must not be read as an amount.
    for (const char* label : {"Play", "Resume", "Season 4", "Episode 12 of 24", "1917", "Kraken 2"})
        EXPECT_FALSE(SweepSafety::refuses(label)) << label;
}

TEST(SweepRules, PathsAndSites) {
    // The query does not hide the purchase step, and a leading country or language part is allowed
    // for.
    EXPECT_TRUE(SweepGate::isPurchasePath("/us/checkout?step=2"));
    EXPECT_TRUE(SweepGate::isPurchasePath("/en/subscribe"));
    EXPECT_FALSE(SweepGate::isPurchasePath("/plans-and-pricing"));
    EXPECT_TRUE(SweepGate::isLanding("/Home"));
    EXPECT_FALSE(SweepGate::isLanding("/watchlist"));
    EXPECT_FALSE(SweepGate::isLanding("/shows/lioness"));

    struct Pair {
        const char* a;
        const char* b;
        bool oneSite;
    };
    const Pair pairs[] = {
        {"www.primevideo.co.uk", "www.netflix.co.uk", false},
        {"a.b.paramountplus.com", "www.paramountplus.com", true},
        {"www.amazon.co.jp", "video.amazon.co.jp", true},
        {"www.stan.com.au", "www.binge.com.au", false},
        {"127.0.0.1", "10.0.0.1", true},  // an address keeps its last two labels: "0.1"
        {"localhost", "localhost", true},
        {"localhost", "www.netflix.com", false},
        {"WWW.Netflix.COM", "netflix.com", true},
    };
    for (const Pair& p : pairs) EXPECT_EQ(SweepGate::isOnItsOwnSite(p.a, p.b), p.oneSite) << p.a << " / " << p.b;
    EXPECT_EQ(SweepGate::registrable("127.0.0.1"), "0.1");
    // A host too short to cut comes back whole, including a bare country suffix and the empty
    // text.
    EXPECT_EQ(SweepGate::registrable("localhost"), "localhost");
    EXPECT_EQ(SweepGate::registrable("co.uk"), "co.uk");
    EXPECT_EQ(SweepGate::registrable(""), "");
}

TEST(SweepRules, StartPagesAreWebPagesOnly) {
    struct Row {
        const char* stored;
        std::optional<std::string> page;  // its text, or none
        bool refused;                     // told to the caller for its log
    };
    const Row rows[] = {
        {"   ", std::nullopt, false},
        {"not a url at all", std::nullopt, true},
        {"javascript:alert(1)", std::nullopt, true},
        {"file:///etc/passwd", std::nullopt, true},
        {"https://", std::nullopt, true},
        {"http://www.paramountplus.com/shows/", std::nullopt, true},
        {"https://other.example/x", "https://other.example/x", false},
        {" https://www.paramountplus.com/shows/tulsa-king/\n", "https://www.paramountplus.com/shows/tulsa-king/", false},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x", false},
        {"http://localhost/x", "http://localhost/x", false},
    };
    for (const Row& row : rows) {
        // Both calls read the same stored preference, and each row checks them together, so a
        // refused value can be told apart from one that was not set.
        const ChannelStartHere::Preferences stored = {{ChannelStartHere::preferenceKey("paramountplus"), row.stored}};
        auto page = ChannelStartHere::url("paramountplus", stored);
        EXPECT_EQ(page ? std::optional<std::string>(page->text) : std::nullopt, row.page) << row.stored;
        EXPECT_EQ(ChannelStartHere::refusedPreference("paramountplus", stored).has_value(), row.refused) << row.stored;
    }
    // A preference for a channel without a measured page; an id in another case finds nothing.
    EXPECT_EQ(ChannelStartHere::url("tubi", {{"orlen.startHere.tubi", "https://tubitv.com/movies"}})->path, "/movies");
    EXPECT_FALSE(ChannelStartHere::url("ParamountPlus", {}));
    EXPECT_EQ(ChannelStartHere::url("primevideo", {})->text,
              "https://www.amazon.com/gp/video/storefront?contentType=merch&contentId=home");
}

TEST(SweepRules, OverlaysAreClosedNotAgreedTo) {
    using Labels = std::vector<std::string>;
    // The result is the index of the label to press, or -1 for none. The rent offer makes this
    // overlay a purchase, so "Continue" at index 1 is passed over for "Cancel" at index 2.
    EXPECT_EQ(SweepSafety::dismissalToPress(Labels{"Rent this title for £3.49?", "Continue", "Cancel"}), 2);
    // "OK" beside a price could agree to the purchase, so nothing is pressed.
    EXPECT_EQ(SweepSafety::dismissalToPress(Labels{"OK", "Rent HD $3.99"}), -1);
    // No label here mentions money, so an acknowledgement such as "Got it" will do.
    EXPECT_EQ(SweepSafety::dismissalToPress(Labels{"New episodes every week", "Got it"}), 1);
    EXPECT_EQ(SweepSafety::dismissalToPress(Labels{"Play", "Episodes"}), -1);
    EXPECT_FALSE(SweepSafety::isClosingLabel("Continue"));
    EXPECT_TRUE(SweepSafety::isClosingLabel(" No thanks "));
    // Shorter than the list of 18 dismissals checked above: "Continue", for one, is not a closing
    // label, because it can also mean going ahead.
    EXPECT_EQ(SweepSafety::closingLabels().size(), 14u);
}

}  // namespace
}  // namespace orlen
