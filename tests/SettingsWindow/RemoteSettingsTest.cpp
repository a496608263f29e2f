// The Remote pane on a display of the program's own, over a real control
// server and pairing store on loopback (a test copy of the host, so no relay
// of its own), the phone client of the conformance kit, the Apple TV remote's
// real listener over a fake HID tree with its real Bluetooth automation on a
// private bus without BlueZ, the real big-screen offer over the real
// preferences (no television attached), and a clock of the test's own:
// the pairing countdown and its code block, pairing a phone while the pane is
// open, the paired rows and Forget, the status row and its retry, the review
// samples, the Apple TV remote's rows, the activity lines, the battery levels
// and the big-screen rows with the lid reading.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtkmm/window.h>

#include "ControlNetwork/ControlClient.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "ControlNetwork/JSONPairingStore.hpp"
#include "Core/Hex.hpp"
#include "OrlenMarkKit/OrlenQRCode.hpp"
#include "PermissionKit/GrantRoute.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/BluetoothControl.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "RemoteHost/PointerControl.hpp"
#include "RemoteHost/PointerPermissionSection.hpp"
#include "ChannelKeys/BatteryGuardPolicy.hpp"
#include "ChannelKeys/BigScreenArrival.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "RemoteHost/RemoveAccessControl.hpp"
#include "Settings/RenderSample.hpp"
#include "Settings/RenderSampleSettings.hpp"
#include "Settings/SettingsValue.hpp"
#include "RemotePaneRig.hpp"
#include "SettingsFixture.hpp"
#include "SettingsWindow/RemoteSettingsCompact.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "Television/BigScreenOffer.hpp"
#include "Television/ClamshellControl.hpp"
#include "support/HidFixture.hpp"
#include "support/PointerMoves.hpp"
#include "support/PrivateBus.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RemoteHooks.hpp"
#include "support/TestEnv.hpp"
#include "support/ToolkitAnimations.hpp"
#include "support/GrantRouteFixtures.hpp"
#include "support/Waits.hpp"
#include "support/WidgetShot.hpp"
#include "support/WallNow.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Copy = RemoteSettingsCompact::Copy;
using test::clickNow;
using test::findButton;
using test::holdsLabel;

// Labels of the visible widgets under `root`, in order.
void paneTexts(Gtk::Widget& root, std::vector<std::string>& out) {
    if (!root.get_visible()) return;
    if (auto* label = dynamic_cast<Gtk::Label*>(&root)) out.emplace_back(label->get_text());
    if (auto* expander = dynamic_cast<Gtk::Expander*>(&root); expander && !expander->get_expanded()) {
        out.emplace_back(expander->get_label());
        return;
    }
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) paneTexts(*child, out);
}
std::vector<std::string> paneTexts(Gtk::Widget& root) {
    std::vector<std::string> out;
    paneTexts(root, out);
    return out;
}
bool paneShows(Gtk::Widget& root, const std::string& text) {
    for (const auto& t : paneTexts(root))
        if (t == text) return true;
    return false;
}
// A visible button reading `text`, or null.
Gtk::Button* paneButton(Gtk::Widget& root, const std::string& text) {
    if (!root.get_visible()) return nullptr;
    if (auto* b = dynamic_cast<Gtk::Button*>(&root); b && holdsLabel(*b, text)) return b;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = paneButton(*child, text)) return found;
    return nullptr;
}
// Whether `widget` and every parent up to `top` is visible.
bool paneOnScreen(Gtk::Widget& widget, Gtk::Widget& top) {
    for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
        if (!w->get_visible()) return false;
        if (w == &top) return true;
    }
    return true;
}


class RemotePane : public ::testing::Test, protected test::RemotePaneRig {
protected:
    void TearDown() override { close(); }
    // Shows a pane of the groups given (every group by default) and waits
    // for it to be on screen.
    RemoteSettingsCompact& open(std::optional<std::array<bool, 4>> groups = std::nullopt,
                                SettingsDensity density = SettingsDensity::rows) {
        close();
        SettingsContext context{appearance, preferences, popups, density};
        pane = groups ? Gtk::make_managed<RemoteSettingsCompact>(context, services(), (*groups)[0], (*groups)[1],
                                                                 (*groups)[2], (*groups)[3],
                                                                 RemoteSettingsCompact::More{})
                      : Gtk::make_managed<RemoteSettingsCompact>(context, services());
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(760, 900);
        window->set_child(*pane);
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return pane->get_mapped(); }, test::waitCeiling));
        test::drainMainLoop();
        return *pane;
    }
    void close() {
        if (!window) return;
        window->unset_child();
        window->destroy();
        window.reset();
        pane = nullptr;
        test::drainMainLoop();
    }
    // The pane after the clock moved to `at` and one tick ran.
    void tickAt(double at) {
        clock = at;
        pane->tick();
        test::drainMainLoop();
    }
    std::vector<std::string> pairedTexts() { return paneTexts(pane->pairedRows()); }

    std::unique_ptr<Gtk::Window> window;
    RemoteSettingsCompact* pane = nullptr;
};

