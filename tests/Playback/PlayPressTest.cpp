// The Play control pressed in real pages: WebKitGTK under the private Xvfb
// with openbox, a fixture page on 127.0.0.1 that records every pointerdown
// (trusted or not, where it landed) and every run of the press script, real
// presses through the XTEST pointer and the delays driven by a manual time
// line.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Channels/PageOnScreen.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/PointerSink.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/PlayPress.hpp"
#include "RemoteHost/PagePointer.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"

// Stages HTML in a fixture page, lets a PlayPress look for a control in it, and compares three
// records: the closing note, the pointerdowns the page saw and the number of script runs. drive
// steps the manual time line from one due timer to the next while the main queue carries the
// page's answers, so the seconds in a note are nominal and not time really spent. The presser, the
// pointer, the on-screen page and the time line are shared by the whole fixture, and the page must
// be shown and its window active before a press.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using nlohmann::json;
using Playback::PlayPress;

class PlayPressTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
        server = std::make_unique<webharness::FixtureServer>(std::vector<std::filesystem::path>{ORLEN_PLAYBACK_PAGES});
        pointer = std::make_unique<PagePointer>(PagePointer::system([](const std::string&) {}));
        press = std::make_unique<PlayPress>(*pointer, onScreen, time);
        webharness::HarnessOptions options;
        // The sidebar gives the popover test a widget beside the web view to hang its popover on.
        options.sidebar = true;
        page = std::make_unique<webharness::WebHarness>(options);
        ASSERT_TRUE(page->load(server->urlA("/press.html")));
        onScreen.show(page->view());
        // Activation comes from the window manager some time after the window is shown, so it has
        // to be waited for.
        ASSERT_TRUE(MainQueue::runUntil([&] { return gtk_window_is_active(GTK_WINDOW(page->window())); },
                                        test::waitCeiling));
    }
    void TearDown() override {
        // The presser goes first, while the page and the pointer it was built on still exist.
        // After a skip these are all null and reset does nothing.
        press.reset();
        page.reset();
        pointer.reset();
        server.reset();
    }

    void stage(const std::string& html) {
        // Dumping the HTML as JSON gives a quoted script literal, so the quotes inside the markup
        // survive. The list of downs is emptied but the run count is not, which is why tests
        // compare runs by difference.
        page->eval("document.getElementById('stage').innerHTML = " + json(html).dump() + "; window.downs = []; 1");
    }
    // One call, driven to its closing note; `between(n)` runs before the
    // time line moves on the n-th time (0: to the first attempt). The
    // release, when one is waiting, is let go too.
    std::optional<std::string> drive(WebKitWebView* view, double first, int attempts, double every,
                                     const std::function<void(int)>& between = {}) {
        std::vector<std::string> notes;
        press->press(view, first, attempts, every, [&](const std::string& n) { notes.push_back(n); });
        // Each turn waits for either a note or a timer. While the page is still answering there is
        // neither, and the time line must not move yet.
        for (int moves = 0; notes.empty(); ++moves) {
            // Neither a note nor a timer within the ceiling means the chain has stalled; the empty
            // result then fails the caller's comparison.
            if (!MainQueue::runUntil([&] { return !notes.empty() || time->waiting() > 0; }, test::waitCeiling))
                return std::nullopt;
            if (!notes.empty()) break;
            if (between) between(moves);
            // A timer is known to be waiting here, so nextDue has a value. Moving by exactly that
            // much fires one step of the chain at a time.
            time->advance(*time->nextDue());
        }
        // After a successful press the button is still held, and a timer for its release is
        // waiting.
        if (time->waiting()) time->advance(PlayPress::releaseAfter);
        test::drainMainLoop();
        // Checked after the release and a turn of the loop, so a second note or a retry armed
        // after the closing note is caught as well.
        EXPECT_EQ(notes.size(), 1u);
        EXPECT_EQ(time->waiting(), 0u);
        return notes.front();
    }
    json downs() {
        // Settles first, so that an event still on its way to the page is counted. This matters
        // most where the list is expected to be empty.
        page->settle();
        return page->eval("window.downs");
    }
    json firstDown() {
        // The note can come before the page has handled the real button event, so the first down
        // is waited for.
        EXPECT_TRUE(page->waitFor("window.downs.length > 0"));
        return page->eval("window.downs[0]");
    }
    long long runs() { return page->eval("window.runs").get<long long>(); }

    PageOnScreen onScreen;
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    std::unique_ptr<webharness::FixtureServer> server;
    std::unique_ptr<PagePointer> pointer;
    std::unique_ptr<PlayPress> press;
    std::unique_ptr<webharness::WebHarness> page;
};

