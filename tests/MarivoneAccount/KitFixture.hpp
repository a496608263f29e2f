/*
 * Wires a test account to a notification center, preferences and a clock that the test can reach
 * directly. KitParts builds those parts first, hands them to the account, and exposes the
 * account's kit and gate as references into it. KitLog works beside it by pointing the global log
 * sink at its own list for as long as it lives.
 */
#pragma once
// A kit of the test's own over memory preferences, a manual clock and the
// test's notification center; log lines kept while the fixture lives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/NotificationCenter.hpp"
#include "support/FakeAccountService.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"

namespace orlen::accounttest {

constexpr double kNow = 1'800'000'000.0;

class KitLog {
public:
    KitLog() {
        Log::setSink([](std::string_view line, void* self) { static_cast<KitLog*>(self)->lines.emplace_back(line); },
                     this);
    }
    // Clears the sink instead of putting an earlier one back, so two KitLogs must not overlap.
    ~KitLog() { Log::setSink(nullptr, nullptr); }
    // The sink holds this object's address, so a copy would collect no lines and its destructor
    // would cut off the original.
    KitLog(const KitLog&) = delete;
    KitLog& operator=(const KitLog&) = delete;
    std::vector<std::string> lines;
};

struct KitParts {
    explicit KitParts(bool open, KeychainItems* items = nullptr, std::string hub = "https://127.0.0.1:9",
                      std::optional<std::filesystem::path> extraCA = std::nullopt)
        : account(defaults, center, {std::move(hub), open, clock, items, std::move(extraCA)}) {}

    // The order of the members matters: they are built as declared, and the account takes the
    // center, preferences and clock in its constructor, so they must stand above it.
    NotificationCenter center;
    Defaults defaults{"account-test", test::freshFolder("account-prefs"), Defaults::Mode::Memory};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow, 100.0);
    test::TestAccount account;
    marivone::MarivonePro& kit = account.kit;
    marivone::MarivoneAccountGate& gate = account.gate;
    KeychainItems& items() { return account.items; }
};

}  // namespace orlen::accounttest
