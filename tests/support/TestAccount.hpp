#pragma once
// An account kit of a test's own: its own gate (open unless asked otherwise),
// keyring items in memory (or the ones the test gives), an HTTP client (that
// trusts the test's authority when given one), a table of scheme handlers and
// the test's preferences and notification center. signIn() and signOut() change
// the session's items as a stored sign-in and a sign-out leave them.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "MarivoneAccount/MarivoneAccountGate.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/KeychainItems.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/SchemeHandlers.hpp"
#include "Platform/Timeline.hpp"

namespace orlen::test {

// Scheme handlers as a test sets them; at first this program's entry claims
// every scheme and opens its links.
struct SchemeTable final : SchemeHandlers {
    bool claims = true;
    std::optional<Handler> handler = Handler{ownEntry, "Orlen Player"};
    bool ownEntryClaims(const std::string&) override { return claims; }
    std::optional<Handler> defaultHandler(const std::string&) override { return handler; }
};

struct TestAccount {
    struct Options {
        std::string hub = {};
        bool open = true;
        std::shared_ptr<Clock> clock = Clock::system();
        KeychainItems* items = nullptr;  // none: memory of the account's own
        std::optional<std::filesystem::path> extraCA = {};
        // The shared keyring's group and token prefix, as a build gives them.
        std::string publisherKeyId = {};
        std::string keyringGroupSetting = {};
        std::string keyringTokenPrefix = "mkr_";
        // The main loop's timers by default: the sign-in flows wait for them.
        std::shared_ptr<Timeline> timeline = Timeline::system();
        marivone::PasskeyCeremony* ceremony = nullptr;
        std::string appName = {};  // the loopback pages' name; empty: "the app"
    };

    TestAccount(Defaults& defaults, NotificationCenter& center, Options options)
        : memory(std::make_unique<MemoryKeychainItems>()),
          items(options.items ? *options.items : *memory),
          http(HttpClient::Options{.extraCAFile = options.extraCA}),
          kit({gate, items, defaults, http, options.clock, center, schemes, options.hub, options.keyringGroupSetting,
               options.publisherKeyId, options.keyringTokenPrefix, options.timeline, options.ceremony, options.appName}),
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
        if (!MainQueue::runUntil([&] { return told; }, 30))
            throw std::runtime_error("the account kit did not announce the sign-out within 30 s");
    }

    marivone::MarivoneAccountGate gate;
    std::unique_ptr<MemoryKeychainItems> memory;
    KeychainItems& items;
    HttpClient http;
    SchemeTable schemes;
    marivone::MarivonePro kit;
    NotificationCenter& center;
};

}  // namespace orlen::test
