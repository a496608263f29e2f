/*
 * Checks the rules that decide which account service a run may talk to and which addresses count
 * as a local service. The environment and a debug flag go into AccountRail::decide, which picks
 * production, sealed or a local service. A local service address must first pass localOrigin,
 * whose accepted and refused forms are listed in a table. Self-tests of the address helpers run
 * alongside.
 */
#include <gtest/gtest.h>

#include "ChannelKeys/AccountRail.hpp"
#include "ChannelKeysSelftest/AccountRailSelftest.hpp"
#include "ChannelKeys/SiteAddress.hpp"
#include "ChannelKeysSelftest/SiteAddressSelftest.hpp"
#include "ChannelKeys/UrlParts.hpp"
#include "ChannelKeysSelftest/UrlPartsSelftest.hpp"
#include "Launch/AccountRailLaunch.hpp"
#include "ChannelTestSupport.hpp"

namespace orlen {
namespace {

TEST(ChannelRules, SelfTestsPass) {
    EXPECT_EQ(UrlPartsSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(SiteAddressSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(AccountRailSelftest::selftest(), std::vector<std::string>{});
}

TEST(AccountRail, DecidesOnceFromTheEnvironment) {
    struct Case {
        EnvMap env;
        bool debug;
        AccountRail want;
    };
    // A probe, verify or support-folder variable seals the account, but an empty support folder
    // counts as unset. The hub address is honoured when debug is true and the address is local;
    // otherwise the choice falls back to production. The trailing slash is removed from an
    // accepted address.
    const std::vector<Case> cases = {
        {{}, false, AccountRail::production()},
        {{{"ORLEN_PROBE_CRYPTO", "1"}}, false, AccountRail::sealed()},
        {{{"ORLEN_VERIFY_SURFACE", "library"}}, false, AccountRail::sealed()},
        {{{"ORLEN_SUPPORT_DIR", ""}}, false, AccountRail::production()},
        {{{"ORLEN_SUPPORT_DIR", "/tmp/x"}}, false, AccountRail::sealed()},
        {{{"ORLEN_ACCOUNT_HUB", "http://localhost:8080/"}}, true, AccountRail::localService("http://localhost:8080")},
        {{{"ORLEN_ACCOUNT_HUB", "http://[::1]:3000"}}, true, AccountRail::localService("http://[::1]:3000")},
        {{{"ORLEN_ACCOUNT_HUB", "http://8.8.8.8/"}}, true, AccountRail::production()},
        {{{"ORLEN_ACCOUNT_HUB", "http://localhost:8080/"}}, false, AccountRail::production()},
    };
    for (auto& c : cases) EXPECT_TRUE(AccountRail::decide(c.env, c.debug) == c.want);

    // The catcher has to be in place before the launches. The sealed launch writes one line and
    // the production launch writes none, so exactly one line is expected.
    test::LogCatcher log;
    EXPECT_FALSE(launchAccountRail({{"ORLEN_VERIFY_X", "1"}}).opensGate());
    EXPECT_TRUE(launchAccountRail({}).opensGate());
    EXPECT_EQ(log.lines, std::vector<std::string>{"Orlen: the Marivone account is sealed for this test instance (AccountRail)"});
}

TEST(UrlParts, LocalOriginTable) {
    struct Case {
        const char* raw;
        const char* origin;  // nullptr: refused
    };
    // The pairs mark the edges: 172.16 to 172.31 is private and 172.32 is not, and 192.168 is
    // private while 192.169 is not. A path, query, fragment, user part, https or upper-case scheme
    // is refused, as are addresses with three parts or a part above 255.
    const Case cases[] = {
        {"http://localhost:8080/", "http://localhost:8080"}, {"http://127.0.0.1", "http://127.0.0.1"},
        {"http://10.1.2.3:1", "http://10.1.2.3:1"},          {"http://172.31.0.1", "http://172.31.0.1"},
        {"http://172.16.0.1", "http://172.16.0.1"},          {"http://192.168.1.20", "http://192.168.1.20"},
        {"http://127.5.5.5", "http://127.5.5.5"},            {"http://[::1]:3000", "http://[::1]:3000"},
        {"https://localhost", nullptr},                      {"http://localhost?", nullptr},
        {"http://localhost/#x", nullptr},                    {"http://me:pw@localhost", nullptr},
        {"http://localhost/api", nullptr},                   {"http://172.32.0.1", nullptr},
        {"http://192.169.0.1", nullptr},                     {"http://8.8.8.8", nullptr},
        {"http://10.1.2", nullptr},                          {"http://256.1.1.1", nullptr},
        {"HTTP://localhost", nullptr},                       {"http://", nullptr},
    };
    for (auto& c : cases) {
        auto got = AccountRail::localOrigin(c.raw);
        if (c.origin) {
            EXPECT_EQ(got, std::optional<std::string>(c.origin)) << c.raw;
        } else {
            // The message is built when the check fails, which is when got holds a value, so
            // dereferencing it here is valid.
            EXPECT_FALSE(got) << c.raw << " gave " << *got;
        }
    }
}

}  // namespace
}  // namespace orlen
