// Whether a channel page is a sign-in form, from its focusable elements' kinds
// and labels.
#include <gtest/gtest.h>

#include "ChannelKeys/SignInWall.hpp"
#include "ChannelKeysSelftest/SignInWallSelftest.hpp"

namespace orlen {
namespace {

std::vector<RemoteNavPolicy::Item> wallItems(std::vector<std::pair<std::string, std::string>> labelsAndKinds) {
    std::vector<RemoteNavPolicy::Item> items;
    for (auto& [label, kind] : labelsAndKinds)
        items.push_back({{static_cast<int>(items.size()), 0, 0, 100, 40, label}, kind, false, ""});
    return items;
}

TEST(SignInWall, SelfTestPages) { EXPECT_EQ(SignInWallSelftest::selftest(), std::vector<std::string>{}); }

TEST(SignInWall, CountsLabelsNotPhrases) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> items;
        bool wall;
    } cases[] = {
        {{{"Sign in", "chrome"}, {"Sign in", "menu"}}, true},  // the same phrase on two items counts twice
        {{{"Sign in or create account with your password", "other"}}, false},  // one item counts once
        {{{"Sign in", "chrome"}, {"Forgot password?", "other"}, {"Top picks", "content"}}, false},
        {{{"Top picks", "content"}, {"SIGN IN", "other"}, {"PASSWORD", "other"}, {"LOGIN", "other"}}, false},
        {{{"Log-in", "other"}, {"Sign up", "other"}}, false},  // neither is a phrase
        {{{"Log-in", "other"}, {"Log In", "other"}}, false},
        {{{"SIGNIN", "other"}, {"Continue with Email", "other"}}, true},
        {{{"Get started", "other"}, {"I DON'T KNOW MY EMAIL", "other"}}, true},
        {{{"I don\xe2\x80\x99t know my email", "other"}, {"Sign in", "other"}}, false},  // a curly apostrophe
        {{{"Content", "other"}, {"Sign in", "other"}}, false},
    };
    for (auto& c : cases) EXPECT_EQ(SignInWall::looksSignedOut(wallItems(c.items)), c.wall) << c.items.front().first;
}

}  // namespace
}  // namespace orlen