TEST(RemotePaneCopy, CountdownDigitsAndCounts) {
    const PairingCode code{"042917", 1000, 60};
    struct Case {
        double age;
        bool live;
        std::string text;
    } cases[] = {
        {0.3, true, "Scan, or type the digits. 59 s left."},
        {58.5, true, "Scan, or type the digits. 1 s left."},
        {59.5, true, "Scan, or type the digits. 0 s left."},
        {60, false, ""},
        {75, false, ""},
        {-0.2, false, ""},  // issued after the last tick
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Copy::live(code, 1000 + c.age), c.live) << c.age;
        if (c.live) { EXPECT_EQ(Copy::countdown(code, 1000 + c.age), c.text) << c.age; }
    }
    EXPECT_EQ(Copy::spaced("042917"), "0 4 2 9 1 7");
    EXPECT_EQ(Copy::spaced(""), "");
    EXPECT_EQ(Copy::declined(1), "1 screen you declined");
    EXPECT_EQ(Copy::declined(2), "2 screens you declined");
    EXPECT_EQ(Copy::declined(3), "3 screens you declined");
    EXPECT_EQ(Copy::warnLabel(20), "Recommend plugging in at 20%");
    EXPECT_EQ(Copy::floorLabel(10), "Put the computer to sleep at 10%");
    const std::string help =
        Copy::pairingHelp({"0F1E2D3C-phone-a", "Phone A", "abcdef0123456789", 1'766'102'400}, "en_US");
    EXPECT_TRUE(help.starts_with("device 0F1E2D3C \u00b7 key hash abcdef01 \u00b7 paired ")) << help;
    EXPECT_NE(help.find("2025"), std::string::npos) << help;
    EXPECT_EQ(help.find(':'), std::string::npos) << "a date without a time: " << help;
}

// The whole pane draws its groups in order, the trackpad section between the
// first two, and nothing of a group it was not made with.
TEST_F(RemotePane, GroupsInOrder) {
    auto& p = open();
    const auto all = paneTexts(p);
    auto at = [&](const std::string& text) {
        return std::find(all.begin(), all.end(), text) - all.begin();
    };
    EXPECT_LT(at(Copy::phoneTitle), at(PointerPermissionSection::header));
    EXPECT_LT(at(PointerPermissionSection::header), at(Copy::siriTitle));
    EXPECT_LT(at(Copy::siriTitle), at(Copy::batteryTitle));
    EXPECT_LT(at(Copy::batteryTitle), at(Copy::bigScreenTitle));
    EXPECT_LT(at(Copy::bigScreenTitle), at(Copy::activityTitle));
    EXPECT_LT(at(Copy::activityTitle), std::ptrdiff_t(all.size()));

    auto& battery = open(std::array{false, false, true, false});
    EXPECT_TRUE(paneShows(battery, Copy::batteryTitle));
    for (const char* other : {Copy::phoneTitle, Copy::siriTitle, Copy::bigScreenTitle, Copy::activityTitle})
        EXPECT_FALSE(paneShows(battery, other)) << other;
}

// The code block counts down with the ticks, spaces the digits, carries the
// QR of the pairing link while the host listens and gives way to "Pair" as
// the code runs out; a code issued after the last tick waits for the next.
TEST_F(RemotePane, CountdownAndCodeBlock) {
    host->start(nullptr);
    ASSERT_TRUE(host->running()) << host->failure.get().value_or("");
    auto& p = open();
    const double issued = clock + 0.5;
    host->code = PairingCode{"042917", issued, 60};
    test::drainMainLoop();
    EXPECT_FALSE(p.codeBlock().get_visible()) << "issued after now";
    EXPECT_TRUE(p.pairRow().get_visible());

    struct Step {
        double age;
        std::optional<std::string> countdown;  // none: the "Pair" row
    } steps[] = {{0.3, "Scan, or type the digits. 59 s left."},
                 {58.5, "Scan, or type the digits. 1 s left."},
                 {59.5, "Scan, or type the digits. 0 s left."},
                 {60, std::nullopt}};
    for (const auto& s : steps) {
        tickAt(issued + s.age);
        EXPECT_EQ(p.codeBlock().get_visible(), s.countdown.has_value()) << s.age;
        EXPECT_EQ(p.pairRow().get_visible(), !s.countdown) << s.age;
        if (!s.countdown) continue;
        EXPECT_EQ(std::string(p.countdownLabel().get_text()), *s.countdown);
        EXPECT_EQ(p.digitsLabel().get_text(), "0 4 2 9 1 7");
        ASSERT_TRUE(p.qrFrame().get_visible());
        EXPECT_EQ(p.qrCode()->text(), host->pairLink()->url());
        EXPECT_TRUE(p.qrCode()->text().starts_with("orlen://pair?u=https://127.0.0.1:")) << p.qrCode()->text();
    }
}

// A host that has not bound a port gives no link: the digits, the countdown
// and "Done" stand alone, and "Done" ends pairing.
TEST_F(RemotePane, NoPortNoQR) {
    auto& p = open();
    host->code = PairingCode{"123456", clock, 60};
    tickAt(clock + 1);
    ASSERT_TRUE(p.codeBlock().get_visible());
    EXPECT_FALSE(p.qrFrame().get_visible());
    EXPECT_EQ(p.digitsLabel().get_text(), "1 2 3 4 5 6");
    EXPECT_TRUE(paneShows(p.codeBlock(), Copy::done));
    EXPECT_EQ(p.statusValue().value().get_text(), Copy::starting);
    EXPECT_FALSE(p.pairButton().get_sensitive());
    clickNow(*paneButton(p.codeBlock(), Copy::done));
    test::drainMainLoop();
    EXPECT_FALSE(host->code.get());
    EXPECT_TRUE(p.pairRow().get_visible());
}

// A phone that pairs while the pane is open is listed within a second by the
// pane's own tick, and the status row names this computer and its port.
TEST_F(RemotePane, APhonePairingIsListedWithinASecond) {
    // The host's pairing service mints codes on the wall clock.
    clock = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    host->start(nullptr);
    ASSERT_TRUE(host->running());
    auto& p = open(std::array{true, false, false, false});
    EXPECT_EQ(std::string(p.statusValue().value().get_text()), RemoteControl::macName() + ", port " + std::to_string(host->port.get()));
    EXPECT_TRUE(paneShows(p.pairedRows(), Copy::noneYet));
    ASSERT_TRUE(p.pairButton().get_sensitive());
    clickNow(p.pairButton());
    ASSERT_TRUE(host->code.get());
    clock = host->code.get()->issuedAt + 0.2;
    const auto link = host->pairLink();
    ASSERT_TRUE(link);
    ControlClient phone(link->controlURL(), "0F1E2D3C-phone", "Test phone", std::nullopt, link->fingerprint(), nullptr, test::wallNow());
    phone.pair(link->code());
    ASSERT_TRUE(phone.isPaired());
    EXPECT_TRUE(p.ticking());
    // No hand-made tick: the pane's timer finds the phone.
    ASSERT_TRUE(MainQueue::runUntil([&] { return paneShows(p.pairedRows(), "Test phone"); }, test::waitCeiling));
    // A test copy starts no relay: the phone reaches this computer at home only.
    EXPECT_FALSE(host->relayRunning.get());
    EXPECT_TRUE(paneShows(p.pairedRows(), Copy::homeOnly));
    EXPECT_FALSE(paneShows(p.pairedRows(), Copy::reaching)) << "nothing is being reached";
}

// Two stored phones, the second one relayed: each row says how it is
// reached and its help shows eight characters of the id and the key hash;
// forgetting both brings back "None yet".
TEST_F(RemotePane, PairedRowsAndForget) {
    const Bytes keyA = *Hex::decode("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes keyB = *Hex::decode("202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f");
    fs::create_directories(root / "host");
    {
        JSONPairingStore store(root / "host" / JSONPairingStore::fileName, true);
        store.save({"0F1E2D3C-phone-a", "Phone A", Pairing::keyHashOf(keyA), 1'766'102'400}, keyA);
        store.save({"9A8B7C6D-phone-b", "Phone B", Pairing::keyHashOf(keyB), 1'766'188'800}, keyB);
    }
    host->start(nullptr);
    ASSERT_TRUE(host->running());
    // As a host whose relay runs publishes it.
    host->relayRunning = true;
    host->relayConnected = std::set<std::string>{"9A8B7C6D-phone-b"};
    auto& p = open(std::array{true, false, false, false});
    EXPECT_EQ(pairedTexts(), (std::vector<std::string>{"Phone A", Copy::reaching, Copy::forget, "Phone B",
                                                        Copy::relayed, Copy::forget}));
    // The relay goes (no address): both rows say they are at home only.
    host->relayRunning = false;
    test::drainMainLoop();
    EXPECT_EQ(pairedTexts(), (std::vector<std::string>{"Phone A", Copy::homeOnly, Copy::forget, "Phone B",
                                                        Copy::homeOnly, Copy::forget}));
    host->relayRunning = true;
    test::drainMainLoop();
    auto* first = p.pairedRows().get_first_child();
    ASSERT_TRUE(first);
    const std::string help = first->get_tooltip_text();
    EXPECT_TRUE(help.starts_with("device 0F1E2D3C \u00b7 key hash " + Pairing::keyHashOf(keyA).substr(0, 8) +
                                 " \u00b7 paired "))
        << help;
    EXPECT_EQ(help.find("phone-a"), std::string::npos);

    clickNow(*paneButton(p.pairedRows(), Copy::forget));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !paneShows(p.pairedRows(), "Phone A"); }, test::waitCeiling));
    EXPECT_TRUE(paneShows(p.pairedRows(), "Phone B"));
    clickNow(*paneButton(p.pairedRows(), Copy::forget));
    ASSERT_TRUE(MainQueue::runUntil([&] { return paneShows(p.pairedRows(), Copy::noneYet); }, test::waitCeiling));
    EXPECT_TRUE(paneShows(p.pairedRows(), Copy::paired));
    // The store itself lost them: the next tick keeps the list empty.
    tickAt(clock + 1);
    EXPECT_TRUE(paneShows(p.pairedRows(), Copy::noneYet));
}

// A failure with a running server has no retry; one without a server does,
// and the retry starts the host.
TEST_F(RemotePane, FailureAndTryAgain) {
    auto& p = open(std::array{true, false, false, false});
    host->failure = std::string("The remote could not start: Address already in use");
    test::drainMainLoop();
    ASSERT_TRUE(paneOnScreen(p.statusFailure(), p));
    EXPECT_EQ(std::string(p.statusFailure().get_text()), "The remote could not start: Address already in use");
    EXPECT_FALSE(p.statusValue().get_visible());
    ASSERT_TRUE(p.tryAgainButton().get_visible());
    clickNow(p.tryAgainButton());
    test::drainMainLoop();
    ASSERT_TRUE(host->running());

    host->failure = std::string("The remote's identity was reset: pair again.");
    test::drainMainLoop();
    EXPECT_TRUE(paneOnScreen(p.statusFailure(), p));
    EXPECT_FALSE(p.tryAgainButton().get_visible());
}

// The review renders: with "orlen.verify.remoteFailure" true the sample
// failure with "Try again" and a disabled "Pair" button; without it the
// sample computer and an enabled button though no port is bound; in the
// loading phase neither sample applies.
TEST_F(RemotePane, ReviewSamples) {
    SettingsVerify verify;
    verify.settingsRender = verify.anyRender = true;
    Defaults suite("com.marivone.orlen.verify-settings.remote", root / "suite", Defaults::Mode::Memory);
    RenderSample render(verify, suite);
    sample = &render;
    struct Case {
        const char* name;
        std::optional<bool> flag;
        bool loading;
        std::optional<std::string> failure;
        std::string status;
        bool pairEnabled;
    } cases[] = {
        {"failure", true, false, std::string(Copy::sampleFailure), "", false},
        {"absent", std::nullopt, false, std::nullopt, "Sample computer, port 50000", true},
        {"false", false, false, std::nullopt, "Sample computer, port 50000", true},
        {"loading", true, true, std::nullopt, Copy::starting, false},
    };
    for (const auto& c : cases) {
        suite.remove(RenderSampleSettings::remoteFailure.key());
        if (c.flag) suite.set(RenderSampleSettings::remoteFailure.key(), *c.flag);
        render.setLoadingPhase(c.loading);
        auto& p = open(std::array{true, false, false, false});
        EXPECT_EQ(p.failureText(), c.failure) << c.name;
        EXPECT_EQ(paneOnScreen(p.statusFailure(), p), c.failure.has_value()) << c.name;
        if (c.failure) EXPECT_TRUE(p.tryAgainButton().get_visible()) << c.name;
        else EXPECT_EQ(std::string(p.statusValue().value().get_text()), c.status) << c.name;
        EXPECT_EQ(p.pairButton().get_sensitive(), c.pairEnabled) << c.name;
        EXPECT_EQ(p.listening(), c.pairEnabled) << c.name;
    }
    close();
    sample = nullptr;
}

// The Apple TV remote group: off, only the toggle, help, card, listener error
// and the hand-pairing link; on with access, the remotes joined and the last
// button only when there is one; without access, the access row whose
// waiting button is disabled beside a spinner. The Bluetooth button shows
// with the toggle on and a settings program on the path.
TEST_F(RemotePane, AppleTVRemoteGroup) {
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    for (const char* tool : {"gnome-control-center", "blueman-manager"}) {
        std::ofstream(bin / tool) << "#!/bin/sh\nexit 0\n";
        fs::permissions(bin / tool, fs::perms::owner_all);
    }
    automationWith(bin.string());
    auto& p = open(std::array{true, false, false, false});
    input->openError = std::string("The remote listener could not open (error 0x0000000d). Try again.");
    test::drainMainLoop();
    auto& group = p.siriGroup();
    (void)group;
    auto rowShown = [&](const std::string& text) {
        for (const auto& t : paneTexts(p))
            if (t == text) return true;
        return false;
    };
    EXPECT_FALSE(p.siriSwitch().get_active());
    EXPECT_TRUE(rowShown(Copy::siriToggle));
    EXPECT_TRUE(rowShown(Copy::siriHelp));
    EXPECT_TRUE(rowShown("The remote listener could not open (error 0x0000000d). Try again."));
    EXPECT_TRUE(rowShown(Copy::handHow));
    for (const char* hidden : {Copy::connected, Copy::lastButton, Copy::access, Copy::bluetooth})
        EXPECT_FALSE(rowShown(hidden)) << hidden;

    struct Case {
        const char* name;
        bool access, waiting;
        std::vector<std::string> remotes;
        std::string lastButton;
        std::optional<std::string> connected;
        bool lastRow, accessRow;
    } cases[] = {
        {"two remotes", true, false, {"B", "A"}, "", "A, B", false, false},
        {"a last button", true, false, {"A"}, "Play/Pause", "A", true, false},
        {"none yet", true, false, {}, "Select", std::string(Copy::noRemote), false, false},
        {"no access", false, false, {}, "", std::nullopt, false, true},
        {"waiting", false, true, {}, "", std::nullopt, false, true},
    };
    input->enabled = true;
    for (const auto& c : cases) {
        input->access = c.access;
        input->waiting = c.waiting;
        std::map<std::string, SiriRemoteInput::Remote> remotes;
        for (const auto& name : c.remotes) remotes[name] = SiriRemoteInput::Remote{{name, true, 0x4c, 0x266}, name, {}};
        input->remotes = remotes;
        input->lastButton = c.lastButton;
        test::drainMainLoop();
        EXPECT_TRUE(p.siriSwitch().get_active()) << c.name;
        EXPECT_EQ(rowShown(Copy::connected), c.connected.has_value()) << c.name;
        if (c.connected) {
            const auto all = paneTexts(p);
            auto it = std::find(all.begin(), all.end(), std::string(Copy::connected));
            ASSERT_NE(it, all.end());
            EXPECT_EQ(*(it + 1), *c.connected) << c.name;
        }
        EXPECT_EQ(rowShown(Copy::lastButton), c.lastRow) << c.name;
        EXPECT_EQ(rowShown(Copy::access), c.accessRow) << c.name;
        if (c.accessRow) {
            EXPECT_EQ(p.accessButton().get_label(), c.waiting ? Copy::waiting : Copy::setUpRemote) << c.name;
            EXPECT_EQ(p.accessButton().get_sensitive(), !c.waiting) << c.name;
            EXPECT_EQ(p.accessSpinner().get_visible(), c.waiting) << c.name;
        }
        EXPECT_TRUE(paneOnScreen(p.bluetoothButton(), p)) << c.name;
    }
    // Without a settings program the button is not offered. The open pane
    // uses the pairing the new automation replaces: it is closed first.
    close();
    automationWith("");
    auto& bare = open(std::array{true, false, false, false});
    EXPECT_FALSE(bare.bluetoothButton().get_visible());
}

// "Set up the Siri Remote…" asks the listener for access, which presents
// the permission wizard and waits.
TEST_F(RemotePane, AccessRequestPresentsTheWizard) {
    auto& p = open(std::array{true, false, false, false});
    input->enabled = true;
    input->access = false;
    test::drainMainLoop();
    ASSERT_TRUE(paneOnScreen(p.accessButton(), p));
    clickNow(p.accessButton());
    test::drainMainLoop();
    EXPECT_EQ(wizard.presented, 1);
    EXPECT_TRUE(input->waiting.get());
    EXPECT_FALSE(p.accessButton().get_sensitive());
    input->cancelAccessWait();
}

// A person's flip of a switch (a click, or a screen reader's toggle) slides
// the switch before it reads flipped, and the pane redraws once a second
// while it shows: a redraw within the slide lets the flip finish, for the
// Apple TV remote's switch (the listener's flag) and a key's (its
// preference) alike.
TEST_F(RemotePane, AFlipFinishesThroughARedrawWithinItsSlide) {
    test::ToolkitAnimations slides(true);
    auto& p = open();
    struct Case {
        const char* name;
        Gtk::Switch& control;
        std::function<bool()> stored;
    } cases[] = {
        {"the Apple TV remote", p.siriSwitch(), [&] { return input->enabled.get(); }},
        {"the battery guard", p.batterySwitch(),
         [&] { return ChannelKeysSettings::batteryGuard.read(preferences); }},
    };
    for (auto& c : cases) {
        const bool was = c.control.get_active();
        ASSERT_EQ(c.stored(), was) << c.name;
        gtk_widget_activate(GTK_WIDGET(c.control.gobj()));
        // The slide has begun, not ended.
        ASSERT_EQ(c.control.get_active(), was) << c.name;
        p.tick();
        EXPECT_TRUE(MainQueue::runUntil([&] { return c.control.get_active() != was && c.stored() != was; },
                                        test::waitCeiling))
            << c.name << ": the flip was taken back";
    }
    input->setEnabled(false);
}

// With access on, the access row offers "Remove access" in place of the
// set-up (and not at all without the grant's route); a press runs the remote
// family's remove verb once through the route, shows its sentence, and the
// row turns back to the set-up once the access reads as gone. Both looks are
// saved (build/tests/shots/remote-pane-access-*.png) to be looked at.
TEST_F(RemotePane, RemoveAccessRunsTheRemoveVerbAndTheRowFollowsTheReading) {
    input->enabled = true;
    input->refreshAccess();
    {
        auto& bare = open(std::array{true, false, false, false});
        EXPECT_EQ(bare.removeAccess(), nullptr);
        EXPECT_FALSE(paneShows(bare, Copy::access)) << "access on and nothing to offer: no row";
    }
    const test::HelperInstall install;
    access->revoked = root / "revoked";
    const test::StubPkexec pkexec("touch '" + access->revoked.string() + "'; exit 0");
    qx::GrantRoute route(qx::GrantRoute::Family::remote(), {pkexec.program, install.helper},
                         [this] { return access->granted(); }, {});
    remoteGrant = &route;
    // The pane goes before the route it follows, however the test ends.
    struct Closer {
        std::function<void()> done;
        ~Closer() { done(); }
    } closer{[this] {
        close();
        remoteGrant = nullptr;
    }};
    auto& p = open(std::array{true, false, false, false});
    ASSERT_NE(p.removeAccess(), nullptr);
    auto& remove = *p.removeAccess();
    EXPECT_TRUE(paneOnScreen(remove.button(), p));
    EXPECT_FALSE(paneOnScreen(p.accessButton(), p));
    EXPECT_FALSE(remove.sentenceLabel().get_visible());
    const auto shots = test::binaryDir() / "tests" / "shots";
    fs::create_directories(shots);
    // A loaded machine may not have laid the row out yet: the picture is
    // taken once the row can be drawn.
    EXPECT_TRUE(MainQueue::runUntil(
        [&] { return test::saveWidgetPng(*p.accessRow().get_parent(), shots / "remote-pane-access-on.png"); },
        test::waitCeiling));

    clickNow(remove.button());
    clickNow(remove.button());
    EXPECT_EQ(remove.sentenceLabel().get_text(), "Type your password in the prompt that just opened.");
    ASSERT_TRUE(MainQueue::runUntil([&] { return !route.running() && !input->access.get(); }, test::waitCeiling));
    test::drainMainLoop();
    EXPECT_EQ(pkexec.starts(), 1);
    EXPECT_EQ(pkexec.args(), "--disable-internal-agent\n" + install.helper.string() + "\nremote-access\nremove\n");
    EXPECT_TRUE(paneShows(p, Copy::access));
    EXPECT_TRUE(paneOnScreen(p.accessButton(), p));
    EXPECT_EQ(p.accessButton().get_label(), Copy::setUpRemote);
    EXPECT_FALSE(paneOnScreen(remove, p));
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
    EXPECT_TRUE(MainQueue::runUntil(
        [&] { return test::saveWidgetPng(*p.accessRow().get_parent(), shots / "remote-pane-access-removed.png"); },
        test::waitCeiling));
}

// The activity lines newest first, the last command, and the empty text; a
// pane of that group alone still republishes and reconciles every second.
TEST_F(RemotePane, ActivityAloneStillTicks) {
    auto& p = open(std::array{false, false, false, true});
    EXPECT_FALSE(p.recentExpander().get_expanded());
    EXPECT_EQ(paneTexts(p.recentLines()), std::vector<std::string>{Copy::recentEmpty});
    host->start(nullptr);
    ASSERT_TRUE(host->running());
    // The start's own lines arrive first; the list is then the test's.
    host->log().flush();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !host->activity().recent.get().empty(); }, test::waitCeiling));
    host->activity().recent = std::vector<std::string>{"9:41:07 PM  L1", "9:41:08 PM  L2", "9:41:09 PM  L3"};
    test::drainMainLoop();
    EXPECT_EQ(paneTexts(p.recentLines()),
              (std::vector<std::string>{"9:41:09 PM  L3", "9:41:08 PM  L2", "9:41:07 PM  L1"}));
    auto* line = dynamic_cast<Gtk::Label*>(p.recentLines().get_first_child());
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->get_selectable());
    EXPECT_TRUE(line->has_css_class("monospace"));
    EXPECT_FALSE(paneShows(p, Copy::lastCommand));

    int republished = 0;
    auto heard = host->paired.willSet.connect([&](const std::vector<Pairing>&) { ++republished; });
    ASSERT_TRUE(p.ticking());
    EXPECT_TRUE(MainQueue::runUntil([&] { return republished >= 2; }, test::waitCeiling));
    heard.disconnect();
    // Off screen the tick stops.
    window->set_visible(false);
    test::drainMainLoop();
    EXPECT_FALSE(p.ticking());
}

