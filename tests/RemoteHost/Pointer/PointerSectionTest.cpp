// The settings row in its three states, drawn on the private display and
// saved as PNGs (build/tests/shots/pointer-section-*.png) to be looked at;
// its "Remove access" over a real grant route with a pkexec of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtkmm/window.h>

#include "MediaShell/Palette.hpp"
#include "PermissionKit/GrantRoute.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "RemoteHost/Pointer/PointerDisplay.hpp"
#include "RemoteHost/Pointer/PointerSupport.hpp"
#include "RemoteHost/PointerPermissionSection.hpp"
#include "support/GrantRouteFixtures.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/WidgetShot.hpp"

using namespace orlen;
using State = PointerControl::State;

namespace {

// A pointer control with its settings and a temporary folder, for a section to be drawn over. The
// control's lambdas capture this row, so a Row has to stay in place and outlive the sections and
// windows built on it. Changing access, or creating the revoked file, changes what the next
// reading returns.
struct Row {
    std::filesystem::path dir = test::freshFolder("pointer-row");
    Defaults defaults{"pointer-row", dir, Defaults::Mode::Memory};
    PointerControl::Access access;
    // Once this file exists the uinput grant reads as gone (the stub pkexec makes it).
    std::filesystem::path revoked = dir / "revoked";
    int setUps = 0;
    std::unique_ptr<PointerControl> control;

    explicit Row(PointerControl::Access a, bool hooks, qx::GrantRoute* grant = nullptr) : access(a) {
        PointerControl::Environment env{[this] {
                                            // The reading works on a copy, so the revoked file
                                            // hides the uinput grant without changing access
                                            // itself.
                                            PointerControl::Access now = access;
                                            if (std::filesystem::exists(revoked)) now.uinputWritable = false;
                                            return now;
                                        },
                                        [] { return PointerControl::Screens{{{0, 0, 1280, 800}}, 1}; },
                                        [](auto&, auto&) { return std::unique_ptr<PointerSink>(); }};
        PointerControl::Hooks h;
        // Without hooks setUp stays empty, which is what leaves the section's set-up button greyed
        // out.
        if (hooks) h.setUp = [this] { ++setUps; };
        h.grant = grant;
        control = std::make_unique<PointerControl>(defaults, env, h);
    }
    ~Row() { std::filesystem::remove_all(dir); }
};

}  // namespace

TEST(PointerSection, ThreeStatesRendered) {
    if (test::pointerDisplay().empty()) GTEST_SKIP() << "NOT MEASURED: no private Xvfb display";
    const auto shots = test::binaryDir() / "tests" / "shots";
    std::filesystem::create_directories(shots);
    struct Case {
        const char* name;
        PointerControl::Access access;
        State state;
    } cases[] = {{"allowed", {true, false, false}, State::allowed},
                 {"needs-restart", {false, false, true}, State::needsRestart},
                 {"missing", {false, false, false}, State::missing}};
    // These settings belong to the whole process, so the dark preference is remembered here and
    // put back after the loop for the tests that follow.
    GtkSettings* settings = gtk_settings_get_default();
    gboolean preferred = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferred, nullptr);
    // The scheme is set twice, for GTK's own widgets here and for the section's colours through
    // its palette; with only one of them a picture would mix both looks.
    for (bool dark : {false, true}) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", gboolean(dark), nullptr);
        for (auto& c : cases) {
            // Declared before the window and the section so that the control outlives both.
            Row row(c.access, true);
            Gtk::Window window;
            window.set_default_size(520, -1);
            PointerPermissionSection section(*row.control, Palette::forScheme(dark));
            window.set_child(section);
            window.present();
            // Mapping comes first and drawn frames second: the checks below ask what is mapped,
            // and the picture needs something painted.
            ASSERT_TRUE(MainQueue::runUntil([&] { return window.get_mapped(); }, test::waitCeiling));
            ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj())));
            EXPECT_EQ(section.shownState(), c.state) << c.name;
            // Each state has its own set of parts: allowed shows the slider and the status,
            // needs-restart the status alone, missing the set-up button alone.
            EXPECT_EQ(section.slider().get_mapped(), c.state == State::allowed) << c.name;
            EXPECT_EQ(section.setUpButton().get_mapped(), c.state == State::missing) << c.name;
            EXPECT_EQ(section.statusLabel().get_mapped(), c.state != State::missing) << c.name;
            // The name carries both the state and the scheme, so the six pictures do not overwrite
            // each other.
            auto png = shots / (std::string("pointer-section-") + c.name + (dark ? "-dark" : "-light") + ".png");
            EXPECT_TRUE(test::saveWidgetPng(window, png)) << png;
            window.close();
        }
    }
    g_object_set(settings, "gtk-application-prefer-dark-theme", preferred, nullptr);
}

