// A paired client is answered while hostile connections from many loopback
// addresses come and go: idle TCP, TLS done but no request, and heads
// trickled a byte at a time.
#include <gtest/gtest.h>

#include <atomic>

#include "ControlNetwork/ControlClient.hpp"
#include "Platform/Clock.hpp"
#include "LoopbackFlood.hpp"
#include "ServerFixture.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::ServerRig;

TEST(ControlFlood, APairedClientIsAnsweredWhileIdleAndSlowConnectionsComeAndGo) {
    ServerRig rig;
    Bytes key(32, 7);
    rig.store->save(Pairing{"phone", "Phone", Pairing::keyHashOf(key), 0}, key);
    ControlClient client(rig.base(), "phone", "Phone", key, rig.server->certFingerprint());

    test::LoopbackFlood flood(rig.server->port(), 500, 20, 40000);
    // The flood is in full swing before the client starts.
    ASSERT_TRUE(MainQueue::runUntil([&] { return flood.opened() >= 1500; }, 60));
    for (int i = 0; i < 20; ++i) {
        int status = test::whileLooping([&] {
            try {
                client.state();
                return 200;
            } catch (const ControlHTTPError& e) {
                return e.status;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                return -1;
            }
        });
        EXPECT_EQ(status, 200) << "request " << i << " after " << flood.opened() << " hostile connections";
    }
    EXPECT_GT(flood.opened(), 1500);
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

// The client signs once its connection is up, never before a connect that
// may wait: over TLS the handshake needs the server to have accepted, so by
// the time the clock is read the server has logged the connection. (Over
// plain TCP the kernel completes a connect before the server accepts it, so
// that order cannot be seen there.)
TEST(ControlClientSigning, TheClockIsReadAfterTheConnectionIsMade) {
    for (int round = 0; round < 3; ++round) {
        test::LogLines log;
        ServerRig rig(true);
        Bytes key(32, 9);
        rig.store->save(Pairing{"phone", "Phone", Pairing::keyHashOf(key), 0}, key);
        std::atomic<int> reads{0}, readsBeforeConnection{0};
        auto clock = Clock::system();
        ControlClient client(rig.base(), "phone", "Phone", key, rig.server->certFingerprint(), nullptr, [&] {
            ++reads;
            if (!log.hasStarting("connection from ")) ++readsBeforeConnection;
            return clock->wall();
        });
        EXPECT_EQ(test::whileLooping([&] { return client.state(); }).note, "state");
        EXPECT_GE(reads.load(), 1);
        EXPECT_EQ(readsBeforeConnection.load(), 0) << "signed before connecting";
    }
}

}  // namespace
}  // namespace orlen
