#pragma once
// An account kit of a test's own: its own gate (open unless asked otherwise),
// keyring items in memory (or the ones the test gives), an HTTP client and the
// test's preferences and notification center. signIn() and signOut() change
// the session's items as a stored sign-in and a sign-out leave them.
#include <memory>
#include <optional>
#include <string>

#include "MarivoneAccount/MarivoneAccountGate.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/KeychainItems.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen::test {

struct TestAccount {
    struct Options {
        std::string hub;
        bool open = true;
        std::shared_ptr<Clock> clock = Clock::system();
        KeychainItems* items = nullptr;  // none: memory of the account's own
    };

    TestAccount(Defaults& defaults, NotificationCenter& center, Options options)
        : memory(std::make_unique<MemoryKeychainItems>()),
          items(options.items ? *options.items : *memory),
          kit({gate, items, defaults, http, options.clock, center, options.hub}),
          center(center) {
        // The launch check the opening queues runs with the test's main loop.
        if (options.open) gate.openForTheRunningApp(kit.launchCheck());
    }

    // The session's items as a stored sign-in leaves them, then the notice.
    void signIn(const std::string& token, const std::string& email, const std::optional<std::string>& sync) {
        kit.kcSave("token", token);
        kit.kcSave("email", email);
        kit.kcSave("sync", sync.value_or(""));
        kit.publishSignedInAddress();
        center.post(marivone::MarivonePro::accountDidChange);
    }
    // The kit's sign-out, with its notice delivered.
    void signOut() {
        bool told = false;
        auto watch = center.observe(marivone::MarivonePro::accountDidChange, [&](const Notification&) { told = true; });
        kit.signOut();
        MainQueue::runUntil([&] { return told; }, 30);
    }

    marivone::MarivoneAccountGate gate;
    std::unique_ptr<MemoryKeychainItems> memory;
    KeychainItems& items;
    HttpClient http;
    marivone::MarivonePro kit;
    NotificationCenter& center;
};

}  // namespace orlen::test
