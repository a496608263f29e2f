// The Usage and diagnostics pane on a display of the program's own: the
// values beside its rows, the pane without a hub over counts and codes files
// planted in a support folder of the test's own, and with a real diagnostics
// hub sending through the real uploader to a loopback listener: the sending
// state, the support code and its copy on the clipboard, a refusal, the reset,
// and the switch of automatic reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gdkmm/clipboard.h>

#include "../OrlenDiagnostics/RecordingListener.hpp"
#include "OrlenDiagnostics/DiagnosticsHub.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "SettingsFixture.hpp"
#include "SettingsWindow/KeyboardSettingsCompact.hpp"
#include "SettingsWindow/NavigationSettingsCompact.hpp"
#include "SettingsWindow/SettingsWindowPanes.hpp"
#include "Shortcuts/KeyRouter.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/KeySteps.hpp"
#include "SettingsWindow/UsageDiagnosticsSettings.hpp"
#include "Support/AppPaths.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Copy = UsageDiagnosticsSettings::Copy;

constexpr double t0 = 1'700'000'000.0;
constexpr const char* autoReportKey = "orlen.diagnostics.autoReport";

std::string reply(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string shown(const Gtk::Label& label) { return label.get_text(); }

// Activates the button as a key press would and waits for its click (the
// toolkit clicks once the press has shown).
void press(Gtk::Button& button) {
    bool clicked = false;
    auto heard = button.signal_clicked().connect([&] { clicked = true; });
    button.activate();
    EXPECT_TRUE(MainQueue::runUntil([&] { return clicked; }, test::waitCeiling));
    heard.disconnect();
}

UsageCounters::State counts(double since, std::map<std::string, CounterSnapshot> events) {
    UsageCounters::State state;
    state.since = since;
    state.events = std::move(events);
    return state;
}

TEST(UsageDiagnosticsValues, CountsAndTheMostCommonDuration) {
    using Durations = std::vector<std::int64_t>;
    struct Case {
        const char* name;
        std::map<std::string, CounterSnapshot> events;
        UsageEvent event;
        std::string shown;
    } cases[] = {
        {"a missing event", {{"app-launch", {3, {}}}}, UsageEvent::channelOpen, "0"},
        {"an untimed event", {{"app-launch", {3, {}}}}, UsageEvent::appLaunch, "3"},
        {"a timed event with no durations", {{"channel-open", {4, {}}}}, UsageEvent::channelOpen, "4"},
        {"every duration zero", {{"library-play", {4, Durations{0, 0, 0, 0, 0}}}}, UsageEvent::libraryPlay, "4"},
        {"one bucket ahead", {{"channel-open", {12, Durations{2, 7, 3, 0, 0}}}}, UsageEvent::channelOpen,
         "12 \u00b7 Most often under 1 minute"},
        {"a tie names the shorter", {{"channel-open", {9, Durations{0, 0, 4, 4, 1}}}}, UsageEvent::channelOpen,
         "9 \u00b7 Most often under 10 minutes"},
        {"the last bucket", {{"library-play", {2, Durations{0, 0, 0, 0, 2}}}}, UsageEvent::libraryPlay,
         "2 \u00b7 Most often 1 hour or longer"},
        {"durations on an untimed event are not shown", {{"app-launch", {5, Durations{0, 5, 0, 0, 0}}}},
         UsageEvent::appLaunch, "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageDiagnosticsSettings::value(counts(t0, c.events), c.event), c.shown) << c.name;

    // Every event has its own row title, in the events' order.
    std::set<std::string> titles;
    for (UsageEvent event : UsageEvent::allCases()) titles.insert(Copy::row(event));
    EXPECT_EQ(titles.size(), UsageEvent::allCases().size());
    EXPECT_EQ(Copy::row(UsageEvent::signInsBrought), "Times sign-ins were brought to this computer");

    struct Line {
        SendOutcome outcome;
        std::optional<std::string> line;
    } lines[] = {
        {SendOutcome::delivered("ABCD2345"), std::nullopt},
        {SendOutcome::refused(400), "The feedback service did not accept the report. Try again later."},
        {SendOutcome::malformedReply(), "The feedback service did not accept the report. Try again later."},
        {SendOutcome::dropped(), "The feedback service did not accept the report. Try again later."},
        {SendOutcome::savedForRetry(), "Report saved. Orlen Player will try again shortly."},
        {SendOutcome::blocked(), "Report held back because the check found possible personal information."},
        {SendOutcome::unavailable(), std::nullopt},
        {SendOutcome::withheld(), std::nullopt},
    };
    for (const auto& l : lines) EXPECT_EQ(Copy::outcomeLine(l.outcome), l.line) << int(l.outcome.kind);
}

// The hub's usage counts and one more (the hub's own count of a send, made
// on its queue) can be counted while a test waits.
struct CountingHub final : UsageDiagnosticsHub {
    explicit CountingHub(DiagnosticsHub& hub) : engine(hub) {}
    bool started() const override { return engine.started(); }
    UsageCounters::State counts() const override { return engine.counts(); }
    void resetCounts() override { engine.resetCounts(); }
    CodeStore::State codes() const override { return engine.codes(); }
    void sendNow(Completion completion) override { engine.sendNow(std::move(completion)); }
    void automaticReportsTurnedOff() override {
        ++turnedOff;
        engine.automaticReportsTurnedOff();
    }
    EngineUsageDiagnosticsHub engine;
    int turnedOff = 0;
};

struct UsagePane : ::testing::Test {
    const fs::path folder = test::freshFolder("usage-pane");
    const AppPaths paths{folder / "support", folder / "data", folder / "state"};
    const fs::path diagnostics = folder / "support" / "diagnostics";
    FakeAppearance appearance;
    Defaults preferences{"com.marivone.orlen.usage-pane-test", folder / "preferences", Defaults::Mode::Memory};
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    ManualClock clock{t0};
    std::unique_ptr<DiagnosticsHub> hub;
    std::unique_ptr<Gtk::Window> window = std::make_unique<Gtk::Window>();
    UsageDiagnosticsSettings* pane = nullptr;

    void TearDown() override {
        window->unset_child();
        window->destroy();
        window.reset();
        EXPECT_TRUE(test::drainMainLoop());
        if (hub) hub->transport().invalidate(true);
        hub.reset();
    }

    // A started hub on the support folder, posting to `port` on this machine.
    DiagnosticsHub& startHub(int port) {
        DiagnosticsHub::Config c;
        c.supportDir = paths.support();
        c.identity = {"2.3.1", "412", "6.1.0", "Test,1"};
        c.endpoint = DiagEndpoint::loopback(static_cast<std::uint16_t>(port), "/diagnostics");
        c.sessionIdentifier = DiagnosticsHub::appSessionIdentifier;
        c.backoff = {0.2, 0.5};
        c.autoReportOn = [] { return false; };
        c.now = [this] { return clock.wall(); };
        c.resourceTimeout = 20;
        c.running.uploader = DIAG_UPLOADER;
        c.running.runtimeDir = folder / "run";
        c.running.cacheDir = folder / "cache";
        fs::create_directories(c.running.runtimeDir);
        hub = std::make_unique<DiagnosticsHub>(std::move(c));
        EXPECT_TRUE(std::holds_alternative<DiagMarker::Started>(hub->start(false, true)));
        return *hub;
    }

    UsageDiagnosticsSettings& open(std::shared_ptr<UsageDiagnosticsHub> with) {
        pane = Gtk::make_managed<UsageDiagnosticsSettings>(
            SettingsContext{appearance, preferences, popups},
            UsageDiagnosticsSettings::Parts{std::move(with), paths, "en_US", clock});
        window->set_child(*pane);
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return pane->get_mapped(); }, test::waitCeiling));
        EXPECT_TRUE(test::drainMainLoop());
        return *pane;
    }

    std::string clipboardText() {
        auto clipboard = pane->get_clipboard();
        std::optional<std::string> text;
        clipboard->read_text_async([&](Glib::RefPtr<Gio::AsyncResult>& result) {
            try {
                text = clipboard->read_text_finish(result);
            } catch (const Glib::Error& e) {
                text = "error: " + std::string(e.what());
            }
        });
        EXPECT_TRUE(MainQueue::runUntil([&] { return text.has_value(); }, test::waitCeiling));
        return text.value_or("");
    }
};