// Any change of either level holds both to their limits, writes back only
// what differs, and asks the battery guard to apply them.
TEST_F(RemotePane, BatteryLevelsRepair) {
    struct Case {
        int warn, floor;  // stored before the change
        int newWarn;      // the warning spin set to this
        int floorAfter;
        int floorWrites;
    } cases[] = {
        {15, 10, 10, 5, 1},   // 10/10 → 10/5
        {30, 25, 25, 20, 1},  // 25/25 → 25/20
        {45, 40, 50, 40, 0},  // 50/40 writes nothing
    };
    for (const auto& c : cases) {
        close();
        preferences.set(ChannelKeysSettings::batteryWarnAt.key(), std::int64_t(c.warn));
        preferences.set(ChannelKeysSettings::batterySleepAt.key(), std::int64_t(c.floor));
        auto& p = open(std::array{false, false, true, false});
        evaluations.clear();
        EXPECT_EQ(p.warnSpin().get_value_as_int(), c.warn);
        int floorWrites = 0, warnWrites = 0;
        auto floorToken =
            preferences.observe(ChannelKeysSettings::batterySleepAt.key(),
                                [&](const std::string&, const std::optional<Defaults::Value>&) { ++floorWrites; });
        auto warnToken =
            preferences.observe(ChannelKeysSettings::batteryWarnAt.key(),
                                [&](const std::string&, const std::optional<Defaults::Value>&) { ++warnWrites; });
        p.warnSpin().set_value(c.newWarn);
        test::drainMainLoop();
        EXPECT_EQ(preferences.integer(ChannelKeysSettings::batteryWarnAt.key()), c.newWarn) << c.warn;
        EXPECT_EQ(preferences.integer(ChannelKeysSettings::batterySleepAt.key()), c.floorAfter) << c.warn;
        EXPECT_EQ(warnWrites, 1) << c.warn;
        EXPECT_EQ(floorWrites, c.floorWrites) << c.warn;
        ASSERT_FALSE(evaluations.empty()) << c.warn;
        for (const auto& why : evaluations) EXPECT_EQ(why, "levels changed");
        EXPECT_EQ(p.floorSpin().get_value_as_int(), c.floorAfter);
        EXPECT_TRUE(paneShows(p, Copy::floorLabel(c.floorAfter)));
    }
    // Opening the pane repairs nothing.
    close();
    preferences.set(ChannelKeysSettings::batteryWarnAt.key(), std::int64_t(10));
    preferences.set(ChannelKeysSettings::batterySleepAt.key(), std::int64_t(10));
    evaluations.clear();
    open(std::array{false, false, true, false});
    EXPECT_TRUE(evaluations.empty());
    EXPECT_EQ(preferences.integer(ChannelKeysSettings::batterySleepAt.key()), 10);
}

