/*
 * Judges the text of a control by comparing it with fixed phrase lists and price patterns. refuses
 * is the central rule: it joins the upsell, money, account, library and price tests, and both
 * isPlayLabel and dismissalToPress rely on it. Money and account phrases are searched for in the
 * output of normalized, while library prefixes and whole-label lists use lowerTrimmed. The tables
 * are built on first use and not changed afterwards. LicensedChannels, at the end, holds the
 * channel rule that SweepGate asks first.
 */
#include "ChannelKeys/SweepSafety.hpp"

#include <algorithm>

#include "ChannelKeys/RemoteNavPolicy.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/DefaultIgnorable.hpp"
#include "I18n/SharedPattern.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

namespace {

using Words = std::vector<std::string>;

// Finds a phrase anywhere, even inside a longer word, so one short entry covers many labels:
// "gift" also catches "gifting". An empty entry would match every label.
bool containsAny(std::string_view text, const Words& phrases) {
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](const std::string& p) { return text.find(p) != std::string_view::npos; });
}

// The whole label must equal an entry. This suits short words such as "home" or "skip", which as
// mere parts of a label would match far too much.
bool equalsAny(std::string_view text, const Words& labels) {
    return std::find(labels.begin(), labels.end(), text) != labels.end();
}

// Lower-cased and trimmed of white space, inner blanks kept.
std::string lowerTrimmed(std::string_view label) {
    return unicode::lower(unicode::trimWhiteSpace(unicode::withReplacements(label)));
}

// Whether `rest` (after "watch with ") names an included service: it is one,
// or begins with one and a blank or a colon.
bool namesIncludedService(std::string_view rest) {
    for (const std::string& service : SweepSafety::includedWith()) {
        if (rest == service) return true;
        // The size test guards the index after it. "prime video" passes through the blank and
        // "prime: new films" through the colon, while "primetime" only shares its first letters
        // and is not included.
        if (rest.starts_with(service) && rest.size() > service.size() &&
            (rest[service.size()] == ' ' || rest[service.size()] == ':'))
            return true;
    }
    return false;
}

constexpr std::string_view watchWith = "watch with ";

// Prices as shops write them: a sign before the number ("$4.99"), a sign after
// it ("4,99 €", "39 kr" as a code), or a code after it ("19 USD").
const std::vector<const unicode::SharedPattern*>& pricePatterns() {
    // The patterns are static because `all` keeps their addresses beyond this call.
    static const unicode::SharedPattern signFirst("[$£€¥][0-9]");
    static const unicode::SharedPattern signAfter("[0-9][ \\u00a0]?[$£€¥]");
    // Codes are in lower case because the label has been normalized by then: "19 USD" arrives as
    // "19 usd". The word boundary keeps "5 krone" from matching at "kr".
    static const unicode::SharedPattern codeAfter("[0-9][ ]?(usd|eur|gbp|chf|sek|nok|dkk|pln|kr)\\b");
    static const std::vector<const unicode::SharedPattern*> all = {&signFirst, &signAfter, &codeAfter};
    return all;
}

// Expects normalized text: the prefix is in lower case with single blanks, so a raw label would
// slip past it. Any name outside includedWith counts as an upsell.
bool upsellInNormalized(std::string_view n) {
    return n.starts_with(watchWith) && !namesIncludedService(n.substr(watchWith.size()));
}

bool priceInNormalized(std::string_view n) {
    // Every price pattern holds a digit: most labels have none.
    if (std::none_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    for (const unicode::SharedPattern* pattern : pricePatterns()) {
        unicode::SharedPattern::Outcome outcome = unicode::SharedPattern::Outcome::noMatch;
        pattern->find(n, &outcome);
        // A label the engine could not finish reading counts as a price: the
        // sweep would rather leave a control alone than press a purchase.
        if (outcome != unicode::SharedPattern::Outcome::noMatch) return true;
    }
    return false;
}

}  // namespace

const Words& SweepSafety::includedWith() {
    // Adding a name here lets every "watch with" label for it past the upsell test, both in
    // refuses and in SweepGate::wayToWatch.
    static const Words words = {"prime", "ads"};
    return words;
}

