// The network path: its signature, the status of a monitor's reading, and the
// monitor's first report from its own thread.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "Platform/NetworkPath.hpp"

namespace orlen {
namespace {

using S = NetworkPath::Status;
using C = NetworkPath::Connectivity;

// Two pure functions are checked by value, then a live monitor is started to see what its callback
// receives. A signature joins the status words and the interface names, with the bar present even
// when there are no interfaces. In the status table, an unavailable network is unsatisfied even at
// full connectivity, limited connectivity still satisfies, and a portal asks for a connection.
TEST(NetworkPath, SignatureAndStatus) {
    EXPECT_EQ((NetworkPath{S::satisfied, {"eth0", "wlan0"}}).signature(), "satisfied|eth0,wlan0");
    EXPECT_EQ((NetworkPath{S::unsatisfied, {}}).signature(), "unsatisfied|");
    EXPECT_EQ((NetworkPath{S::requiresConnection, {"wlan0"}}).signature(), "requires connection|wlan0");

    struct Case {
        bool available;
        C connectivity;
        S status;
    };
    for (const Case& c : std::vector<Case>{{true, C::full, S::satisfied},
                                           {true, C::limited, S::satisfied},
                                           {true, C::portal, S::requiresConnection},
                                           {true, C::local, S::unsatisfied},
                                           {false, C::full, S::unsatisfied}})
        EXPECT_EQ(NetworkPath::statusOf(c.available, c.connectivity), c.status) << int(c.connectivity);
}

TEST(NetworkPath, TheMonitorReportsFromItsOwnThread) {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<NetworkPath> first;
    std::string threadName;
    {
        NetworkPathMonitor monitor("com.example.path-test", [&](const NetworkPath& path) {
            // Linux thread names hold 15 characters and a terminating zero, hence 16 bytes.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard guard(lock);
            // Later reports are ignored, so the path and the thread name come from the same
            // callback.
            if (first) return;
            first = path;
            threadName = name;
            changed.notify_all();
        });
        ASSERT_EQ(monitor.error(), "");
        // Declared after the monitor, so the lock is released before the monitor is destroyed and
        // a callback waiting for it can still finish.
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return first.has_value(); }));
    }
    // The label has 21 characters; dropping the first six, com.ex, leaves the 15 that fit.
    EXPECT_EQ(threadName, "ample.path-test") << "the end of the label names the thread";
    EXPECT_EQ(std::count(first->interfaces.begin(), first->interfaces.end(), "lo"), 0) << "loopback is no path";
    EXPECT_EQ(first->interfaces, NetworkPath::upInterfaces());
}

}  // namespace
}  // namespace orlen
