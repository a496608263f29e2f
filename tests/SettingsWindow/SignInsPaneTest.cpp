// The Sign-ins pane on a display of the program's own, over an account kit
// signed in against a loopback account service, the session's gnome-keyring
// (seen through a counter of its calls) and preferences in a real domain
// file: the records' texts, the rows signed in and out, the buttons reaching
// their flows and the records read again after them, the lock and the code
// row following the keyring item, no keyring call for redraws, the stream
// logins shown only when the product says so, and the review renders'
// samples.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <gtkmm/window.h>

#include "MenuKit/AccountMenu.hpp"
#include "ChannelSignIns/ChannelSignInsSettings.hpp"
#include "MenuKit/AccountServices.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/KeychainItems.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/HowLink.hpp"
#include "Settings/RenderSample.hpp"
#include "Settings/SettingsValue.hpp"
#include "SettingsWindow/SettingsControlRow.hpp"
#include "SettingsWindow/SettingsDates.hpp"
#include "SettingsWindow/SignInsSettingsCompact.hpp"
#include "SignInData/SignInCodeStore.hpp"
#include "SettingsFixture.hpp"
#include "support/FakeAccountService.hpp"
#include "support/Keyring.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen::signins_pane {
namespace {

using Copy = SignInsSettingsCompact::Copy;
constexpr const char* kAna = "ana@example.com";
constexpr const char* lockKey = "orlen.signins.lockWithCode";
constexpr const char* pushKey = "orlen.signins.lastPush";
constexpr const char* pullKey = "orlen.signins.lastPull";

using test::press;

// The session's keyring, every call counted (the pane asks from its worker).
struct CountingItems final : KeychainItems {
    SecretKeychainItems real;
    std::atomic<int> calls{0};
    // While held, a read waits before it asks, as a slow keyring would.
    std::atomic<bool> held{false}, reading{false}, answered{false};
    Found copyMatching(const KeychainQuery& query) override {
        ++calls;
        reading = true;
        while (held) std::this_thread::yield();
        Found found = real.copyMatching(query);
        answered = true;
        return found;
    }
    int add(const KeychainQuery& item, const std::string& data) override {
        ++calls;
        return real.add(item, data);
    }
    int update(const KeychainQuery& query, const std::string& data) override {
        ++calls;
        return real.update(query, data);
    }
    int remove(const KeychainQuery& query) override {
        ++calls;
        return real.remove(query);
    }
};

// The account row's reading of the kit's session, and its sign-in counted.
struct Account final : AccountServices, AccountReading {
    AccountSession& session;
    int signIns = 0;
    explicit Account(AccountSession& session) : session(session) {}
    const AccountReading* account() const override { return this; }
    void signIn() override { ++signIns; }
    void checkForUpdates() override {}
    std::optional<std::string> token() const override { return session.token(); }
    std::string email() const override { return session.email(); }
};

// The flows, counted; a send and a bring write their record at once here.
struct Flows final : SignInsSettingsCompact::Flows {
    Defaults& preferences;
    std::vector<std::string> called;
    explicit Flows(Defaults& preferences) : preferences(preferences) {}
    void pushFlow() override {
        called.emplace_back("push");
        preferences.set(pushKey, "2026-03-01T10:00:00Z|3");
    }
    void pullFlow() override {
        called.emplace_back("pull");
        preferences.set(pullKey, "2026-03-02T10:00:00Z|1");
    }
    void exportFlow() override { called.emplace_back("export"); }
    void importFlow() override { called.emplace_back("import"); }
    // A code kept at last, as the flow records it.
    void generateCode() override {
        called.emplace_back("generate");
        preferences.remove(ChannelSignInsSettings::codeRefused.key());
    }
};

class SignInsPane : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string reason = test::keyringUnusable(); !reason.empty()) GTEST_SKIP() << reason;
        items = std::make_unique<CountingItems>();
        clearCode();
    }
    void TearDown() override {
        if (window) {
            window->unset_child();
            window->destroy();
        }
        test::drainMainLoop();
        if (items) clearCode();
    }
    void clearCode() {
        SignInCodeStore store(items->real);
        store.deleteLocalTwin(store.find(false).value_or(SignInCodeStore::Code{}).code);
    }

    test::FakeAccountService service;
    NotificationCenter center;
    Defaults preferences{"com.marivone.orlen.signins-pane-test", test::freshFolder("signins-pane"),
                         Defaults::Mode::File};
    test::TestAccount signedIn{preferences, center, {service.origin()}};
    AccountSession session{signedIn.kit};
    Account account{session};
    Flows flows{preferences};
    std::unique_ptr<CountingItems> items;
    FakeAppearance appearance;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    Defaults suite{"com.marivone.orlen.signins-pane-suite", test::freshFolder("signins-suite"), Defaults::Mode::Memory};
    SettingsVerify verify;
    std::unique_ptr<RenderSample> sample;
    int streamMade = 0;
    std::unique_ptr<Gtk::Window> window;

    SignInsSettingsCompact& open() {
        if (!sample) sample = std::make_unique<RenderSample>(verify, suite);
        auto* pane = Gtk::make_managed<SignInsSettingsCompact>(
            SettingsContext{appearance, preferences, popups},
            SignInsSettingsCompact::Services{account, flows, *items, *sample, "en_US",
                                             [this](const SettingsContext& context) -> Gtk::Widget* {
                                                 ++streamMade;
                                                 return Gtk::make_managed<HelpLine>(context, "stream rows");
                                             }});
        window = std::make_unique<Gtk::Window>();
        window->set_child(*pane);
        window->set_default_size(720, 900);
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return pane->get_mapped() && pane->get_width() > 0; }, test::waitCeiling));
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
        return *pane;
    }
    void reshow(SignInsSettingsCompact& pane) {
        window->hide();
        EXPECT_TRUE(MainQueue::runUntil([&] { return !pane.get_mapped(); }, test::waitCeiling));
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return pane.get_mapped(); }, test::waitCeiling));
    }
    static std::string shown(SettingsValue& row) { return row.value().get_text(); }
};