TEST_F(UsagePane, WithoutAHubReadsThePlantedFiles) {
    fs::create_directories(diagnostics);
    const double since = t0 - 86'400 * 3;
    UsageCounters::write(counts(since, {{"app-launch", {41, {}}},
                                        {"channel-open", {12, std::vector<std::int64_t>{2, 7, 3, 0, 0}}},
                                        {"a-name-from-a-later-build", {5, {}}}}),
                         diagnostics / UsageCounters::fileName, {});
    CodeStore store(diagnostics / CodeStore::fileName, {});
    ASSERT_TRUE(store.record("ABC2345", DiagReason::uncleanExit, t0 - 600));
    ASSERT_TRUE(store.record("ABCDEFGH", DiagReason::userRequest, t0 - 60));

    auto& pane = open(nullptr);
    EXPECT_EQ(shown(pane.eventValue(UsageEvent::appLaunch)), "41");
    EXPECT_EQ(shown(pane.eventValue(UsageEvent::channelOpen)), "12 \u00b7 Most often under 1 minute");
    EXPECT_EQ(shown(pane.eventValue(UsageEvent::diagnosticsSent)), "0");
    EXPECT_EQ(shown(pane.countingSince()), pane.date(since));
    EXPECT_NE(pane.date(since), pane.date(t0));
    EXPECT_EQ(shown(pane.lastCode()), "ABCD-EFGH \u00b7 " + pane.date(t0 - 60));
    // A code of another length is shown as it is.
    EXPECT_EQ(shown(pane.lastAutomatic()), "ABC2345 \u00b7 " + pane.date(t0 - 600));
    EXPECT_TRUE(pane.lastCode().get_selectable());
    EXPECT_FALSE(pane.resetButton().get_sensitive());
    EXPECT_FALSE(pane.sendButton().get_sensitive());
    EXPECT_EQ(pane.sendButton().get_label(), Copy::send);

    // Pressing them anyway does nothing.
    pane.sendReport();
    EXPECT_FALSE(pane.sending());
    pane.resetCounts();
    EXPECT_EQ(shown(pane.eventValue(UsageEvent::appLaunch)), "41");
}

