#include "ChannelKeysSelftest/SignInWallSelftest.hpp"

namespace orlen {

namespace {

struct Labelled {
    const char* label;
    const char* kind;
};

// Items as the collector gives them: a 100 by 40 box each, actionable.
std::vector<RemoteNavPolicy::Item> wallPage(std::initializer_list<Labelled> labels) {
    std::vector<RemoteNavPolicy::Item> items;
    int id = 0;
    for (const Labelled& l : labels) {
        items.push_back({{id, 0, 50.0 * id, 100, 40, l.label}, l.kind, true, ""});
        ++id;
    }
    return items;
}

}  // namespace

std::vector<std::string> SignInWallSelftest::selftest() {
    std::vector<std::string> fails;
    auto peacock = wallPage({{"Peacock", "chrome"},
                             {"Sign In", "chrome"},
                             {"Get Started", "chrome"},
                             {"Show password", "other"},
                             {"Sign In", "other"},
                             {"I don't know my password", "other"},
                             {"I don't know my email", "other"},
                             {"Sign in without password", "other"},
                             {"English", "chrome"}});
    if (!looksSignedOut(peacock)) fails.push_back("decoy: Peacock's sign-in form did not read as signed out");
    auto catalogue = wallPage({{"Netflix", "chrome"},
                               {"Sign In", "chrome"},
                               {"Log in", "chrome"},
                               {"Stranger Things", "content"},
                               {"The Crown", "content"}});
    if (looksSignedOut(catalogue)) fails.push_back("decoy: a catalogue with a Sign In link read as a sign-in wall");
    if (looksSignedOut(wallPage({{"About", "other"}, {"Sign in", "chrome"}, {"Help", "other"}})))
        fails.push_back("decoy: a single sign-in link read as a sign-in wall");
    if (looksSignedOut({})) fails.push_back("control: an empty page read as a sign-in wall");
    if (!looksSignedOut(wallPage({{"Enter your email", "other"}, {"Password", "other"}})))
        fails.push_back("control: a plain email-and-password form did not read as a wall");
    return fails;
}

}  // namespace orlen