TEST_F(SignInsPane, RecordsReadWholeOrShowNever) {
    auto& pane = open();
    EXPECT_EQ(shown(pane.lastSentRow()), Copy::never);
    EXPECT_EQ(shown(pane.lastBroughtRow()), Copy::never);
    struct Case {
        const char* record;
        const char* ending;  // none: "Never"
    } cases[] = {
        {"x|1", nullptr},
        {"2026-01-01T00:00:00Z|", nullptr},
        {"|4", nullptr},
        {"2026-01-01T00:00:00Z", nullptr},
        {"2026-01-01T00:00:00Z|1.5", nullptr},
        {"2026-01-01T00:00:00Z|two", nullptr},
        {"2026-01-01T00:00:00Z|0", " \u00b7 0 channels"},
        {"2026-01-01T00:00:00Z|1", " \u00b7 1 channel"},
        {"2026-01-01T00:00:00Z|2", " \u00b7 2 channels"},
    };
    const std::string date = SettingsDates::mediumShort(1767225600, "en_US");
    ASSERT_NE(date.find("2026"), std::string::npos) << date;
    for (const auto& c : cases) {
        preferences.set(pushKey, c.record);
        preferences.set(pullKey, c.record);
        pane.refresh();
        const std::string expected = c.ending ? date + c.ending : Copy::never;
        EXPECT_EQ(shown(pane.lastSentRow()), expected) << c.record;
        EXPECT_EQ(shown(pane.lastBroughtRow()), expected) << c.record;
    }
    // A record that is no text at all.
    preferences.set(pushKey, 7);
    pane.refresh();
    EXPECT_EQ(shown(pane.lastSentRow()), Copy::never);
}

TEST_F(SignInsPane, SignedOutShowsTheAccountRowAndSignedInTheSendAndBring) {
    auto& pane = open();
    EXPECT_FALSE(pane.signedIn());
    EXPECT_FALSE(pane.signedInRow().get_visible());
    EXPECT_FALSE(pane.signInsRow().get_visible());
    EXPECT_TRUE(pane.accountRow().get_visible());
    EXPECT_TRUE(pane.lastSentRow().get_visible());
    EXPECT_TRUE(pane.lastBroughtRow().get_visible());
    EXPECT_TRUE(pane.howLink().get_visible());
    EXPECT_FALSE(pane.howLink().isOpen());

    // The sign-in re-reads the records at once; the rows follow the account
    // the next time the pane comes on screen.
    preferences.set(pushKey, "2026-01-01T00:00:00Z|2");
    press(pane.signInButton());
    EXPECT_EQ(account.signIns, 1);
    EXPECT_NE(shown(pane.lastSentRow()), Copy::never);
    service.addAccount(kAna, "sync-ana");
    signedIn.signIn("token", kAna, "sync-ana");
    reshow(pane);
    EXPECT_TRUE(pane.signedIn());
    EXPECT_TRUE(pane.signedInRow().get_visible());
    EXPECT_EQ(shown(pane.signedInRow()), kAna);
    EXPECT_TRUE(pane.signInsRow().get_visible());
    EXPECT_FALSE(pane.accountRow().get_visible());
}

