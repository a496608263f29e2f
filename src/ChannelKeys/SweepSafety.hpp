#pragma once
// The label rules that keep the playback sweep from spending money or editing
// the account it plays in: what it never presses (purchases, trials, another
// service's subscription, account pages, library edits, prices), what is a
// preview rather than the film, what is a real play control, what names a
// service or a section rather than a title, and what closes an overlay.
// `LicensedChannels` names the channels whose films are always protected, so
// an unprotected video there is never the feature.
//
// Pure functions over constant tables built once; safe from any thread.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct SweepSafety {
    // "prime", "ads": the offers a subscription the sweep plays in includes.
    static const std::vector<std::string>& includedWith();
    static const std::vector<std::string>& moneyPhrases();        // 36
    static const std::vector<std::string>& accountPhrases();      // 14
    static const std::vector<std::string>& libraryPrefixes();     // 12
    static const std::vector<std::string>& previewWords();        // 10
    static const std::vector<std::string>& navigationTiles();     // 54
    static const std::vector<std::string>& dismissals();          // 18
    // The dismissals without the four that confirm ("continue", "ok",
    // "okay", "got it").
    static const std::vector<std::string>& closingLabels();

    // Default-ignorable code points removed, full lower case, split at white
    // space, joined with single blanks.
    static std::string normalized(std::string_view label);

    // "watch with " and a service that is not one of `includedWith`.
    static bool isChannelUpsell(std::string_view label);
    static bool mutatesAccount(std::string_view label);
    // A price in the label: a currency sign before or after a number, or a
    // currency code after one.
    static bool showsPrice(std::string_view label);
    static bool refuses(std::string_view label);
    static bool isPreviewLabel(std::string_view label);
    static bool isPlayLabel(std::string_view label);
    static bool isNavigationTile(std::string_view label);
    static bool isDismissLabel(std::string_view label);
    // A dismissal that closes without agreeing to anything.
    static bool isClosingLabel(std::string_view label);

    // The overlay control to press among `labels` (in page order): the first
    // closing label; an affirming dismissal only when no label is refused and
    // none shows a price. -1 for none.
    static int dismissalToPress(const std::vector<std::string>& labels);
};

struct LicensedChannels {
    // The eight channel ids whose films are always encrypted.
    static const std::set<std::string>& alwaysEncrypted();
    static bool cannotBeTheFeature(std::string_view channel, bool isProtected);
};

}  // namespace orlen
