/*
 * Builds the objects a Remote pane works with and hands them over together through services(). The
 * constructor wires host, listener, automation, pairing and television offer over shared
 * preferences, while stubs and callbacks record what is asked of them. A test prepares state on
 * the rig, makes a pane from services(), then moves `clock`, answers stored callbacks or reads the
 * counters. The pane has to be gone before anything it refers to is replaced or destroyed.
 */
#pragma once
// The Remote pane's collaborators as its tests make them: a test copy of the
// remote host over a real control server and pairing store on loopback, the
// Apple TV remote's real listener over a fake HID tree with its real Bluetooth
// automation on a private bus without BlueZ, the real big-screen offer over
// the real preferences (no television attached), the real pointer control, and
// a clock of the test's own.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChannelKeys/BatteryGuardPolicy.hpp"
#include "ChannelKeys/BigScreenArrival.hpp"
#include "PermissionKit/GrantRoute.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/BluetoothControl.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "RemoteHost/PointerControl.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "Settings/RenderSample.hpp"
#include "SettingsWindow/RemoteSettingsCompact.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "Television/BigScreenOffer.hpp"
#include "support/HidFixture.hpp"
#include "support/PrivateBus.hpp"
#include "support/RemoteHooks.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

namespace orlen::test {

namespace fs = std::filesystem;

// Granted by default: with no `revoked` path set, nothing on disk can take the access away.
struct PaneHidAccess : HidAccess {
    // Once this file exists the access reads as gone (a stub pkexec makes it).
    fs::path revoked;
    // Looks at the disk on each call, so a change needs no notice. With `revoked` set to root /
    // "revoked" this stays true until a stub creates that file, and the next call gives false.
    bool granted() const override { return revoked.empty() || !fs::exists(revoked); }
    bool hwdbInstalled() const override { return true; }
};
struct PaneNoNav : SiriRemoteNavTarget {
    void performLocal(const std::string&) override {}
};
// Counts presentations without showing anything, so a test can tell that one press asked for
// access once.
struct PaneWizard : RemoteAccessWizard {
    int presented = 0;
    void configure(bool) override {}
    void present(bool) override { ++presented; }
};

// Television mode as the offer sees it when no television is attached.
struct IdleTelevision final : BigScreenHost, BigScreenCards {
    bool televisionActive() const override { return false; }
    std::optional<std::string> televisionName() const override { return std::nullopt; }
    std::optional<std::string> enterTelevision() override { return std::nullopt; }
    bool hasMainWindow() const override { return true; }
    void ensureWindow() override {}
    void restoreLidSetting() override {}
    bool openDisplaySettings() override { return false; }
    std::string frontClass() const override { return "orlen-player"; }
    void soundProbe() override {}
    // Drops the answer callback without calling it, so no card is ever accepted or declined
    // through this stub.
    int show(const BigScreenArrival::Screen&, const DisplayRoster::Entry*, std::function<void(Answer)>) override {
        return 0;
    }
    void close() override {}
    int count() const override { return 0; }
    std::vector<std::string> describe() const override { return {}; }
    bool actsOnFirstClick() const override { return true; }
};

struct RemotePaneRig {
    // The order matters: automationWith dereferences `input` and `control`, so both are made
    // before it. The members used here by reference are already built, since they have
    // initializers or default constructors.
    RemotePaneRig() {
        root = freshFolder("remote-pane");
        host = makeHost("host");
        input = std::make_unique<SiriRemoteInput>(SiriRemoteInput::Dependencies{
            preferences, timeline, access,
            [this](HidRemoteSource::Listener& l) {
                // Runs when the input asks for a source, and points both the source and its device
                // watch at the fake tree instead of the machine's own devices.
                return std::make_unique<HidRemoteSource>(tree.paths, HidDeviceWatch::folder(tree.paths), timeline, l);
            },
            nav, wizard, [](const std::string&) {}, [](std::function<void()> fn) { MainQueue::post(std::move(fn)); }});
        control = std::make_unique<BluetoothControl>(bus.address());
        automationWith("");
        television.evaluate = [this](const std::string& why) { evaluations.push_back(why); };
        television.previewCards = [this] { ++previews; };
        BigScreenOffer::Options options;
        options.screens = [] { return std::vector<DisplayRoster::Entry>{}; };
        options.drmRoot = root / "drm";
        options.reportFolder = root;
        options.log = [](const std::string&) {};
        // `idle` is passed twice because it plays both roles, the television host and the cards.
        offer = std::make_unique<BigScreenOffer>(preferences, idle, idle, notifications, timeline, options);
        television.savedTelevisions = [this] { return offer->savedTelevisions(); };
        television.forget = [this](const std::string& key) { offer->forget(key); };
        // Keeps the callback unanswered, so a test decides when the lid reading arrives, even
        // after the pane has closed.
        television.readLid = [this](std::function<void(bool)> done) { lidReads.push_back(std::move(done)); };
        television.openClamshellWizard = [this] { ++wizardOpens; };
    }
    // Dependents go first: `pairing` holds references to `automation` and `input`, so it is reset
    // before them. The main loop is drained while the remaining members still exist, for work
    // already queued, and the folder is removed last.
    ~RemotePaneRig() {
        offer.reset();
        pairing.reset();
        automation.reset();
        input.reset();
        host.reset();
        drainMainLoop();
        fs::remove_all(root);
    }
    // A Bluetooth automation finding its settings program on `path`.
    void automationWith(const std::string& path) {
        // The old pairing refers to the automation about to be replaced, so it goes first. An open
        // pane refers to both through services() and must be closed before this call.
        pairing.reset();
        BluetoothPaneAutomation::Options options;
        options.searchPath = path;
        automation = std::make_unique<BluetoothPaneAutomation>(*control, options);
        pairing = std::make_unique<SiriRemotePairing>(SiriRemotePairing::Dependencies{
            *input, *automation, access, timeline, [](const std::string&) {}, [] { return std::string("op"); }});
    }
    // Each name gets its own support and log folders under `root`, so two hosts with different
    // names keep their files apart. Preferences, notifications and live work are the rig's own and
    // are shared.
    std::unique_ptr<RemoteControl> makeHost(const std::string& name) {
        RemoteControl::Environment e;
        e.support = root / name;
        e.defaults = &preferences;
        e.testInstance = true;
        e.loopbackOnly = true;
        e.logFolder = root / (name + "-logs");
        e.pairingClock = std::make_shared<ReadsClock>(clock);
        e.clock = Clock::system();  // the phones sign on real time
        withoutPages(e.commands);
        return std::make_unique<RemoteControl>(std::move(e), notifications, liveWork);
    }
    // Hands out references to the current objects, so call it again after automationWith. Time is
    // passed as a function, which lets a pane already open see later changes of `clock`.
    RemoteSettingsCompact::Services services() {
        return RemoteSettingsCompact::Services{*host,      pointer,    *pairing, *input,          *automation,
                                               television, notifications, [this] { return clock; }, "en_US",
                                               sample,     remoteGrant};
    }
    std::filesystem::path root;
    // Seconds, moved only by assignment. For a 60-second code issued at t, setting this to t +
    // 59.5 leaves 0 whole seconds on the countdown, and t + 60 ends it.
    double clock = 1'800'000'000;
    // The pairing code's age on `clock`, which the tests set directly.
    struct ReadsClock final : Clock {
        explicit ReadsClock(const double& seconds) : seconds(seconds) {}
        double wall() const override { return seconds; }
        double monotonic() const override { return seconds; }
        // A reference to the rig's `clock`, not a copy: an assignment there shows at the next
        // reading, and this object must not be read after the rig is gone.
        const double& seconds;
    };
    Defaults preferences{"com.marivone.orlen.remote-pane-test", freshFolder("remote-pane-prefs"),
                         Defaults::Mode::Memory};
    FakeAppearance appearance;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    NotificationCenter notifications;
    OrlenLiveWork liveWork;
    std::unique_ptr<RemoteControl> host;
    // Built from `preferences`, so it has to stay declared after it.
    PointerControl pointer{preferences, PointerControl::system(Gdk::Display::get_default())};
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    std::shared_ptr<PaneHidAccess> access = std::make_shared<PaneHidAccess>();
    HidTree tree;
    PaneNoNav nav;
    PaneWizard wizard;
    // Started before the constructor body runs, which needs its address to make `control`.
    PrivateBus bus;
    std::unique_ptr<SiriRemoteInput> input;
    std::unique_ptr<BluetoothControl> control;
    std::unique_ptr<BluetoothPaneAutomation> automation;
    std::unique_ptr<SiriRemotePairing> pairing;
    RemoteSettingsCompact::Television television;
    std::vector<std::string> evaluations;
    int previews = 0, wizardOpens = 0;
    IdleTelevision idle;
    std::unique_ptr<BigScreenOffer> offer;
    // One entry for each reading asked for, oldest first; the size tells whether a notice started
    // another.
    std::vector<std::function<void(bool)>> lidReads;
    // Null unless a test sets it before opening the pane, and reset to null once that pane is
    // closed, because the sample belongs to the test.
    const RenderSample* sample = nullptr;
    qx::GrantRoute* remoteGrant = nullptr;
};

}  // namespace orlen::test