TEST(PointerSection, SliderStepsAndSaves) {
    if (test::pointerDisplay().empty()) GTEST_SKIP() << "NOT MEASURED: no private Xvfb display";
    // An X11 display alone is enough for the allowed state, so the slider can be used without a
    // uinput grant. No window is needed, since nothing here depends on being mapped.
    Row row({true, false, false}, false);
    PointerPermissionSection section(*row.control, Palette::light());
    EXPECT_EQ(section.speedLabel().get_text(), "1.4\u00D7");
    // The value snaps to 2.0, and it is the snapped value, not 2.04, that has to reach the slider,
    // the control, the saved setting and the label.
    section.slider().set_value(2.04);
    EXPECT_DOUBLE_EQ(section.slider().get_value(), 2.0);
    EXPECT_EQ(row.control->speed(), 2.0);
    EXPECT_EQ(row.defaults.number("orlen.remote.pointerSpeed"), 2.0);
    EXPECT_EQ(section.speedLabel().get_text(), "2.0\u00D7");
    // Values outside the range go to its nearer end, the same 0.5 and 3.0 that limit a stored
    // speed.
    EXPECT_EQ(PointerPermissionSection::stepped(0.1), 0.5);
    EXPECT_EQ(PointerPermissionSection::stepped(3.26), 3.0);
}

TEST(PointerSection, SetUpButtonFollowsTheHooks) {
    if (test::pointerDisplay().empty()) GTEST_SKIP() << "NOT MEASURED: no private Xvfb display";
    // The access is missing in both rows, so the hook is the only difference between a greyed
    // button and a live one.
    Row without({false, false, false}, false);
    PointerPermissionSection empty(*without.control, Palette::light());
    EXPECT_FALSE(empty.setUpButton().get_sensitive());

    Row with({false, false, false}, true);
    Gtk::Window window;
    PointerPermissionSection section(*with.control, Palette::light());
    window.set_child(section);
    window.present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return section.setUpButton().get_mapped(); }, test::waitCeiling));
    EXPECT_TRUE(section.setUpButton().get_sensitive());
    EXPECT_TRUE(section.setUpButton().activate());
    // The hook may run only when the loop turns, so the test waits for the first call and then
    // checks that there was exactly one.
    EXPECT_TRUE(MainQueue::runUntil([&] { return with.setUps > 0; }, test::waitCeiling));
    EXPECT_EQ(with.setUps, 1);

    // The row turns green by itself once the access comes.
    with.access.uinputWritable = true;
    // Changing the flag alone tells nobody; refresh makes the control read it, and the row follows
    // as the main loop turns.
    with.control->refresh();
    ASSERT_TRUE(MainQueue::runUntil([&] { return section.shownState() == State::allowed; }, test::waitCeiling));
    window.close();
}