// The guard's switch disables both spins, never the preview button.
TEST_F(RemotePane, BatteryOffDisablesTheSpinsOnly) {
    auto& p = open(std::array{false, false, true, false});
    EXPECT_TRUE(p.batterySwitch().get_active());
    EXPECT_TRUE(p.warnSpin().get_sensitive());
    p.batterySwitch().set_active(false);
    test::drainMainLoop();
    EXPECT_EQ(preferences.boolean(ChannelKeysSettings::batteryGuard.key()), false);
    EXPECT_FALSE(p.warnSpin().get_sensitive());
    EXPECT_FALSE(p.floorSpin().get_sensitive());
    ASSERT_TRUE(p.previewButton().get_sensitive());
    clickNow(p.previewButton());
    EXPECT_EQ(previews, 1);
}

// The big-screen group: the declined row by its count and "Ask Again", the
// saved televisions and "Forget", and the lid reading on appearance and on
// each notice, never back to "Checking…".
TEST_F(RemotePane, BigScreenRows) {
    for (const auto& [list, text] : std::vector<std::pair<nlohmann::json, std::string>>{
             {nlohmann::json::array({"k1"}), "1 screen you declined"},
             {nlohmann::json::array({"k1", "k2", "k1"}), "2 screens you declined"}}) {
        preferences.set("orlen.bigscreen.declined", list);
        auto& p = open(std::array{false, true, false, false});
        ASSERT_TRUE(p.declinedRow()->get_visible());
        EXPECT_TRUE(paneShows(p, text));
    }
    clickNow(pane->askAgainButton());
    test::drainMainLoop();
    EXPECT_FALSE(preferences.has("orlen.bigscreen.declined"));
    EXPECT_FALSE(pane->declinedRow()->get_visible());

    // Two saved televisions, the second stored without a name.
    preferences.set("orlen.bigscreen.always", nlohmann::json::array({"tv-b", "tv-a"}));
    preferences.set("orlen.bigscreen.savedNames", nlohmann::json{{"tv-a", "Den TV"}});
    lidReads.clear();
    auto& p = open(std::array{false, true, false, false});
    EXPECT_FALSE(p.declinedRow()->get_visible());
    EXPECT_EQ(paneTexts(p.savedRows()), (std::vector<std::string>{"Den TV", Copy::saved, Copy::forget,
                                                                      "A television", Copy::saved, Copy::forget}));
    clickNow(*paneButton(p.savedRows(), Copy::forget));
    test::drainMainLoop();
    EXPECT_EQ(preferences.value("orlen.bigscreen.always"), nlohmann::json::array({"tv-b"}));
    EXPECT_EQ(preferences.value("orlen.bigscreen.savedNames"), nlohmann::json::object());
    EXPECT_EQ(paneTexts(p.savedRows()), (std::vector<std::string>{"A television", Copy::saved, Copy::forget}));

    EXPECT_EQ(p.clamshellState().get_text(), Copy::checking);
    EXPECT_EQ(p.clamshellButton().get_label(), Copy::setUp);
    EXPECT_FALSE(p.clamshellButton().get_sensitive());
    ASSERT_EQ(lidReads.size(), 1u);
    lidReads[0](true);
    test::drainMainLoop();
    EXPECT_EQ(p.clamshellState().get_text(), Copy::on);
    EXPECT_EQ(p.clamshellButton().get_label(), Copy::manage);
    ASSERT_TRUE(p.clamshellButton().get_sensitive());
    clickNow(p.clamshellButton());
    EXPECT_EQ(wizardOpens, 1);
    // A notice starts another reading; until it answers the shown one stays.
    notifications.post(ClamshellControl::changed);
    ASSERT_TRUE(MainQueue::runUntil([&] { return lidReads.size() == 2; }, test::waitCeiling));
    EXPECT_EQ(p.clamshellState().get_text(), Copy::on);
    lidReads[1](false);
    test::drainMainLoop();
    EXPECT_EQ(p.clamshellState().get_text(), Copy::off);
    EXPECT_EQ(p.clamshellButton().get_label(), Copy::setUp);
    EXPECT_TRUE(p.clamshellButton().get_sensitive());
}

