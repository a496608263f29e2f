#pragma once
// A ledger store on a support folder of its own, with a signed-out account (an
// account kit of its own, its items in memory), a
// manual time line, a transport whose calls the test answers, and sign-in
// marks that remember what they were asked.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/SignInBinding.hpp"
#include "Platform/Defaults.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"

namespace orlen::ledgertest {

namespace fs = std::filesystem;

// A followed show as the sync tests seed it.
inline FollowedShowSeed seed(const std::string& name) { return {name, "netflix", std::nullopt, "test"}; }

// Runs what the main loop has ready now.
inline void drain() { EXPECT_TRUE(test::drainMainLoop()); }

struct ScriptedTransport : LedgerTransport {
    struct Call {
        bool push = false;
        std::string owner;
        Completion completion;
    };
    std::vector<Call> calls;
    void pullLedger(MacLedger&, const std::string& owner, Completion completion) override {
        calls.push_back({false, owner, std::move(completion)});
    }
    void pushLedger(MacLedger&, const std::string& owner, Completion completion) override {
        calls.push_back({true, owner, std::move(completion)});
    }
};

struct RecordingMarks : SignInMarks {
    std::vector<std::string> adopted;
    int adoptFileMarks(const std::string& firstAccount) override {
        adopted.push_back(firstAccount);
        return 1;
    }
};

class LedgerFixture : public ::testing::Test {
protected:
    static constexpr double kStart = 1'800'000'000.0;

    fs::path support = test::freshFolder("ledger-support");
    NotificationCenter center;
    Defaults defaults{"ledger-test", support, Defaults::Mode::Memory};
    test::TestAccount signedIn{defaults, center, {"https://127.0.0.1:9"}};
    AccountSession account{signedIn.kit};
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>(kStart);
    ScriptedTransport transport;
    RecordingMarks marks;

    std::unique_ptr<MacLedger> make(bool fixtures = false) {
        return std::make_unique<MacLedger>(
            MacLedger::Options{support, account, center, time, transport, marks, fixtures});
    }
    void signIn(const std::string& email, const std::string& sync = "sync-1") {
        signedIn.signIn("token", email, sync);
    }
    static std::string keyOf(const std::string& email) { return *SignInBinding::accountOf(email); }
    fs::path accountFile(const std::string& email) const {
        return support / ("ledger-account-" + keyOf(email) + ".json");
    }
    std::string read(const fs::path& file) const { return AtomicFile::read(file).value_or("<none>"); }
    void write(const fs::path& file, const std::string& bytes) const { ASSERT_FALSE(AtomicFile::write(file, bytes)); }
};

}  // namespace orlen::ledgertest