// "Remove access" is there only with the grant's route and while the uinput
// grant is on; a press runs the route's remove verb once however often it is
// pressed, its sentence shows while the prompt is open, and the row follows
// the reading: the missing look once the grant is gone, the sentence of what
// happened when it is not.
TEST(PointerSection, RemoveAccessRunsTheRemoveVerbAndTheRowFollowsTheReading) {
    if (test::pointerDisplay().empty()) GTEST_SKIP() << "NOT MEASURED: no private Xvfb display";
    // Outside the loop because each route below is given this helper's path, and the last check
    // compares the recorded arguments with it.
    const test::HelperInstall install;
    {
        const test::StubPkexec pkexec("exit 0");
        qx::GrantRoute route(qx::GrantRoute::Family::pointer(), {pkexec.program, install.helper}, [] { return true; }, {});
        Row without({false, true, false}, true);
        // Uinput is on here, but without a route there is nothing to run, so the control is not
        // even made.
        EXPECT_EQ(PointerPermissionSection(*without.control, Palette::light()).removeAccess(), nullptr);
        // XTEST alone needs no grant, so there is none to remove.
        Row xtest({true, false, false}, true, &route);
        PointerPermissionSection section(*xtest.control, Palette::light());
        ASSERT_NE(section.removeAccess(), nullptr);
        // With a route the control exists but stays hidden, because the uinput flag is off.
        EXPECT_FALSE(section.removeAccess()->get_visible());
    }
    const auto shots = test::binaryDir() / "tests" / "shots";
    std::filesystem::create_directories(shots);
    struct Case {
        const char* name;
        // Only the first body makes the revoked file. Exit code 126 is what pkexec returns when
        // its prompt is dismissed. The last body exits 0 and leaves the grant on, which shows that
        // the row goes by the reading and not by the exit code.
        std::string body;  // after the gate opens
        std::optional<std::string> sentence;  // none: the grant is gone and the row shows it missing
    } cases[] = {
        {"removed", "touch \"$REVOKED\"; exit 0", std::nullopt},
        {"prompt closed", "exit 126", "The password prompt was closed. Press Allow to try again."},
        {"still on another way", "exit 0", RemoveAccessControl::stillOnText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stub waits on the gate, so the test sees the run while the prompt would be open.
        const auto gate = test::freshFolder("remove-gate") / "gate";
        // A shell that opens a FIFO for reading blocks until somebody opens it for writing, and
        // this holds the stub at its first line. mkfifo fails on a name that exists, so each case
        // makes its gate in a fresh folder.
        ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
        const auto revoked = test::freshFolder("remove-row") / "revoked";
        // REVOKED is set inside the script just before the body, so the first case can touch the
        // same path that the row watches.
        const test::StubPkexec pkexec("read line < '" + gate.string() + "'; REVOKED='" + revoked.string() + "'; " +
                                      c.body);
        // Declared before the row and the section, which use it through a plain pointer, so it is
        // destroyed after them.
        qx::GrantRoute route(qx::GrantRoute::Family::pointer(), {pkexec.program, install.helper}, [] { return true; }, {});
        auto row = std::make_unique<Row>(PointerControl::Access{false, true, false}, true, &route);
        // The reading looks at this member each time it runs, so it can be replaced after the
        // control is built.
        row->revoked = revoked;
        Gtk::Window window;
        window.set_default_size(520, -1);
        PointerPermissionSection section(*row->control, Palette::light());
        window.set_child(section);
        window.present();
        ASSERT_TRUE(MainQueue::runUntil([&] { return window.get_mapped(); }, test::waitCeiling));
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj())));
        auto& remove = *section.removeAccess();
        EXPECT_EQ(section.shownState(), State::allowed);
        EXPECT_TRUE(remove.button().get_mapped());
        EXPECT_FALSE(remove.sentenceLabel().get_mapped());
        EXPECT_FALSE(section.setUpButton().get_mapped());
        if (c.name == std::string("removed")) {
            EXPECT_TRUE(test::saveWidgetPng(window, shots / "pointer-section-remove-access-on.png"));
        }

        // The signal is emitted directly, which reaches the handlers even on a greyed button. The
        // second press therefore tests that a running removal is not started again, not merely
        // that the button looks disabled.
        auto press = [&] { g_signal_emit_by_name(remove.button().gobj(), "clicked"); };
        press();
        press();  // a second press while the prompt is open starts nothing
        // Lets queued updates run before the look of the open prompt is checked. The stub still
        // waits on the gate, so the run cannot end in between.
        test::drainMainLoop();
        EXPECT_EQ(remove.sentenceLabel().get_text(), "Type your password in the prompt that just opened.");
        EXPECT_TRUE(remove.sentenceLabel().get_visible());
        EXPECT_FALSE(remove.button().get_sensitive());
        int fd = -1;
        // A non-blocking open for writing fails until the stub has the FIFO open for reading.
        // Polling it waits for the stub to start without ever hanging the test.
        ASSERT_TRUE(test::pollFor([&] { return (fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
        // The newline ends the stub's read, and the body of the case runs next.
        ASSERT_EQ(::write(fd, "go\n", 3), 3);
        ::close(fd);
        // The end of the run and the change in the row are awaited separately, because the row may
        // follow only on a later turn of the loop.
        ASSERT_TRUE(MainQueue::runUntil([&] { return !route.running(); }, test::waitCeiling));
        if (!c.sentence) {
            ASSERT_TRUE(MainQueue::runUntil([&] { return section.shownState() == State::missing; }, test::waitCeiling));
            ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj())));
            // The whole control goes, sentence included, and the set-up button takes its place.
            EXPECT_FALSE(remove.get_mapped());
            EXPECT_TRUE(section.setUpButton().get_mapped());
            EXPECT_TRUE(test::saveWidgetPng(window, shots / "pointer-section-remove-access-removed.png"));
        } else {
            ASSERT_TRUE(MainQueue::runUntil([&] { return std::string(remove.sentenceLabel().get_text()) == *c.sentence; },
                                            test::waitCeiling));
            // The button has to come back so that another try is possible; the state stays allowed
            // because the grant still reads as on.
            ASSERT_TRUE(MainQueue::runUntil([&] { return remove.button().get_sensitive(); }, test::waitCeiling));
            EXPECT_EQ(section.shownState(), State::allowed);
            EXPECT_TRUE(remove.get_mapped());
            if (c.name == std::string("still on another way")) {
                ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj())));
                EXPECT_TRUE(test::saveWidgetPng(window, shots / "pointer-section-remove-access-still-on.png"));
            }
        }
        // Two presses, one start. The arguments are recorded one to a line: pkexec's own option,
        // the helper, the grant's name and the verb.
        EXPECT_EQ(pkexec.starts(), 1);
        EXPECT_EQ(pkexec.args(), "--disable-internal-agent\n" + install.helper.string() + "\npointer-access\nremove\n");
        window.close();
        // Runs what closing the window left in the queue while the section, the row and the route
        // are still alive.
        test::drainMainLoop();
    }
}