const Words& SweepSafety::moneyPhrases() {
    // Searched for as parts of a label, so a longer phrase that contains a shorter entry is
    // already covered: "buy" alone catches "buy now".
    static const Words words = {
        "subscribe", "sign up", "signup", "join now", "join for", "start your free", "free trial", "try free",
        "upgrade", "buy", "rent", "purchase", "checkout", "add to cart", "get started", "starting at", "redeem",
        "gift", "restart membership", "change plan", "switch plan", "save 50", "per month", "/mo", "/ mo",
        "select plan", "choose plan", "start your 7", "day free trial", "start free", "start subscription",
        "add channel", "add subscription", "included with a subscription", "try it free", "try now"};
    return words;
}

const Words& SweepSafety::accountPhrases() {
    static const Words words = {"your orders",      "your account",     "order history", "account settings",
                                "manage your",      "customer service", "prime membership", "payment",
                                "billing",          "gift card",        "your addresses", "sign out",
                                "log out",          "parental controls"};
    return words;
}

const Words& SweepSafety::libraryPrefixes() {
    // Compared with the start of a label only, so "remove from my list" matches while a text that
    // mentions the words later does not.
    static const Words words = {"remove from", "add to my",         "add to watchlist", "add to list",
                                "rate this",   "not for me",        "mark as watched",  "mark as unwatched",
                                "hide this",   "unfollow",          "leave review",     "write a review"};
    return words;
}

const Words& SweepSafety::previewWords() {
    static const Words words = {"trailer", "preview", "teaser", "sneak peek", "clip",
                                "behind the scenes", "bonus", "extras", "featurette", "how it was made"};
    return words;
}

const Words& SweepSafety::navigationTiles() {
    // Compared with the whole label: "home" is a tile, while a title such as "home again" is not.
    static const Words words = {
        "disney+", "disney plus", "hulu", "espn", "espn+", "star", "starz", "prime", "prime video", "britbox",
        "hidive", "max", "hbo max", "paramount+", "paramount plus", "peacock", "netflix", "apple tv", "apple tv+",
        "crunchyroll", "mgm+", "showtime", "amc+", "discovery+", "tubi", "pluto tv", "roku channel", "home",
        "movies", "tv shows", "tv show", "shows", "series", "originals", "sports", "news", "live tv", "kids",
        "browse", "search", "store", "subscriptions", "categories", "channels", "collections", "games",
        "my stuff", "my list", "watchlist", "for you", "popular", "simulcast", "manga", "trending"};
    return words;
}

const Words& SweepSafety::dismissals() {
    static const Words words = {"close",   "close dialog", "close dialogue", "dismiss", "no thanks", "no, thanks",
                                "not now", "maybe later",  "skip",           "skip ad", "skip intro", "got it",
                                "ok",      "okay",         "\u00d7",         "x",       "cancel",     "continue"};
    return words;
}

const Words& SweepSafety::closingLabels() {
    // Derived from dismissals, which leaves 14 of its 18 entries. A new dismissal becomes a
    // closing label too, and is then pressed without the refusal check, unless it is excluded
    // here.
    static const Words words = [] {
        Words closing;
        for (const std::string& label : dismissals())
            if (label != "continue" && label != "ok" && label != "okay" && label != "got it") closing.push_back(label);
        return closing;
    }();
    return words;
}