TEST_F(UsagePane, WithoutAHubAnUnreadableCountsFileKeepsTheEmptyPane) {
    fs::create_directories(diagnostics);
    std::ofstream(diagnostics / UsageCounters::fileName) << "{\"events\": [not json";
    std::ofstream(diagnostics / CodeStore::fileName) << "\x01\x02";
    clock.advance(30);
    auto& pane = open(nullptr);
    for (UsageEvent event : UsageEvent::allCases()) EXPECT_EQ(shown(pane.eventValue(event)), "0");
    // Counting since the pane was made.
    EXPECT_EQ(pane.usage().since, t0 + 30);
    EXPECT_EQ(shown(pane.countingSince()), pane.date(t0 + 30));
    EXPECT_EQ(shown(pane.lastCode()), Copy::noneYet);
    EXPECT_EQ(shown(pane.lastAutomatic()), Copy::noneYet);
    // The unreadable counts are set aside, not lost.
    EXPECT_FALSE(fs::exists(diagnostics / UsageCounters::fileName));
    EXPECT_EQ(AtomicFile::read(diagnostics / "refused-usage.json"), "{\"events\": [not json");

    // A readable file planted later shows when the pane comes on screen again.
    UsageCounters::write(counts(t0 - 100, {{"settings-open", {2, {}}}}), diagnostics / UsageCounters::fileName, {});
    pane.set_visible(false);
    pane.set_visible(true);
    EXPECT_TRUE(MainQueue::runUntil([&] { return pane.get_mapped(); }, test::waitCeiling));
    EXPECT_EQ(shown(pane.eventValue(UsageEvent::settingsOpen)), "2");
}