TEST_F(PlayPressTest, NoViewIsToldAtOnce) {
    std::vector<std::string> notes;
    // The first look would be due after 8 s, yet the note is there when the call returns and no
    // timer is left.
    press->press(nullptr, 8, 10, 2, [&](const std::string& n) { notes.push_back(n); });
    EXPECT_EQ(notes, std::vector<std::string>{"no web view to press in"});
    EXPECT_EQ(time->waiting(), 0u);
}

TEST_F(PlayPressTest, TheControlIsChosenAndPressedForReal) {
    struct Case {
        const char* name;
        const char* html;
        const char* note;
        const char* pressed;  // the id of the element the press lands on
    };
    // The notes give the control's centre cut to whole numbers: 620.9 + 20 = 640.9 is told as 640,
    // where rounding would give 641. The other centres are 300 + 30 = 330 and 200 + 100 = 300. In
    // the last case "Playlist" comes first in the page but is passed over, because the keyword
    // does not end at a word boundary there.
    const Case cases[] = {
        {"a label beats an earlier test id",
         "<button id=t class=at data-testid=play style='left:20px;top:20px;width:80px;height:40px'>x</button>"
         "<button id=l class=at aria-label='Play movie' style='left:620.9px;top:340.2px;width:40px;height:40px'>"
         "</button>",
         "pressed at (640,360) via [aria-label^=\"Play\"] at 0 s", "l"},
        {"tiny and above-the-top Play passed over",
         "<div id=tiny class=at aria-label=Play style='left:10px;top:10px;width:3px;height:3px'></div>"
         "<div id=up class=at aria-label=Play style='left:10px;top:-200px;width:60px;height:40px'></div>"
         "<button id=ok class=at aria-label='Play it' style='left:300px;top:200px;width:60px;height:40px'></button>",
         "pressed at (330,220) via [aria-label^=\"Play\"] at 0 s", "ok"},
        {"the text pass, blanks squeezed, a word boundary after the keyword",
         "<button id=pl class=at style='left:10px;top:10px;width:90px;height:40px'>Playlist</button>"
         "<div id=cw role=button class=at style='left:200px;top:100px;width:200px;height:40px'>"
         "  Continue   watching </div>",
         "pressed at (300,120) via text \"Continue watching\" at 0 s", "cw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stage(c.html);
        // One attempt at 0 s: the control has to be chosen on the first look, with no retry to
        // hide a miss.
        EXPECT_EQ(drive(page->view(), 0, 1, 2), c.note);
        const json down = firstDown();
        EXPECT_EQ(down["id"], c.pressed);
        // A trusted event came through the display's pointer; one dispatched by script would read
        // false.
        EXPECT_EQ(down["trusted"], true);
        EXPECT_EQ(downs().size(), 1u);
    }
    // The press lands on the exact centre, not on the note's whole numbers.
    stage("<button id=l class=at aria-label=Play style='left:620.9px;top:340.2px;width:40px;height:40px'></button>");
    ASSERT_TRUE(drive(page->view(), 0, 1, 2));
    // The tolerance tells the two apart on this axis: a press at the note's 640 would be 0.9 off
    // and fail.
    EXPECT_NEAR(firstDown()["x"].get<double>(), 640.9, 0.5);
    EXPECT_NEAR(firstDown()["y"].get<double>(), 360.2, 0.5);
}

TEST_F(PlayPressTest, RetriesUntilAControlShowsOrTheAttemptsRunOut) {
    stage("<button class=at style='left:10px;top:10px;width:90px;height:40px'>Trailer</button>"
          "<a class=at href='#' style='left:10px;top:80px;width:90px;height:40px'>Playlist</a>");
    const long long before = runs();
    auto note = drive(page->view(), 8, 10, 2);
    // Ten attempts, the first at 8 s and then one every 2 s, put the last at 8 + 9 * 2 = 26 s. The
    // labels that were seen but not accepted are listed in the note.
    EXPECT_EQ(note, "no play control after 26 s: none buttons=[\"Trailer\",\"Playlist\"]");
    EXPECT_EQ(runs() - before, 10);
    EXPECT_TRUE(downs().empty());

    // A control that shows up at the second attempt is told at its nominal time.
    stage("");
    note = drive(page->view(), 0, 10, 2, [&](int moves) {
        // Move 0 leads to the look at 0 s, which finds an empty stage. Move 1 comes before the
        // look at 0 + 2 = 2 s, so that one finds the button, centred at (40 + 30, 40 + 20).
        if (moves == 1) stage("<button id=p class=at aria-label=Play style='left:40px;top:40px;width:60px;height:40px'>");
    });
    EXPECT_EQ(note, "pressed at (70,60) via [aria-label^=\"Play\"] at 2 s");
    EXPECT_EQ(firstDown()["id"], "p");

    // A script error is an answer like any other: asked again.
    stage("<button id=p class=at style='left:40px;top:40px;width:60px;height:40px'>Resume</button>");
    page->eval("window.failRuns = 1; 1");
    const long long erring = runs();
    EXPECT_EQ(drive(page->view(), 0, 3, 2), "pressed at (70,60) via text \"Resume\" at 2 s");
    // The failing run counts too: one that throws and one that finds the button.
    EXPECT_EQ(runs() - erring, 2);
    // ... and the last one is told with its error.
    page->eval("window.failRuns = 1; 1");
    // With a single attempt the error has no retry behind it and becomes the closing note.
    auto failed = drive(page->view(), 5, 1, 2);
    ASSERT_TRUE(failed);
    // Just the start is compared, since the rest is the script error's own wording.
    EXPECT_EQ(failed->rfind("no play control after 5 s: ERR ", 0), 0u) << *failed;
}

TEST_F(PlayPressTest, AnAnswerThatCannotBeAimedIsNotRetried) {
    struct Case {
        const char* answer;
        bool aims;
    };
    // An answer can be aimed at when "rect" is followed by two numbers and a reason. The first two
    // cases lack the second number or the reason, the next two have a word in place of a number,
    // and the last shows that extra blanks do no harm.
    for (const Case c : {Case{"rect 12", false}, Case{"rect 1 2", false}, Case{"rect x 2 [aria-label]", false},
                         Case{"rect 1 nan? why", false}, Case{"rect  640.9   360.2 text \"Play  it\"", true}}) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(PlayPress::aim(c.answer).has_value(), c.aims);
    }
    const auto aimed = PlayPress::aim("rect  640.9   360.2 text \"Play  it\"");
    EXPECT_DOUBLE_EQ(aimed->x, 640.9);
    // Runs of blanks inside the reason are squeezed to one as well.
    EXPECT_EQ(aimed->reason, "text \"Play it\"");

    // A view taken out of its window answers a control it cannot be aimed at.
    stage("<button class=at aria-label=Play style='left:40px;top:40px;width:60px;height:40px'>");
    // The box drops its reference when the view is removed. Without this extra one the view would
    // be destroyed while the harness and the presser still use it.
    g_object_ref(page->view());
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(page->view()));
    gtk_box_remove(GTK_BOX(parent), GTK_WIDGET(page->view()));
    const long long before = runs();
    auto note = drive(page->view(), 0, 5, 2);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->rfind("found a control but could not aim at it: rect 70 60 [aria-label^=\"Play\"]", 0), 0u) << *note;
    // Five attempts were allowed but the page was asked once: a control that was found and cannot
    // be aimed at closes the chain.
    EXPECT_EQ(runs() - before, 1);
    // The box takes its own reference again before the extra one is given up, so the view is back
    // in place for TearDown.
    gtk_box_append(GTK_BOX(parent), GTK_WIDGET(page->view()));
    g_object_unref(page->view());
}

