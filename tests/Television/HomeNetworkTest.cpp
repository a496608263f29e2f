// Home or away over a kernel table folder of the test's own.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>

#include "ChannelKeys/IdleQuitPolicy.hpp"
#include "OrlenApp/Television/HomeNetwork.hpp"
#include "Platform/Defaults.hpp"
#include "support/TestEnv.hpp"
#include "ProcTables.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

using test::kArpHeader;
using test::kHomeRoute;
using test::kRouteHeader;
using test::kTunnelRoute;

class HomeNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The kernel's route table prints addresses as hex words in the machine's byte order, so
        // these fixtures would name other addresses on a big-endian machine. A skip in SetUp keeps
        // the test body from running.
        if (std::endian::native != std::endian::little) GTEST_SKIP() << "the fixtures are written little-endian";
        fs::create_directories(proc_ / "net");
    }
    // Replaces both tables. The streams are temporaries that close at the end of their statement,
    // so the text is on disk before the next read.
    void tables(const std::string& route, const std::string& arp) {
        std::ofstream(proc_ / "net" / "route") << kRouteHeader << route;
        std::ofstream(proc_ / "net" / "arp") << kArpHeader << arp;
    }
    std::vector<std::string> stored() const {
        const auto v = defaults_.value("orlen.home.networks");
        return v ? v->get<std::vector<std::string>>() : std::vector<std::string>{};
    }

    fs::path proc_ = test::freshFolder("proc");
    Defaults defaults_{"home", test::freshFolder("prefs"), Defaults::Mode::Memory};
    // Built from defaults_ and proc_, so it must stay declared after them.
    HomeNetwork network_{defaults_, proc_};
};

TEST_F(HomeNetworkTest, ReadsTheRouterAndMarksItOnce) {
    tables(kHomeRoute, "192.168.1.254    0x1         0x2         02:00:5E:10:0A:51     *        wlan0\n");
    EXPECT_EQ(network_.currentRouter(), "02:00:5e:10:0a:51");
    // A list as it might be found: upper case, a text that is no address, and a number. Marking
    // lowers the first and drops the other two.
    defaults_.set("orlen.home.networks", nlohmann::json::array({"A4:2B:B0:11:22:33", "junk", 7}));
    EXPECT_TRUE(network_.markCurrentAsHome());
    // Marking again succeeds but adds no second entry.
    EXPECT_TRUE(network_.markCurrentAsHome());
    EXPECT_EQ(stored(), (std::vector<std::string>{"a4:2b:b0:11:22:33", "02:00:5e:10:0a:51"}));
    EXPECT_EQ(IdleQuitPolicy::place(network_.currentRouter(), network_.homes()), IdleQuitPolicy::Place::home);

    // Takes out the current router alone; the other home stays.
    network_.forgetCurrentHome();
    EXPECT_EQ(stored(), (std::vector<std::string>{"a4:2b:b0:11:22:33"}));
}

TEST_F(HomeNetworkTest, NoRouterLeavesTheListAlone) {
    defaults_.set("orlen.home.networks", nlohmann::json::array({"02:00:5e:10:0a:51"}));
    struct Case {
        const char* what;
        std::string route, arp;
    };
    // The tunnel case has the home route in the table too and still yields no router. Flags 0x0
    // mean an address not yet resolved, against 0x2 for a complete entry. The eth0 case has the
    // right address, but the route goes over wlan0, and both must match.
    for (const Case& c : std::vector<Case>{
             {"a default route on a tunnel", std::string(kTunnelRoute) + kHomeRoute,
              "192.168.1.254    0x1         0x2         02:00:5e:10:0a:51     *        wlan0\n"},
             {"an unresolved router", kHomeRoute,
              "192.168.1.254    0x1         0x0         00:00:00:00:00:00     *        wlan0\n"},
             {"the router's entry on another interface", kHomeRoute,
              "192.168.1.254    0x1         0x2         02:00:5e:10:0a:51     *        eth0\n"},
             {"no default route", "", ""}}) {
        tables(c.route, c.arp);
        EXPECT_EQ(network_.currentRouter(), std::nullopt) << c.what;
        EXPECT_FALSE(network_.markCurrentAsHome()) << c.what;
        // With no router known there is nothing to take out, so the stored home must survive.
        network_.forgetCurrentHome();
        EXPECT_EQ(stored(), (std::vector<std::string>{"02:00:5e:10:0a:51"})) << c.what;
    }
    // Missing files read as no router, not as an error.
    fs::remove_all(proc_ / "net");
    EXPECT_EQ(network_.currentRouter(), std::nullopt) << "no tables at all";
}

}  // namespace
}  // namespace orlen