TEST_F(SignInsPane, ButtonsCallTheirFlowsAndTheRecordsAreReadAgain) {
    service.addAccount(kAna, "sync-ana");
    signedIn.signIn("token", kAna, "sync-ana");
    auto& pane = open();
    press(pane.sendButton());
    EXPECT_EQ(flows.called, std::vector<std::string>{"push"});
    EXPECT_NE(shown(pane.lastSentRow()).find(" \u00b7 3 channels"), std::string::npos);
    press(pane.bringButton());
    EXPECT_NE(shown(pane.lastBroughtRow()).find(" \u00b7 1 channel"), std::string::npos);
    press(pane.saveButton());
    press(pane.loadButton());
    EXPECT_EQ(flows.called, (std::vector<std::string>{"push", "pull", "export", "import"}));
    EXPECT_EQ(account.signIns, 0);
    // No button wrote the lock.
    EXPECT_FALSE(preferences.has(lockKey));
}

TEST_F(SignInsPane, TheCodeRowFollowsTheKeyringWhileTheLockIsOn) {
    auto& pane = open();
    EXPECT_FALSE(pane.codeRow().get_visible());
    EXPECT_EQ(pane.codeLookups(), 0);
    EXPECT_EQ(std::string(pane.codeRow().get_tooltip_text()), Copy::codeAsked);

    pane.lockSwitch().set_active(true);
    EXPECT_EQ(preferences.boolean(lockKey), true);
    EXPECT_TRUE(pane.codeRow().get_visible());
    ASSERT_TRUE(MainQueue::runUntil([&] { return pane.codeStored().has_value(); }, test::waitCeiling));
    EXPECT_EQ(shown(pane.codeRow()), Copy::notSaved);

    // A code stored meanwhile shows the next time the lock is turned on.
    SignInCodeStore(items->real).storePassphrase("ABCDE-FGHJK", false);
    pane.lockSwitch().set_active(false);
    EXPECT_EQ(preferences.boolean(lockKey), false);
    EXPECT_FALSE(pane.codeRow().get_visible());
    pane.lockSwitch().set_active(true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return shown(pane.codeRow()) == Copy::saved; }, test::waitCeiling));

    // Coming on screen asks again: the code removed reads "Not saved yet".
    clearCode();
    reshow(pane);
    ASSERT_TRUE(MainQueue::runUntil([&] { return shown(pane.codeRow()) == Copy::notSaved; }, test::waitCeiling));

    // The key written elsewhere moves the switch.
    preferences.set(lockKey, false);
    EXPECT_FALSE(pane.lockSwitch().get_active());
    EXPECT_FALSE(pane.codeRow().get_visible());
}

// The keyring's refusal of a code, recorded by the send, is one sentence
// under the code row while the lock is on, with the button that makes a new
// code; both go once a code is kept.
TEST_F(SignInsPane, ACodeTheKeyringRefusedIsSaidWithTheWayOut) {
    preferences.set(lockKey, true);
    auto& pane = open();
    EXPECT_FALSE(pane.refusedLine().get_visible());
    EXPECT_FALSE(pane.generateButton().is_drawable());

    preferences.set(ChannelSignInsSettings::codeRefused.key(), true);
    EXPECT_TRUE(pane.refusedLine().is_drawable());
    EXPECT_TRUE(pane.generateButton().is_drawable());
    EXPECT_EQ(std::string(pane.refusedLine().get_text()),
              "The keyring refused to keep the sign-in code, so nothing was sent and your other computers keep "
              "working with the code they have: unlock the keyring, or choose \"Generate a code\" again.");
    EXPECT_EQ(std::string(pane.generateButton().get_label()), "Generate a code");
    // Only while the lock is on.
    pane.lockSwitch().set_active(false);
    EXPECT_FALSE(pane.refusedLine().get_visible());
    pane.lockSwitch().set_active(true);
    EXPECT_TRUE(pane.refusedLine().get_visible());

    press(pane.generateButton());
    EXPECT_EQ(flows.called, std::vector<std::string>{"generate"});
    EXPECT_FALSE(pane.refusedLine().get_visible());
    EXPECT_FALSE(pane.generateButton().is_drawable());
}

