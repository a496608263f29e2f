// The full-screen and window checks on real windows of the program's own
// display: the report line's fields, the toggle, the page mode without a
// page, Escape as an XTEST key into the focused window (a window that leaves
// in-place full screen on Escape, one that does not, and no synthetic keys),
// and the window report of two windows. In-place full screen is the test's
// own television, which records its calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <gtkmm.h>

#include "Channels/PageOnScreen.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/KeySink.hpp"
#include "Platform/MainQueue.hpp"
#include "Shell/VerificationHooks.hpp"
#include "WindowChecks/FullScreenCheck.hpp"
#include "support/AppObjects.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

// Runs the checks on mapped GTK windows in real time and compares the text of their reports. A
// test prepares the Check fixture, calls show() so that the main window has the focus, starts a
// check, and then lets report() turn the main loop until the file appears. The recording
// television is shared by the check and by the test's own Escape handler, so its list of calls
// tells which of them left full screen.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

struct Check {
    fs::path folder = test::freshFolder("fullscreen");
    VerificationHooks frame{{}, Timeline::system(), VerificationHooks::Setup{folder, {}}};
    test::PageStandIns tv;
    PageOnScreen page;
    Gtk::Window main, other;
    // These two are read when the check asks for its window or its keys, so a test can change them
    // after the fixture is built.
    bool withMain = true;
    bool withKeys = true;
    Strings logged;
    std::unique_ptr<FullScreenCheck> check;

    Check() {
        main.set_title("Orlen");
        main.set_default_size(480, 320);
        // Gives the window something that takes the focus; the reports name the focused widget and
        // the content's class.
        main.set_child(*Gtk::make_managed<Gtk::Entry>());
        other.set_title("Second");
        other.set_default_size(200, 120);
        check = std::make_unique<FullScreenCheck>(FullScreenCheck::Parts{
            frame, tv, page, [this] { return withMain ? &main : nullptr; },
            [this] { return std::vector<Gtk::Window*>{&main, &other}; },
            [this](std::string* error) -> std::unique_ptr<KeySink> {
                // No key sink and no error text: the check must then report that it could not
                // measure.
                if (!withKeys) return nullptr;
                return KeySink::xtest("", error);
            },
            [] { return std::optional<std::string>("dark"); }, [] { return true; },
            [this](const std::string& line) { logged.push_back(line); }});
    }
    // GTK keeps its own reference to a top-level window until it is destroyed, so both are closed
    // here, before the members go.
    ~Check() {
        main.destroy();
        other.destroy();
    }
    // Escape leaves in-place full screen in the main window, as a channel page does.
    void escapeLeaves() {
        auto keys = Gtk::EventControllerKey::create();
        // In the capture phase the window sees the key before the focused entry does. Keys other
        // than Escape return false and travel on.
        keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        keys->signal_key_pressed().connect(
            [this](guint keyval, guint, Gdk::ModifierType) {
                if (keyval != GDK_KEY_Escape) return false;
                // The true argument is recorded as "exit keep", while the check's own way out is
                // recorded as "exit".
                tv.exitInPlace(main.gobj(), true);
                return true;
            },
            false);
        main.add_controller(keys);
    }
    void show() {
        main.present();
        // A synthetic key goes to whichever window has the focus, so being mapped is not enough:
        // the window must also be active and have a size.
        ASSERT_TRUE(MainQueue::runUntil([&] { return main.get_mapped() && main.is_active() && main.get_width() > 0; }, test::waitCeiling));
    }
    std::optional<std::string> report(const char* topic) {
        const auto path = frame.reportPath(topic);
        // Gives nothing if the file has not appeared by the ceiling, which the callers tell apart
        // from a report with the wrong text.
        if (!MainQueue::runUntil([&] { return fs::exists(path); }, test::waitCeiling)) return std::nullopt;
        return AtomicFile::read(path);
    }
};

TEST(FullScreenCheck, RectanglesAsTheReportsWriteThem) {
    // This form drops the decimals of whole numbers, while the tuple form below keeps at least
    // one: 25 is written "25" here and "25.0" there.
    EXPECT_EQ(FullScreenCheck::text({0, 0, 1920, 1080}), "{{0, 0}, {1920, 1080}}");
    EXPECT_EQ(FullScreenCheck::text({12.5, -3, 0, 0}), "{{12.5, -3}, {0, 0}}");
    EXPECT_EQ(FullScreenCheck::tuple({0, 25, 1180, 760}), "(0.0, 25.0, 1180.0, 760.0)");
    EXPECT_EQ(FullScreenCheck::tuple({0.5, 0, 1, 2}), "(0.5, 0.0, 1.0, 2.0)");
}

TEST(FullScreenCheck, EscapeLeavesInPlaceFullScreen) {
    Check c;
    c.escapeLeaves();
    c.show();
    c.check->run("escape");
    auto text = c.report(FullScreenCheck::escapeTopic);
    ASSERT_TRUE(text);
    // Fixes the order of the lines, the screen's size and both inPlace values, and leaves open the
    // frame's numbers and whether it covers the screen.
    const std::regex shape(
        "screen=\\{\\{0, 0\\}, \\{1920, 1080\\}\\}\n"
        "after enter: inPlace=true coversScreen=(true|false) frame=\\{\\{-?\\d+, -?\\d+\\}, \\{\\d+, \\d+\\}\\}\n"
        "firstResponder=\\w+\n"
        "after Escape: inPlace=false coversScreen=(true|false) frame=\\{\\{.*\\}\\}\n"
        "VERDICT: Escape left in-place full screen\n"
        "state=done\n");
    EXPECT_TRUE(std::regex_match(*text, shape)) << *text;
    EXPECT_NE(text->find("firstResponder=GtkText\n"), std::string::npos) << "the entry's text has the focus";
    // The key left it; the check did not have to.
    EXPECT_EQ(c.tv.inPlaceCalls, (std::vector<std::string>{"enter", "exit keep"}));
    ASSERT_EQ(c.logged.size(), 1u);
    // The log gets the same text as the file, in a single call.
    EXPECT_EQ(c.logged[0], "ORLEN_VERIFY_FULLSCREEN escape: " + *text);
}

