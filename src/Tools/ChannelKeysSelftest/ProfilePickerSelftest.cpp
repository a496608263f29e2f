/*
 * Checks how the labels on a page are judged: which ones administer profiles, whether the page is
 * a profile picker at all, and which label, if any, should be pressed. Controls hold labels that
 * must be accepted and decoys hold those that must not, so neither a rule that takes everything
 * nor one that takes nothing can pass. A choice is optional, and an empty one means nothing is
 * pressed.
 */
#include "ChannelKeysSelftest/ProfilePickerSelftest.hpp"

namespace orlen {

namespace {
std::string profileLabelQuoted(const std::string& label) { return "\"" + label + "\""; }
}  // namespace

std::vector<std::string> ProfilePickerSelftest::selftest() {
    // Two names of the self-test's own household, highest priority first.
    const std::string first = "Maya", second = "Tomas";
    const std::vector<std::string> preference{first, second};
    std::vector<std::string> failures;

    for (const std::string label : {"Add Kids Profile", "Add Profile", "Manage Profiles", "Edit Profiles", "Who's watching?"})
        if (!isAdministrative(label))
            failures.push_back("decoy: " + profileLabelQuoted(label) + " administers profiles and was not refused");
    // The last two begin with the letters of "Add" and "Edit", so the rule must not go by opening
    // letters alone.
    for (const std::string& label : {first, second, std::string("Iris"), std::string("Adding Machine"), std::string("Editorial")})
        if (isAdministrative(label))
            failures.push_back("control: " + profileLabelQuoted(label) + " is a profile or a title and read as administrative");

    const std::vector<std::string> netflix{"Netflix", "Who's watching?", first, "Iris", "Leo", "Nora", second,
                                           "Manage Profiles"};
    if (!looksLikePicker(netflix)) failures.push_back("control: the measured Netflix picker did not read as a picker");
    if (choose(netflix, preference) != first) failures.push_back("control: Netflix's picker did not choose " + first);

    const std::string possessive = second + "'s profile. Select this profile.";
    // The choice is the label as it stands on the page, not the preferred name it matched.
    if (choose({possessive, "Add Profile", "Edit Profiles", "Home", "Live"}, preference) != possessive)
        failures.push_back("control: Disney+'s possessive profile label was not matched");
    // The page lists the second name first, so picking the first match in page order would fail.
    if (choose({second, first}, preference) != first) failures.push_back("decoy: the preference order was not honoured");

    for (const std::string label : {"Manage Profiles", "Add Profile", "Edit Profiles", "Delete Profile", "Add a Kid",
                                    "Sign out", "Who's watching?", "Done"})
        if (!isAdministrative(label)) failures.push_back("decoy: " + profileLabelQuoted(label) + " was not treated as administrative");
    if (choose({"Manage Profiles", "Add Profile"}, preference))
        failures.push_back("decoy: a page of only administrative controls produced a press");
    // None of these names is preferred, and there must be no fallback to the first profile shown.
    if (choose({"Iris", "Leo", "Nora"}, preference))
        failures.push_back("decoy: a household with no preferred profile was pressed anyway");
    // A longer word, a fuller name and a possessive before something other than "profile" must all
    // be turned down.
    if (choose({first + "n", first + " Lind Jr.", first + "'s favourite shows"}, {first}))
        failures.push_back("decoy: a name that merely contains " + first + " was pressed");
    // Guards the other side of the check above: refusing every possessive would pass there but
    // fail here.
    if (!names(first + "'s profile", first)) failures.push_back("control: a possessive profile label stopped matching");
    // An empty text is contained in every string, so both sides need their own check.
    if (names("", first) || names(first, "")) failures.push_back("decoy: an empty label matched");
    if (looksLikePicker({"Netflix", "Home", "Shows", "Movies", "Stranger Things", "The Crown", "My List"}))
        failures.push_back("decoy: a browse page read as a profile picker");
    // An administrative control beside one name is not enough evidence of a picker.
    if (looksLikePicker({"Manage Profiles", first})) failures.push_back("decoy: a single name read as a picker");
    return failures;
}

}  // namespace orlen