// A reading that answers after the pane is gone is dropped.
TEST_F(RemotePane, LateLidAnswerAfterThePaneIsGone) {
    open(std::array{false, true, false, false});
    ASSERT_EQ(lidReads.size(), 1u);
    auto late = lidReads[0];
    close();
    late(true);
    test::drainMainLoop();
}

// The Settings window's panes with the real Remote pane, over a pointer
// control whose access is granted; every other section gets a placeholder.
struct RemoteAmongPanes final : SettingsPanes {
    std::function<RemoteSettingsCompact::Services()> services;
    Gtk::Widget* make(const SettingsPanePlan& plan, const std::string& name, const SettingsContext& context,
                      MeshCoordinator&, const More& more) override {
        if (plan.pane == SettingsPanePlan::Pane::remote)
            return Gtk::make_managed<RemoteSettingsCompact>(context, services(), plan.showFirstScreen,
                                                            plan.showBigScreen, plan.showBattery,
                                                            plan.showActivityGroup, more);
        return Gtk::make_managed<SettingsPlaceholderPane>(context, name, more);
    }
};

// The Remote pane in the Settings window, over a pointer control that may
// move the pointer (and posts nowhere).
class RemotePaneWindow : public RemotePane {
protected:
    struct GrantedPointer {
        std::filesystem::path dir = test::freshFolder("remote-pane-pointer");
        Defaults defaults{"com.marivone.orlen.remote-pane-pointer", dir, Defaults::Mode::Memory};
        std::unique_ptr<PointerControl> control = std::make_unique<PointerControl>(
            defaults, PointerControl::Environment{[] { return PointerControl::Access{true, false, false}; },
                                                  [] { return PointerControl::Screens{{{0, 0, 1280, 800}}, 1}; },
                                                  [](auto&, auto&) { return std::unique_ptr<PointerSink>(); }});
        ~GrantedPointer() { std::filesystem::remove_all(dir); }
    };
    void TearDown() override {
        close();
        RemotePane::TearDown();
    }
    GrantedPointer row;
};