std::string SweepSafety::normalized(std::string_view label) {
    // No ASCII character is default-ignorable.
    const bool ascii = std::all_of(label.begin(), label.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Removing the ignorable code points joins up words that hide one, such as "subscribe" with a
    // zero-width space in the middle, so the phrase search still finds them.
    const std::string lowered = unicode::lower(ascii ? std::string(label) : unicode::withoutDefaultIgnorables(label));
    std::string out;
    out.reserve(lowered.size());
    std::size_t pos = 0;
    bool pendingBlank = false;
    while (pos < lowered.size()) {
        const std::size_t start = pos;
        const char32_t c = unicode::nextCodePoint(lowered, pos);
        if (unicode::isWhiteSpace(c)) {
            // A blank is only remembered here and written before the next visible character.
            // Leading and trailing white space therefore vanishes and a run shrinks to one blank:
            // "  Rent \n HD " becomes "rent hd".
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank) out += ' ';
        pendingBlank = false;
        // Copies all the bytes of the code point just read, so multi-byte characters stay whole.
        out.append(lowered, start, pos - start);
    }
    return out;
}

bool SweepSafety::isChannelUpsell(std::string_view label) { return upsellInNormalized(normalized(label)); }

// Takes the label as shown and does its own lower-casing, which is why refuses passes it the
// original text and not the normalized one.
bool SweepSafety::mutatesAccount(std::string_view label) {
    const std::string l = lowerTrimmed(label);
    return std::any_of(libraryPrefixes().begin(), libraryPrefixes().end(),
                       [&](const std::string& p) { return std::string_view(l).starts_with(p); });
}

bool SweepSafety::showsPrice(std::string_view label) { return priceInNormalized(normalized(label)); }

bool SweepSafety::refuses(std::string_view label) {
    // Normalized once and shared by the tests below. Any single hit refuses, so their order does
    // not affect the result: "Rent HD" falls to a money phrase, and "Watch for $4.99" only to the
    // price test at the end.
    const std::string n = normalized(label);
    if (upsellInNormalized(n)) return true;
    if (containsAny(n, moneyPhrases())) return true;
    if (containsAny(n, accountPhrases())) return true;
    if (mutatesAccount(label)) return true;
    return priceInNormalized(n);
}

bool SweepSafety::isPreviewLabel(std::string_view label) {
    // No trimming is needed, as the words are looked for anywhere in the label.
    return containsAny(unicode::lower(unicode::withReplacements(label)), previewWords());
}

bool SweepSafety::isPlayLabel(std::string_view label) {
    // Being a primary label is not enough: "Play trailer" is stopped by the preview words and
    // "Play with free trial" by the money phrases.
    return RemoteNavPolicy::isPrimaryLabel(label) && !refuses(label) && !isPreviewLabel(label);
}

bool SweepSafety::isNavigationTile(std::string_view label) { return equalsAny(lowerTrimmed(label), navigationTiles()); }

bool SweepSafety::isDismissLabel(std::string_view label) { return equalsAny(lowerTrimmed(label), dismissals()); }

bool SweepSafety::isClosingLabel(std::string_view label) { return equalsAny(lowerTrimmed(label), closingLabels()); }

int SweepSafety::dismissalToPress(const std::vector<std::string>& labels) {
    // The whole list is searched for a closing label before an affirming one is considered, so
    // "OK", "Close" gives 1. Closing agrees to nothing, so a "Subscribe" beside it does not
    // matter.
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (isClosingLabel(labels[i])) return static_cast<int>(i);
    // "Continue" or "OK" agrees to whatever the overlay asks: pressed only
    // when nothing on the page costs money or changes the account.
    if (std::any_of(labels.begin(), labels.end(), [](const std::string& l) { return refuses(l); })) return -1;
    // No closing label is left at this point, so only the four affirming ones can match.
    // "Continue", "Details" gives 0, while "Continue", "$4.99" has already given -1 above.
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (isDismissLabel(labels[i])) return static_cast<int>(i);
    return -1;
}

const std::set<std::string>& LicensedChannels::alwaysEncrypted() {
    // The ids are matched exactly, in lower case and without blanks.
    static const std::set<std::string> ids = {"netflix",    "appletv",       "primevideo", "hbomax",
                                              "disneyplus", "paramountplus", "peacock",    "hidive"};
    return ids;
}

bool LicensedChannels::cannotBeTheFeature(std::string_view channel, bool isProtected) {
    // The set's default ordering compares strings only, so the view is copied for the lookup. A
    // channel not listed gives false, protected or not.
    return !isProtected && alwaysEncrypted().contains(std::string(channel));
}

}  // namespace orlen