TEST_F(PlayPressTest, NoEventReachesAViewThatIsNoLongerTheTarget) {
    stage("<button id=p class=at aria-label=Play style='left:400px;top:300px;width:80px;height:40px'>");
    PointerSink* sink = pointer->desktopPointer();
    ASSERT_TRUE(sink);
    webharness::WebHarness other;
    // A second window has just been made, so the page's own window is brought forward again. Each
    // case below then waits until it is active.
    gtk_window_present(GTK_WINDOW(page->window()));
    GtkWidget* popover = gtk_popover_new();
    gtk_popover_set_child(GTK_POPOVER(popover), gtk_label_new("Menu"));
    // Without autohide the popover takes no grab and stays up until it is popped down, so the case
    // is about the view being covered and nothing else.
    gtk_popover_set_autohide(GTK_POPOVER(popover), false);
    gtk_widget_set_parent(popover, page->sidebar());
    struct Case {
        const char* name;
        std::function<void()> change, undo;
    };
    const Case cases[] = {
        {"the channel switched", [&] { onScreen.show(other.view()); }, [&] { onScreen.show(page->view()); }},
        {"a popover over the view",
         [&] {
             gtk_popover_popup(GTK_POPOVER(popover));
             EXPECT_TRUE(MainQueue::runUntil([&] { return gtk_widget_get_mapped(popover); }, test::waitCeiling));
         },
         [&] { gtk_popover_popdown(GTK_POPOVER(popover)); }},
        {"the view unmapped", [&] { gtk_widget_set_visible(GTK_WIDGET(page->view()), false); },
         [&] { gtk_widget_set_visible(GTK_WIDGET(page->view()), true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MainQueue::runUntil([&] { return gtk_window_is_active(GTK_WINDOW(page->window())); },
                                        test::waitCeiling));
        // Parks the pointer far from the button, which begins at (400,300), so a move without a
        // press would show too.
        ASSERT_TRUE(sink->moveTo({3, 3}));
        // The change comes after the call, before the page answers.
        EXPECT_EQ(drive(page->view(), 0, 1, 2, [&](int) { c.change(); }), "could not make the mouse events");
        auto at = sink->position();
        ASSERT_TRUE(at);
        EXPECT_EQ(at->x, 3);
        EXPECT_EQ(at->y, 3);
        // Undone before the page is asked, so the view is the visible target again for the check
        // and for the next case.
        c.undo();
        EXPECT_TRUE(downs().empty());
    }
    // A popover attached with gtk_widget_set_parent has to be detached by hand before its parent
    // is destroyed.
    gtk_widget_unparent(popover);
}

// A presser that goes takes its chains with it: a look still waiting for its
// time never asks the page, an answer on its way presses nothing and arms no
// retry, and a button it holds comes up.
TEST_F(PlayPressTest, AChainEndsWithItsPresser) {
    stage("<button id=p class=at aria-label=Play style='left:40px;top:40px;width:60px;height:40px'>");
    std::vector<std::string> notes;
    const long long before = runs();
    press->press(page->view(), 8, 3, 2, [&](const std::string& n) { notes.push_back(n); });
    // The one timer is the first look, due at 8 s.
    ASSERT_EQ(time->waiting(), 1u);
    press.reset();
    time->advance(8);
    EXPECT_EQ(runs(), before) << "the page was asked after its presser went";

    press = std::make_unique<PlayPress>(*pointer, onScreen, time);
    press->press(page->view(), 0, 3, 2, [&](const std::string& n) { notes.push_back(n); });
    // Moving by nothing still fires what is due at 0 s, so the script is sent off without the main
    // loop having turned.
    time->advance(0);
    // The look has asked the page; its answer comes on a later turn.
    press.reset();
    // Proves that the page really ran the script, so the empty notes below mean that the answer
    // was dropped and not that the question was never put.
    EXPECT_TRUE(page->waitFor("window.runs > " + std::to_string(before)));
    page->settle();
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(time->waiting(), 0u);
    EXPECT_TRUE(downs().empty());

    // A presser that goes with its button held lets it come up.
    page->eval("window.ups = 0; addEventListener('pointerup', () => ++window.ups); 1");
    press = std::make_unique<PlayPress>(*pointer, onScreen, time);
    press->press(page->view(), 0, 1, 2, [&](const std::string& n) { notes.push_back(n); });
    time->advance(0);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !notes.empty(); }, test::waitCeiling));
    ASSERT_EQ(notes.back().rfind("pressed at", 0), 0u) << notes.back();
    ASSERT_EQ(time->waiting(), 1u) << "the release waits";
    press.reset();
    EXPECT_TRUE(page->waitFor("window.ups === 1")) << "the button stayed down";
    time->advance(PlayPress::releaseAfter);
}

TEST_F(PlayPressTest, ThePageZoomIsApplied) {
    // The note stays in page units: 200 + 30 = 230 and 150 + 20 = 170. The press has to land at
    // twice that in the view. Left unscaled, it would fall on page point (115,85) and miss both
    // buttons.
    webkit_web_view_set_zoom_level(page->view(), 2.0);
    stage("<button id=left class=at style='left:10px;top:10px;width:90px;height:40px'>Trailer</button>"
          "<button id=z class=at aria-label=Play style='left:200px;top:150px;width:60px;height:40px'>");
    EXPECT_EQ(drive(page->view(), 0, 1, 2), "pressed at (230,170) via [aria-label^=\"Play\"] at 0 s");
    EXPECT_EQ(firstDown()["id"], "z");
}

}  // namespace
}  // namespace orlen