// The keyring belongs to the pane's owner, who may let it go as soon as the
// pane is gone: a question still with the keyring is answered before the pane
// is. (The suite once crashed here, the keyring's items freed under a read.)
TEST_F(SignInsPane, ClosingWhileTheKeyringAnswersWaitsForTheAnswer) {
    preferences.set(lockKey, true);
    items->held = true;
    auto& pane = open();
    // Told as the pane's object is let go, before the pane itself goes.
    std::atomic<bool> going{false};
    g_object_weak_ref(
        G_OBJECT(pane.gobj()), [](gpointer flag, GObject*) { static_cast<std::atomic<bool>*>(flag)->store(true); },
        &going);
    ASSERT_TRUE(test::waitFor([&] { return items->reading.load(); }));
    std::thread release([&] {
        while (!going) std::this_thread::yield();
        items->held = false;
    });
    window->unset_child();
    window->destroy();
    window.reset();
    ASSERT_TRUE(MainQueue::runUntil([&] { return going.load(); }, test::waitCeiling));
    EXPECT_TRUE(items->answered) << "the pane went while its read was still with the keyring";
    release.join();
}

TEST_F(SignInsPane, RedrawsNeverAskTheKeyring) {
    preferences.set(lockKey, true);
    auto& pane = open();
    ASSERT_TRUE(MainQueue::runUntil([&] { return pane.codeStored().has_value(); }, test::waitCeiling));
    const int lookups = pane.codeLookups();
    const int calls = items->calls.load();
    for (int i = 0; i < 50; ++i) {
        pane.queue_draw();
        pane.codeRow().queue_draw();
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 1));
    }
    test::drainMainLoop();
    EXPECT_EQ(pane.codeLookups(), lookups);
    EXPECT_EQ(items->calls.load(), calls);
}

TEST_F(SignInsPane, StreamLoginsShowOnlyWhileTheProductSaysSo) {
    auto& pane = open();
    EXPECT_FALSE(pane.showsStreamLogins());
    EXPECT_EQ(streamMade, 0);
    preferences.set(ChannelSignInsSettings::streamLoginsVisible.key(), true);
    EXPECT_TRUE(pane.showsStreamLogins());
    preferences.set(ChannelSignInsSettings::streamLoginsVisible.key(), false);
    EXPECT_FALSE(pane.showsStreamLogins());
    preferences.set(ChannelSignInsSettings::streamLoginsVisible.key(), true);
    EXPECT_TRUE(pane.showsStreamLogins());
    EXPECT_EQ(streamMade, 1);
}

TEST_F(SignInsPane, ReviewRendersShowTheSamplesAndAskNoKeyring) {
    struct Case {
        bool settingsRender;
        bool accountSignedIn;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        verify = {};
        verify.anyRender = true;
        verify.settingsRender = c.settingsRender;
        verify.accountSignedIn = c.accountSignedIn;
        sample = std::make_unique<RenderSample>(verify, suite);
        preferences.set(lockKey, true);
        const int calls = items->calls.load();
        auto& pane = open();
        EXPECT_EQ(pane.lastPush(), (std::pair<double, int>{1792503000, 12}));
        EXPECT_EQ(pane.lastPull(), (std::pair<double, int>{1792584900, 12}));
        EXPECT_EQ(shown(pane.codeRow()), Copy::saved);
        EXPECT_EQ(pane.signedIn(), c.accountSignedIn);
        EXPECT_EQ(pane.signInsRow().get_visible(), c.accountSignedIn);
        if (c.accountSignedIn) {
            EXPECT_EQ(shown(pane.signedInRow()), c.settingsRender ? AccountRowReader::sampleEmail : "");
        }
        test::drainMainLoop();
        EXPECT_EQ(items->calls.load(), calls);
        window->unset_child();
        window->destroy();
        window.reset();
    }
}

}  // namespace
}  // namespace orlen::signins_pane