TEST(FullScreenCheck, EscapeIgnoredAlreadyInPlaceAndNoKeys) {
    {
        // Already in place: entering changes nothing and the check goes on;
        // Escape does nothing here, so the check leaves itself, page and all.
        Check c;
        c.show();
        // Set before the run, and no Escape handler is installed, so the key changes nothing and
        // the verdict is the negative one.
        c.tv.inPlace = true;
        c.check->run("escape");
        auto text = c.report(FullScreenCheck::escapeTopic);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find("\nafter Escape: inPlace=true "), std::string::npos) << *text;
        EXPECT_NE(text->find("\nVERDICT: Escape did NOT leave in-place full screen\nstate=done\n"), std::string::npos)
            << *text;
        EXPECT_EQ(c.tv.inPlaceCalls.back(), "exit");
        EXPECT_FALSE(c.tv.inPlace);
    }
    {
        Check c;
        c.withKeys = false;
        c.show();
        c.check->run("escape");
        auto text = c.report(FullScreenCheck::escapeTopic);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find("\nfirstResponder="), std::string::npos) << *text;
        // Taking everything from the marker to the end shows that no Escape result or verdict
        // follows. The check has still left full screen, as the last line of this case confirms.
        EXPECT_EQ(text->substr(text->find("\nNOT MEASURED")),
                  "\nNOT MEASURED: no synthetic keys on this display\nstate=done\n");
        EXPECT_FALSE(c.tv.inPlace);
    }
    {
        Check c;
        c.withMain = false;
        c.check->run("escape");
        EXPECT_EQ(c.report(FullScreenCheck::escapeTopic), "NOT MEASURED: no window\nstate=done\n");
        // Without a window the toggle report is skipped and no file is made.
        c.check->report("", "");
        EXPECT_FALSE(fs::exists(c.frame.reportPath(FullScreenCheck::toggleTopic)));
    }
}

TEST(FullScreenCheck, ToggleLineAndPageWithoutAPage) {
    Check c;
    c.show();
    c.check->run("page");  // no channel page on screen: nothing at all
    // Lets pending work run first; otherwise a report still waiting in the loop would pass for
    // none at all.
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_FALSE(fs::exists(c.frame.reportPath(FullScreenCheck::toggleTopic)));

    // The empty mode makes the window itself full screen, hence native=true beside inPlace=false,
    // and leaves nothing after "mode=" in the line.
    c.check->run("");
    auto line = c.report(FullScreenCheck::toggleTopic);
    ASSERT_TRUE(line);
    const std::regex fields(
        "mode= inPlace=false native=true frame=\\{\\{-?\\d+, -?\\d+\\}, \\{\\d+, \\d+\\}\\} "
        "screen=\\{\\{0, 0\\}, \\{1920, 1080\\}\\} coversScreen=(true|false) menuBarAutoHides=true "
        "titleHidden=true \n");
    EXPECT_TRUE(std::regex_match(*line, fields)) << *line;
    EXPECT_TRUE(c.main.is_fullscreen());
}

TEST(FullScreenCheck, TheWindowReportHasALinePerWindow) {
    Check c;
    c.other.set_decorated(false);
    // Shown before the main window, which show() then presents and waits for, so the main window
    // ends up with the key focus.
    c.other.present();
    c.show();
    c.check->windowReport();
    auto text = c.report(FullScreenCheck::windowTopic);
    ASSERT_TRUE(text);
    // The groups are, in order, the title, key, titleVisibility, the background and the content
    // class; the checks below use all but the fourth.
    const std::regex line(
        "title=(\\w+) visible=true key=(true|false) transparentTitlebar=false fullSize=false toolbar=false "
        "toolbarStyle=0 titleVisibility=([01]) bg=(Optional\\(rgba?\\([0-9,. ]+\\)\\)|nil) appearance=dark "
        "effective=dark contentClass=(\\w+) frame=\\(-?\\d+\\.\\d+, -?\\d+\\.\\d+, \\d+\\.\\d+, \\d+\\.\\d+\\)");
    std::vector<std::string> lines;
    std::istringstream in(*text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // One line for each window, in the order in which the fixture's list gives them: main, then
    // other.
    ASSERT_EQ(lines.size(), 2u) << *text;
    EXPECT_EQ(text->back(), '\n');
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, line)) << lines[0];
    EXPECT_EQ(m[1], "Orlen");
    EXPECT_EQ(m[2], "true");
    EXPECT_EQ(m[3], "0");
    EXPECT_NE(m[5].str().find("GtkEntry"), std::string::npos) << m[5];
    // The last two numbers of the frame are the default size set in the fixture.
    EXPECT_NE(lines[0].find(", 480.0, 320.0)"), std::string::npos) << lines[0];
    ASSERT_TRUE(std::regex_match(lines[1], m, line)) << lines[1];
    EXPECT_EQ(m[1], "Second");
    EXPECT_EQ(m[3], "1");  // undecorated
    // This window was given no child, so there is no class to name.
    EXPECT_EQ(m[5], "nil");
}

}  // namespace
}  // namespace orlen
