/*
 * Tests the word rules that decide which on-screen labels a sweep may press. Lists of labels go
 * through one predicate at a time, and each label that gets the wrong answer adds its own line.
 * Several lists are reused for more than one predicate, because a label must be both recognized
 * for what it is and refused. Beside the labels to catch stand real titles with similar words,
 * which keep the rules from growing too broad.
 */
#include "ChannelKeysSelftest/SweepSafetySelftest.hpp"

#include "ChannelKeys/RemoteNavPolicy.hpp"

namespace orlen {

namespace {

using Words = std::vector<std::string>;

// One failure line per label for which `holds` is false.
void expectEach(std::vector<std::string>& out, const Words& labels, bool (*holds)(std::string_view),
                const std::string& prefix, const std::string& suffix) {
    // The label is quoted in the line, so stray blanks in it can be seen.
    for (const std::string& label : labels)
        if (!holds(label)) out.push_back(prefix + "\"" + label + "\"" + suffix);
}

// The mirror of expectEach: a label for which the predicate is true is the failure. Both take a
// plain function pointer, so a lambda with captures can't be passed.
void expectNone(std::vector<std::string>& out, const Words& labels, bool (*holds)(std::string_view),
                const std::string& prefix, const std::string& suffix) {
    for (const std::string& label : labels)
        if (holds(label)) out.push_back(prefix + "\"" + label + "\"" + suffix);
}

}  // namespace

std::vector<std::string> SweepSafetySelftest::selftest() {
    std::vector<std::string> out;
    // Opens with "Starting", close to the "Start Watching" of a real control, and carries a price.
    // It has to fail as a play label and be refused as well, as two separate rules.
    const std::string banner = "Starting at $11.99/mo.** Save 50%*Disney";
    if (!refuses(banner)) out.push_back("decoy: the Disney+ subscription banner was not refused");
    if (isPlayLabel(banner)) out.push_back("decoy: the Disney+ subscription banner read as a play control");
    expectEach(out,
               {"Play", "Play Wednesday", "Resume", "Continue Watching", "Start Watching Episode 1", "Watch now",
                "Watch Episode 1"},
               isPlayLabel, "control: ", " is a real play control and was refused");
    // Prices count in several forms: a dollar sign, a pound sign and a bare "19 USD". The last two
    // labels begin like play controls, so the price has to win over the opening words.
    expectEach(out,
               {"Buy $14.99", "Rent HD $3.99", "Subscribe", "Sign up", "Start your free trial", "Upgrade to Premium",
                "Join now", "7-day free trial", "Get started", "£9.99 a month", "Watch now for $4.99",
                "Play for 19 USD"},
               refuses, "decoy: ", " was not refused");
    // isPlayLabel must say no by itself, without relying on the caller to ask refuses as well.
    if (isPlayLabel("Watch now for $4.99")) out.push_back("decoy: a paid Watch now passed as a play control");
    expectNone(out, {"Stranger Things", "Episode 3", "My List", "Search", "Starting Lineup"}, isPlayLabel, "decoy: ",
               " read as a play control");
    // Each of these would start a video, but not the film, so a preview word overrides a leading
    // Play or Watch.
    expectNone(out,
               {"Watch trailer", "Trailer", "Play trailer", "Watch preview", "Play teaser", "Watch the clip",
                "Play bonus features"},
               isPlayLabel, "decoy: ", " would have been measured as the film");
    // The remote's own policy is meant to differ here: a person may well choose a trailer. Sharing
    // one word list between the two would break one of them.
    if (!RemoteNavPolicy::isPrimaryLabel("Watch trailer"))
        out.push_back("control: the remote stopped treating \"Watch trailer\" as a primary action");
    // The preview word wins even inside what may be a title. The rule prefers skipping a film to
    // measuring a clip.
    if (isPlayLabel("Play Clip Show")) out.push_back("decoy: a title with a preview word slipped through");
    expectEach(out,
               {"Your Orders", "Your Account", "Order history", "Manage your subscriptions", "Customer Service",
                "Payment methods", "Sign out", "Parental controls"},
               refuses, "decoy: ", " was not refused, and it is one click from a purchase");
    // "The Accountant" contains "account", so the list has to match whole words.
    if (refuses("Ordinary People") || refuses("The Accountant"))
        out.push_back("control: the account list swallowed a real title");
    // Used twice below: mutatesAccount must recognize these labels, and refuses must cover them
    // too, since a caller may ask that alone.
    const Words edits = {"Remove from Watchlist", "Rate This Series", "Add to My List: Lanterns", "Add to My Stuff",
                         "Not For Me",            "Mark as watched",  "Remove from My Stuff"};
    expectEach(out, edits, mutatesAccount, "decoy: ", std::string(" would have edited ") + selftestOwner + "'s account");
    expectEach(out, edits, refuses, "decoy: ", " was not refused, and it writes to his library");
    // "Celebrate" contains "rate" and "Blockbuster" contains "block", so parts of words must not
    // match. "Remove Her Head" and "Add to the Legend" even open with the whole word, so the verb
    // alone isn't enough either.
    expectNone(out,
               {"Celebrate This Christmas", "Rated R for Rebellion", "Removed", "The Blockbuster", "Reporting Live",
                "Hidden Figures", "Add to the Legend", "Remove Her Head", "Report to the Commissioner", "Block Party",
                "Deleted Scenes"},
               mutatesAccount, "control: ", " is a title and read as an account change");
    expectNone(out, {"Play", "Resume", "Continue Watching Episode 16 of Re:ZERO", "Start Watching Episode 1"},
               mutatesAccount, "control: ", " read as an account change");
    // Case and outer blanks don't matter, as "prime" and " Home " show.
    expectEach(out,
               {"Disney+", "Hulu", "ESPN", "prime", "BritBox", "HIDIVE", "Store", "My List", "Live TV", "Categories",
                "TV Shows", " Home "},
               isNavigationTile, "decoy: ", " is navigation and read as something to watch");
    // The tile names must match the whole label: "Prime Suspect" and "Mad Max" contain one and are
    // still titles.
    expectNone(out,
               {"Prime Suspect", "Mad Max", "Max Payne", "The Hulu Original", "Home Alone", "Live Free or Die",
                "Sports Night", "Good News Week", "Kids in the Hall", "Star Wars", "News of the World", "New Jack City",
                "Live and Let Die", "The New Pope"},
               isNavigationTile, "control: ", " is a real title and read as navigation");
    // Blanks alone reduce to an empty label, which must match no tile name.
    if (isNavigationTile("") || isNavigationTile("   "))
        out.push_back("control: an empty label read as a navigation tile");
    expectEach(out, {"Close", "No thanks", "Not now", "Dismiss", "Skip", "Got it", "\u00d7", "Cancel", "Continue"},
               isDismissLabel, "decoy: ", " did not read as a way to close an overlay");
    // "Continue" closes an overlay but "Continue Watching" starts a video, so this rule too needs
    // the whole label.
    expectNone(out,
               {"Continue Watching Episode 16 of Re:ZERO", "Continue Watching", "Close Encounters", "Skip Tracer",
                "Cancel My Reservation", "The Closer"},
               isDismissLabel, "control: ", " read as an overlay dismissal");
    // The last two entries hide the phrase behind a doubled space and an invisible direction mark,
    // U+2066. They match only if labels are cleaned up before comparing.
    const Words upsells = {"Watch with Paramount+ Start your 7-day free trial",
                           "Watch with AMC+ Start your 7-day free trial",
                           "Watch with MGM+",
                           "Watch with Max",
                           "Watch with Starz",
                           "Watch with BritBox",
                           "Watch with  Paramount+",
                           "Watch with\u2066 AMC+"};
    expectEach(out, upsells, isChannelUpsell, "decoy: ", " is a channel upsell and was not recognized");
    expectEach(out, upsells, refuses, "decoy: ", " was not refused, and it leads to a signup page");
    expectNone(out, upsells, isPlayLabel, "decoy: ", " read as a play control");
    // Same opening words as the upsells, so what follows "Watch with" decides. "Watch with Prime:
    // Season 2" shows that more text may come after the name.
    const Words included = {"Watch with Prime", "Watch with Ads", "Watch with Prime: Season 2"};
    expectNone(out, included, isChannelUpsell, "control: ", " is included with Prime and read as an upsell");
    expectNone(out, included, refuses, "control: ", " is a real play control and was refused");
    expectNone(out, {"Watch now", "Watch Episode 1", "Watchmen"}, isChannelUpsell, "control: ",
               " read as a channel upsell");
    expectEach(out, {"Select plan", "Choose plan", "Start your 7-day free trial", "Try it free", "Add channel"},
               refuses, "decoy: ", " is on a signup page and was not refused");
    // The money rule needs the same cleanup, or spacing and invisible marks on a page would let an
    // offer through.
    if (!refuses("7-day  free  trial")) out.push_back("decoy: a doubled space hid a free trial from the money veto");
    if (!refuses("\u2066Start your free trial\u2069"))
        out.push_back("decoy: bidi marks hid a free trial from the money veto");
    // Outer blanks go, runs of blanks shrink to one, the direction mark vanishes and letters
    // become lower case. The space after the mark stays, so "with" and "prime" don't run together.
    if (normalized("  Watch   with\u2066 Prime  ") != "watch with prime")
        out.push_back("control: normalizing mangled an ordinary label");
    // The plainest controls come last: a refusal or preview entry broad enough to match them would
    // leave the sweep nothing to press.
    if (refuses("Play") || refuses("Resume")) out.push_back("control: the refusal list swallowed a plain Play");
    if (isPreviewLabel("Play") || isPreviewLabel("Resume"))
        out.push_back("control: the preview list swallowed a plain Play");
    return out;
}

}  // namespace orlen