TEST_F(UsagePane, SendShowsTheSendingStateThenTheSupportCodeOrTheRefusal) {
    // The first report is accepted, the second refused; each reply waits for the test.
    test::RecordingListener listener([](std::size_t n) {
        return test::RecordingListener::Reply{n == 1 ? reply(201, R"({"code":"ABCDEFGH"})") : reply(400, "{}"), true};
    });
    auto& engine = startHub(listener.port);
    auto& pane = open(std::make_shared<EngineUsageDiagnosticsHub>(engine));
    EXPECT_TRUE(pane.sendButton().get_sensitive());
    EXPECT_TRUE(pane.resetButton().get_sensitive());
    EXPECT_EQ(shown(pane.lastCode()), Copy::noneYet);

    press(pane.sendButton());
    EXPECT_TRUE(pane.sending());
    EXPECT_EQ(pane.sendButton().get_label(), Copy::sending);
    EXPECT_FALSE(pane.sendButton().get_sensitive());
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_TRUE(test::drainMainLoop());
    EXPECT_TRUE(pane.sending()) << "the reply is held";
    listener.releaseOne();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !pane.sending(); }, test::waitCeiling));
    EXPECT_EQ(pane.outcome(), SendOutcome::delivered("ABCDEFGH"));
    EXPECT_EQ(pane.sendButton().get_label(), Copy::send);
    EXPECT_TRUE(pane.sendButton().get_sensitive());
    EXPECT_TRUE(pane.showsSupportCode());
    EXPECT_EQ(shown(pane.supportCode()), "Support code: ABCD-EFGH");
    EXPECT_TRUE(pane.supportCode().get_selectable());
    EXPECT_FALSE(pane.showsOutcomeLine());
    // The new code shows at once among the stored ones.
    EXPECT_EQ(shown(pane.lastCode()), "ABCD-EFGH \u00b7 " + pane.date(t0));

    press(pane.copyButton());
    EXPECT_EQ(clipboardText(), "ABCD-EFGH");

    // While the next send is on its way the earlier outcome is gone.
    press(pane.sendButton());
    EXPECT_FALSE(pane.showsSupportCode());
    EXPECT_FALSE(pane.showsOutcomeLine());
    ASSERT_TRUE(listener.waitFor(2));
    listener.releaseOne();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !pane.sending(); }, test::waitCeiling));
    EXPECT_EQ(pane.outcome(), SendOutcome::refused(400));
    EXPECT_FALSE(pane.showsSupportCode());
    EXPECT_TRUE(pane.showsOutcomeLine());
    EXPECT_EQ(pane.outcomeLineText(), "The feedback service did not accept the report. Try again later.");
    // The accepted report's code stays the last one.
    EXPECT_EQ(shown(pane.lastCode()), "ABCD-EFGH \u00b7 " + pane.date(t0));
}