PointerPermissionSection* pointerSectionIn(Gtk::Widget& root) {
    if (auto* section = dynamic_cast<PointerPermissionSection*>(&root)) return section;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = pointerSectionIn(*child)) return found;
    return nullptr;
}

// Settings > Remote, another pane, Remote again, then the "Pointer speed"
// slider moved by value and by a wheel turn over it, three times over: each
// change reaches the pointer control and the current pane's slider and label,
// and the panes gone leave nothing listening to the control.
TEST_F(RemotePaneWindow, RemoteAgainThenTheSpeedSlider) {
    RemoteAmongPanes panes;
    panes.services = [this] {
        auto s = services();
        return RemoteSettingsCompact::Services{s.remote,        *row.control, s.siriPairing, s.siri,
                                               s.bluetooth,     s.television, s.notifications, s.now,
                                               s.locale,        s.sample,     s.remoteGrant};
    };
    SettingsSampleMesh mesh{preferences, {}};
    SettingsSearchKey searchKey;
    SettingsRequest requests{[] {}};
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(1040, 900);
    auto* view = Gtk::make_managed<SettingsView>(
        SettingsView::Parts{{SettingsContext{appearance, preferences, popups}, panes, searchKey, requests, mesh.mesh()},
                            [] { return static_cast<UsageCounting*>(nullptr); },
                            [](const std::string&) {},
                            timeline},
        SettingsVerify{});
    window->set_child(*view);
    window->present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return view->get_mapped() && view->get_width() > 0; }, test::waitCeiling));

    auto& shell = view->shell();
    const std::size_t listenersOfOne = [&] {
        shell.select("remote");
        test::drainMainLoop();
        return row.control->speedChanged.size();
    }();
    ASSERT_GT(listenersOfOne, 0u);
    double speed = row.control->speed();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        shell.select("navigation");
        test::drainMainLoop();
        EXPECT_EQ(pointerSectionIn(shell), nullptr);
        shell.select("remote");
        ASSERT_TRUE(MainQueue::runUntil(
            [&] {
                auto* s = pointerSectionIn(shell);
                return s && s->slider().get_mapped() && s->slider().get_width() > 0;
            },
            test::waitCeiling));
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
        EXPECT_EQ(row.control->speedChanged.size(), listenersOfOne) << "a pane gone still listens";
        auto& section = *pointerSectionIn(shell);

        // By value: three steps from where the control stands.
        speed = PointerPermissionSection::stepped(speed + (speed < PointerMotion::maxSpeed ? 0.3 : -0.3));
        section.slider().set_value(speed);
        test::drainMainLoop();
        EXPECT_DOUBLE_EQ(row.control->speed(), speed);
        EXPECT_DOUBLE_EQ(section.slider().get_value(), speed);
        EXPECT_EQ(std::string(section.speedLabel().get_text()), PointerPermissionSection::speedText(speed));

        // By the wheel over the slider, towards the end with room left.
        const bool up = speed < PointerMotion::maxSpeed - 0.5;
        test::pointTo(*window, section.slider(), up ? "click 4" : "click 5");
        ASSERT_TRUE(MainQueue::runUntil([&] { return std::abs(row.control->speed() - speed) > 1e-9; },
                                        test::waitCeiling))
            << "the wheel did not move the slider";
        speed = row.control->speed();
        EXPECT_EQ(speed, PointerPermissionSection::stepped(speed));
        EXPECT_DOUBLE_EQ(section.slider().get_value(), speed);
        EXPECT_EQ(std::string(section.speedLabel().get_text()), PointerPermissionSection::speedText(speed));

        // Set from elsewhere (the phone's own setting), the current pane follows.
        const double fromPhone = PointerPermissionSection::stepped(speed == 1.0 ? 1.5 : 1.0);
        row.control->setSpeed(fromPhone);
        test::drainMainLoop();
        EXPECT_DOUBLE_EQ(section.slider().get_value(), fromPhone);
        EXPECT_EQ(std::string(section.speedLabel().get_text()), PointerPermissionSection::speedText(fromPhone));
        speed = fromPhone;
    }
    // Leaving the Remote pane leaves nothing listening to the control.
    shell.select("navigation");
    test::drainMainLoop();
    EXPECT_EQ(row.control->speedChanged.size(), 0u);
}

}  // namespace
}  // namespace orlen
