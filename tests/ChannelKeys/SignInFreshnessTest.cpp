// The shared sign-in cookie rules: the generic name pattern and cookie domains
// matched label by label.
#include <gtest/gtest.h>

#include "ChannelKeys/SignInFreshness.hpp"

namespace orlen {
namespace {

TEST(SignInFreshness, GenericPatternWords) {
    struct Case {
        const char* name;
        bool matches;
    } cases[] = {
        {"SID", true},        {"sid", true},         {"SAPISID", false}, {"sidecar", false},
        {"user_session", true}, {"AUTH_token", true}, {"accountId", true}, {"etp_rt", true},
        {"rt_etp", false},    {"nfvdid", false},     {"OptanonConsent", false}, {"x-LOGIN-state", true},
        {"media-user-token", true},
    };
    for (auto& c : cases) EXPECT_EQ(SignInFreshness::matchesGeneric(c.name), c.matches) << c.name;
}

TEST(SignInFreshness, DomainsBelongOnLabelBoundaries) {
    struct Case {
        const char* domain;
        const char* host;
        bool belongs;
    } cases[] = {
        {".netflix.com", "www.netflix.com", true},   // the host lies in the domain
        {"www.netflix.com", "netflix.com", true},    // the domain lies in the host
        {"netflix.com", ".netflix.com", true},
        {"notnetflix.com", "netflix.com", false},    // same letters, no "." boundary
        {"netflix.com", "notnetflix.com", false},
        {".disneyplus.com", "www.netflix.com", false},
        {"Netflix.com", "netflix.com", false},       // case-sensitive
    };
    for (auto& c : cases) EXPECT_EQ(SignInFreshness::belongs(c.domain, c.host), c.belongs) << c.domain << " " << c.host;
    EXPECT_TRUE(SignInFreshness::belongs(".netflix.com", std::set<std::string>{"disneyplus.com", "www.netflix.com"}));
    EXPECT_FALSE(SignInFreshness::belongs(".netflix.com", std::set<std::string>{}));
}

TEST(SignInFreshness, TableAndSelfTest) {
    auto& table = SignInFreshness::authCookies();
    EXPECT_EQ(table.size(), 14u);
    EXPECT_EQ(table.at("netflix"), (std::vector<std::string>{"NetflixId", "SecureNetflixId"}));
    EXPECT_EQ(table.at("hbomax"), (std::vector<std::string>{"st", "hbo_id", "wbd_session"}));
    EXPECT_FALSE(table.count("tubi"));
    EXPECT_EQ(SignInFreshness::selftest(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orlen