TEST_F(UsagePane, ResetZeroesTheRowsAndStartsANewPeriod) {
    auto& engine = startHub(1);
    for (int i = 0; i < 3; ++i) engine.counters().record(UsageEvent::channelOpen);
    engine.counters().addDuration(UsageEvent::channelOpen, 30);
    auto& pane = open(std::make_shared<EngineUsageDiagnosticsHub>(engine));
    EXPECT_EQ(shown(pane.eventValue(UsageEvent::appLaunch)), "1");
    EXPECT_EQ(shown(pane.eventValue(UsageEvent::channelOpen)), "3 \u00b7 Most often under 1 minute");
    const std::string before = shown(pane.countingSince());

    clock.advance(2 * 86'400);
    press(pane.resetButton());
    for (UsageEvent event : UsageEvent::allCases()) EXPECT_EQ(shown(pane.eventValue(event)), "0");
    EXPECT_EQ(pane.usage().since, t0 + 2 * 86'400);
    EXPECT_EQ(shown(pane.countingSince()), pane.date(t0 + 2 * 86'400));
    EXPECT_NE(shown(pane.countingSince()), before);
    // The hub wrote the new period.
    const auto written = UsageCounters::load(diagnostics / UsageCounters::fileName);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->since, t0 + 2 * 86'400);
}

TEST_F(UsagePane, OnlyEachTurnOffTellsTheHub) {
    auto& engine = startHub(1);
    auto counting = std::make_shared<CountingHub>(engine);
    auto& pane = open(counting);
    // Absent reads off; showing it writes nothing and tells nothing.
    EXPECT_FALSE(pane.autoReportSwitch().get_active());
    EXPECT_FALSE(preferences.boolean(autoReportKey));
    EXPECT_EQ(counting->turnedOff, 0);

    auto& toggle = pane.autoReportSwitch();
    const std::pair<bool, int> turns[] = {{true, 0}, {false, 1}, {true, 1}, {false, 2}};
    for (auto [on, told] : turns) {
        toggle.set_active(on);
        EXPECT_TRUE(test::drainMainLoop());
        EXPECT_EQ(preferences.boolean(autoReportKey), on);
        EXPECT_EQ(pane.autoReport(), on);
        EXPECT_EQ(counting->turnedOff, told) << "after turning " << (on ? "on" : "off");
    }

    // A change of the stored value from elsewhere moves the switch, and a turn off still tells.
    preferences.set(autoReportKey, true);
    EXPECT_TRUE(toggle.get_active());
    std::thread([&] { preferences.set(autoReportKey, false); }).join();
    EXPECT_TRUE(MainQueue::runUntil([&] { return !toggle.get_active(); }, test::waitCeiling));
    EXPECT_EQ(counting->turnedOff, 3);
}

TEST_F(UsagePane, AStoredOnShowsOnAndTellsNothing) {
    preferences.set(autoReportKey, true);
    auto& engine = startHub(1);
    auto counting = std::make_shared<CountingHub>(engine);
    auto& pane = open(counting);
    EXPECT_TRUE(pane.autoReportSwitch().get_active());
    EXPECT_EQ(counting->turnedOff, 0);
}

TEST_F(UsagePane, TheWindowsPanesMakeTheirOwnAndHandTheRestOn) {
    test::RecordingPanes others;
    ShortcutStore shortcuts(preferences);
    test::KeySteps steps;
    KeyRouter keys(shortcuts, steps);
    Observable history;
    SettingsWindowPanes panes({[] { return static_cast<DiagnosticsHub*>(nullptr); }, paths, "en_US",
                               std::make_shared<ManualClock>(t0), others, shortcuts,
                               [&keys]() -> KeyRouter& { return keys; },
                               NavigationSettingsCompact::Services{
                                   shortcuts, history, [] {}, [](WarmLevel) {}, [] { return std::optional<long>(); },
                                   [] { return static_cast<MPVEngine*>(nullptr); }, folder / "proc", std::nullopt}});
    SettingsSampleMesh mesh{preferences, {}};
    SettingsContext context{appearance, preferences, popups};
    Gtk::Box holder;
    auto make = [&](const std::string& section, const std::string& name) {
        Gtk::Widget* pane = panes.make(SettingsPanePlan::forSection(section), name, context, mesh.mesh(), {});
        holder.append(*pane);
        return pane;
    };
    EXPECT_NE(dynamic_cast<UsageDiagnosticsSettings*>(make("usage", "Usage and diagnostics")), nullptr);
    EXPECT_NE(dynamic_cast<NavigationSettingsCompact*>(make("navigation", "Navigation")), nullptr);
    EXPECT_NE(dynamic_cast<KeyboardSettingsCompact*>(make("keyboard", "Keyboard")), nullptr);
    EXPECT_TRUE(others.made.empty());
    make("appearance", "Appearance");
    ASSERT_EQ(others.made.size(), 1u);
    EXPECT_EQ(others.made[0].name, "Appearance");
}

}  // namespace
}  // namespace orlen
