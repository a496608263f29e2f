// The Apple TV remote wizard's surfaces as a person sees them: the pairing
// card per stage, leaving the screen, the window's situations and buttons,
// the diagram's pixels and accessible label, and the snapshot's statuses.
// The engine and the listener are driven directly; widgets are found by the
// words they show.
#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "MainWindow/OffscreenShot.hpp"
#include "MainWindowSelftest/OffscreenShotSelftest.hpp"
#include "OrlenApp/SiriRemote/SiriRemoteCommands.hpp"
#include "OrlenApp/SiriRemote/RemoteLook.hpp"
#include "OrlenApp/SiriRemote/SiriRemoteDiagram.hpp"
#include "OrlenApp/SiriRemote/SiriRemotePairingCard.hpp"
#include "OrlenApp/SiriRemote/SiriRemoteWizardView.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "Settings/SettingsRequest.hpp"
#include "SiriRemoteSnapshot/SiriRemoteWizardShot.hpp"
#include "SiriRemote/FakeBluez.hpp"
#include "support/HidFixture.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"
#include "support/ProgramDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::FakeBluez;
using orlen::test::HidTree;
using P = SiriRemotePairing;

namespace {

// The toolkit's test accessibility back end, so accessible labels can be read.
const bool kA11y = (setenv("GTK_A11Y", "test", 1), true);

// Access is granted throughout here; the waiting for it is covered by the engine's own tests.
struct FakeAccess : HidAccess {
    bool granted() const override { return true; }
    bool hwdbInstalled() const override { return true; }
};
struct NoNav : SiriRemoteNavTarget {
    void performLocal(const std::string&) override {}
};
struct QuietWizard : RemoteAccessWizard {
    void configure(bool) override {}
    void present(bool) override {}
};


// Visits a widget before its children and skips a hidden one together with everything inside it.
// The helpers below therefore report what is set to be shown, and pages kept for other stages do
// not count.
void walk(Gtk::Widget& w, const std::function<void(Gtk::Widget&)>& fn) {
    if (!w.get_visible()) return;
    fn(w);
    for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) walk(*c, fn);
}
// GTK puts a button's text in a label child, so the titles of buttons are in this list as well.
std::vector<std::string> texts(Gtk::Widget& root) {
    std::vector<std::string> out;
    walk(root, [&](Gtk::Widget& w) {
        if (auto* l = dynamic_cast<Gtk::Label*>(&w)) out.push_back(l->get_text());
    });
    return out;
}
// The part has to lie within a single label. Words spread over two labels are not found.
bool shows(Gtk::Widget& root, const std::string& part) {
    auto all = texts(root);
    return std::any_of(all.begin(), all.end(), [&](auto& t) { return t.find(part) != std::string::npos; });
}
// Returns null when no visible button has exactly this label, so the tests use the plain pointer
// as a check for presence. If several match, the last one in tree order is returned.
Gtk::Button* buttonNamed(Gtk::Widget& root, const std::string& label) {
    Gtk::Button* found = nullptr;
    walk(root, [&](Gtk::Widget& w) {
        if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && std::string(b->get_label()) == label) found = b;
    });
    return found;
}
// Lists the labels in tree order, which lets a test check the sequence as well as the presence.
// Buttons without a text are left out.
std::vector<std::string> buttons(Gtk::Widget& root) {
    std::vector<std::string> out;
    walk(root, [&](Gtk::Widget& w) {
        if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && !b->get_label().empty()) out.push_back(b->get_label());
    });
    return out;
}

class SiriRemoteSurfacesTest : public ::testing::Test {
protected:
    // Widgets need a display. A fatal failure in SetUp() makes googletest skip the test body, so
    // nothing is drawn without one.
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        bluez.addAdapter("/org/bluez/hci0", true);
    }
    // The window goes first, because the widgets in it refer to the pairing, the input and the
    // automation. The pairing follows, then the automation before the control it was given by
    // reference.
    void TearDown() override {
        window.reset();
        pairing.reset();
        automation.reset();
        control.reset();
        input.reset();
        test::drainMainLoop();
        std::filesystem::remove_all(prefs);
    }
    // Called by a test after it has stored its defaults, since the input may read them when it is
    // built. The notes are dropped and the op is a constant: these tests look at widgets, not at
    // log lines.
    void make() {
        input = std::make_unique<SiriRemoteInput>(SiriRemoteInput::Dependencies{
            defaults, timeline, access,
            [this](HidRemoteSource::Listener& l) {
                return std::make_unique<HidRemoteSource>(tree.paths, HidDeviceWatch::folder(tree.paths), timeline, l);
            },
            nav, wizard, [](const std::string&) {}, [](std::function<void()> fn) { MainQueue::post(std::move(fn)); }});
        control = std::make_unique<BluetoothControl>(FakeBluez::busAddress());
        BluetoothPaneAutomation::Options options;
        options.searchPath = "";
        automation = std::make_unique<BluetoothPaneAutomation>(*control, options);
        pairing = std::make_unique<P>(P::Dependencies{*input, *automation, access, timeline,
                                                      [](const std::string&) {}, [] { return std::string("op"); }});
    }
    // Hands out the objects behind the pointers, so make() must have run, and the widgets built
    // from it must be gone before those objects are.
    SiriRemoteParts parts() { return SiriRemoteParts{*pairing, *input, *automation, appearance}; }
    void listen() {
        input->setEnabled(true);
        test::drainMainLoop();
        ASSERT_TRUE(input->listening());
    }
    void addRemote(const std::string& node, const std::string& uniq, unsigned minor) {
        tree.add(node, "0005:0000004C:00000266", uniq, orlen::test::remoteDescriptor(), minor);
        const std::size_t before = input->remotes->size();
        ASSERT_TRUE(MainQueue::runUntil([&] { return input->remotes->size() > before; }, 30));
        // Lets the surfaces take in the new remote, so a test can read their words straight after
        // this call.
        test::drainMainLoop();
    }
    // Shows `content` in a window of its own and waits for it to be on screen.
    void show(Gtk::Widget& content) {
        // The content is a managed widget, so the window owns it from set_child() on and destroys
        // it in TearDown().
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(600, 660);
        window->set_child(content);
        window->set_visible(true);
        // The window manager answers in its own time. A card that has not been mapped could not
        // show what leaving the screen does.
        ASSERT_TRUE(MainQueue::runUntil([&] { return window->get_mapped(); }, 30));
    }
    // Writes the stage directly and so bypasses the engine: no discovery, release or router mode
    // is started by it. The drain lets the surfaces redraw before the next check.
    void stage(P::Stage s) {
        pairing->stage = std::move(s);
        test::drainMainLoop();
    }

    FakeBluez bluez;
    HidTree tree;
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    std::filesystem::path prefs = orlen::test::freshFolder("prefs");
    Defaults defaults{"test.sirisurfaces", prefs, Defaults::Mode::Memory};
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    FakeAppearance appearance;
    NoNav nav;
    QuietWizard wizard;
    std::unique_ptr<SiriRemoteInput> input;
    std::unique_ptr<BluetoothControl> control;
    std::unique_ptr<BluetoothPaneAutomation> automation;
    std::unique_ptr<P> pairing;
    std::unique_ptr<Gtk::Window> window;
};


TEST_F(SiriRemoteSurfacesTest, CardFollowsTheStage) {
    make();
    auto* card = Gtk::make_managed<SiriRemotePairingCard>(true, parts());
    show(*card);

    // Idle with the remote given back: the ignoring line, then both idle actions.
    input->returnedToAppleTV = true;
    test::drainMainLoop();
    EXPECT_TRUE(shows(*card, "Orlen is ignoring the Siri Remote while it's with the Apple TV."));
    // Compares the whole list, so an extra button or another order fails too.
    EXPECT_EQ(buttons(*card), (std::vector<std::string>{"Pair with This Computer\u2026", "Give Back to Apple TV\u2026"}));

    // tryIt: the confirm button waits for a press.
    stage(P::TryIt{"Siri Remote", true, std::nullopt});
    EXPECT_TRUE(shows(*card, "Orlen hasn't received a press from your remote yet."));
    EXPECT_FALSE(buttonNamed(*card, "Yes, it moved")->get_sensitive());
    stage(P::TryIt{"Siri Remote", true, "down"});
    EXPECT_TRUE(shows(*card, "Orlen received: down"));
    EXPECT_TRUE(buttonNamed(*card, "Yes, it moved")->get_sensitive());

    // holdButtons: the sighting's words before and after the Connect chain.
    stage(P::HoldButtons{0});
    // The sighting is separate from the stage. A Connectable one with no Connect pressed gives the
    // words for what is about to happen.
    pairing->sighting = BluetoothPaneSight::Connectable{"Siri Remote"};
    test::drainMainLoop();
    EXPECT_TRUE(shows(*card, "Orlen is about to connect it.")) << ::testing::PrintToString(texts(*card));
    EXPECT_TRUE(buttonNamed(*card, "Cancel"));

    // Outcomes.
    stage(P::Confirmed{"Siri Remote", false});
    EXPECT_TRUE(shows(*card, "Your Siri Remote drives Orlen on this computer."));
    EXPECT_TRUE(shows(*card, "can't tell two remotes of this model apart"));
    // The flag says whether the remote can be told apart from others of its model. With false the
    // card adds the warning checked above, with true it leaves it out.
    stage(P::Confirmed{"Siri Remote", true});
    EXPECT_FALSE(shows(*card, "can't tell two remotes"));
    stage(P::Ambiguous{3});
    EXPECT_TRUE(shows(*card, "3 remotes answered at once, so Orlen chose none. Try again with only your remote nearby."));
    stage(P::ReturnConfirmed{});
    EXPECT_TRUE(shows(*card, "Done. Orlen ignores the remote until you pair it with this computer again."));
    // The remote still counts as given back from the start of this test, so the ignoring line
    // would apply. The outcome already says it and replaces it.
    EXPECT_FALSE(shows(*card, "Orlen is ignoring the Siri Remote")) << "the outcome alone after a give-back";

    // Names from outside are shown as they are: long, right-to-left, markup.
    const std::string longName(1000, 'x');
    for (const std::string& name : {longName, std::string("\u05e9\u05dc\u05d8 \u05e8\u05d7\u05d5\u05e7"),
                                    std::string("<b>\"Remote\" & 'co'</b>")}) {
        stage(P::Confirmed{name, true});
        // get_text() returns a label's text without its markup. If the name were parsed as markup,
        // the <b> would be missing here and the check would fail.
        EXPECT_TRUE(shows(*card, "Your " + name + " drives Orlen")) << name.substr(0, 20);
    }

    // A step shown before comes back as it was, and alone.
    stage(P::TryIt{"Siri Remote", true, std::nullopt});
    // This stage was last shown with a received press and a sensitive button. Coming back without
    // a press must make the button insensitive again, and nothing of the outcome may remain
    // visible.
    EXPECT_EQ(buttons(*card), (std::vector<std::string>{"Yes, it moved", "No, nothing moved"}));
    EXPECT_FALSE(buttonNamed(*card, "Yes, it moved")->get_sensitive());
    EXPECT_FALSE(shows(*card, "drives Orlen"));
    stage(P::Confirmed{longName, true});
    EXPECT_TRUE(shows(*card, "Your " + longName + " drives Orlen"));
    EXPECT_FALSE(shows(*card, "Orlen hasn't received a press"));
}

TEST_F(SiriRemoteSurfacesTest, CardWhileGivingBack) {
    make();
    auto* card = Gtk::make_managed<SiriRemotePairingCard>(false, parts());
    show(*card);
    // Not listening: presence unknown, the responds button is enabled.
    stage(P::Returning{});
    // An idle listener cannot tell whether the remote is still here. The card says so and leaves
    // the button enabled, so the person is not stuck.
    EXPECT_TRUE(shows(*card, "Orlen isn't listening for the remote right now"));
    EXPECT_TRUE(buttonNamed(*card, "The Apple TV responds")->get_sensitive());

    listen();
    // Listening, nothing attached: the remote has left.
    test::drainMainLoop();
    // The same empty list now means something, because the listener is running: the remote is
    // gone.
    EXPECT_TRUE(shows(*card, "The remote has left this computer. Now hand it to the Apple TV."));
    EXPECT_TRUE(buttonNamed(*card, "The Apple TV responds")->get_sensitive());

    // Present and drivable: Try Again only with a note that is not the opening one.
    addRemote("hidraw1", "aa:bb:cc:dd:ee:01", 1);
    // A precondition for the words below, which promise that Orlen forgets the remote itself. That
    // takes a Bluetooth adapter it can drive.
    ASSERT_TRUE(automation->canDrive());
    EXPECT_TRUE(shows(*card, "First, this computer lets go of the remote."));
    EXPECT_TRUE(shows(*card, "Orlen is forgetting the remote in Bluetooth Settings for you."));
    // The remote is known to be on this computer still, so the Apple TV cannot be confirmed yet.
    EXPECT_FALSE(buttonNamed(*card, "The Apple TV responds")->get_sensitive());
    EXPECT_FALSE(buttonNamed(*card, "Try Again"));
    // This note says that work is under way. Offering Try Again beside it would invite a second
    // start, so the button waits for a note with a result.
    pairing->releaseNote = std::string("Opening Bluetooth Settings\u2026");
    test::drainMainLoop();
    EXPECT_FALSE(buttonNamed(*card, "Try Again"));
    pairing->releaseNote = std::string("Bluetooth could not forget it.");
    test::drainMainLoop();
    EXPECT_TRUE(buttonNamed(*card, "Try Again"));
    EXPECT_TRUE(shows(*card, "Bluetooth could not forget it."));

}

TEST_F(SiriRemoteSurfacesTest, LeavingTheScreenCancelsOnlyAFlowUnderWay) {
    make();
    auto* card = Gtk::make_managed<SiriRemotePairingCard>(false, parts());
    show(*card);
    // Minimised: the flow goes on.
    // The window manager answers in its own time: each state is waited for.
    auto minimised = [&] {
        // A window without a surface yet counts as not minimised. Otherwise the state is a set of
        // flags, of which one bit is tested.
        auto surface = window->get_surface();
        return surface && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface->gobj())) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
    };
    stage(P::HoldButtons{0});
    window->minimize();
    ASSERT_TRUE(MainQueue::runUntil(minimised, 30));
    // Gives the card the chance to react to the change before the stage is read; without it a
    // cancel could come too late to be seen.
    test::drainMainLoop();
    EXPECT_EQ(pairing->stageName(), "holdButtons");
    window->unminimize();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !minimised(); }, 30));
    test::drainMainLoop();
    // An outcome stays for next time.
    stage(P::Confirmed{"Siri Remote", true});
    // Hiding the card is leaving the screen as well, but a finished outcome has nothing left to
    // cancel.
    card->set_visible(false);
    test::drainMainLoop();
    EXPECT_EQ(pairing->stageName(), "confirmed");
    card->set_visible(true);
    test::drainMainLoop();
    // Leaving while the remote is being put into pairing mode cancels.
    stage(P::HoldButtons{0});
    // Hides the window and not the card, so the card has to notice through its parent that it is
    // no longer on screen.
    window->set_visible(false);
    test::drainMainLoop();
    EXPECT_EQ(pairing->stageName(), "idle");
}

TEST_F(SiriRemoteSurfacesTest, WindowSituationsAndActionBar) {
    // Ends in 09, while the remote added later ends in 01. That difference is what makes the
    // connected remote a stranger to this computer.
    defaults.set("orlen.siriRemote.enrolledDevice", Defaults::Value::array({"aa:bb:cc:dd:ee:09", "76", "614"}));
    make();
    int settingsOpened = 0;
    SettingsRequest settings([&] { ++settingsOpened; });
    auto* view = Gtk::make_managed<SiriRemoteWizardView>(parts(), timeline, SiriRemoteWizardView::Options{true, &settings, {}});
    show(*view);

    // Nothing connected: the pair button is the default.
    listen();
    test::drainMainLoop();
    EXPECT_EQ(view->situation(), RemoteSituation::noRemote);
    EXPECT_TRUE(shows(*view, "The remote is not connected to this computer."));
    EXPECT_TRUE(shows(*view, "Its address"));
    // Compares the widget GTK would activate on Enter with the button found by its words, so both
    // the choice and the widget have to be right.
    EXPECT_EQ(gtk_window_get_default_widget(window->gobj()),
              GTK_WIDGET(buttonNamed(*view, "Pair with This Computer\u2026")->gobj()));

    // Another remote than the enrolled one: Use This Remote is the default.
    addRemote("hidraw1", "aa:bb:cc:dd:ee:01", 1);
    EXPECT_EQ(view->situation(), RemoteSituation::connectedNotBound);
    EXPECT_TRUE(shows(*view, "Connected to this computer: "));
    // The address row belongs to the enrolled remote that is missing. It must go once some remote
    // is connected.
    EXPECT_FALSE(shows(*view, "Its address"));
    EXPECT_EQ(gtk_window_get_default_widget(window->gobj()),
              GTK_WIDGET(buttonNamed(*view, "Use This Remote\u2026")->gobj()));

    // Given back: Give Back insensitive, Pair the default.
    input->returnedToAppleTV = true;
    test::drainMainLoop();
    EXPECT_EQ(view->situation(), RemoteSituation::withAppleTV);
    EXPECT_FALSE(buttonNamed(*view, "Give Back to Apple TV\u2026")->get_sensitive());
    EXPECT_EQ(gtk_window_get_default_widget(window->gobj()),
              GTK_WIDGET(buttonNamed(*view, "Pair with This Computer\u2026")->gobj()));
    input->returnedToAppleTV = false;

    // A flow under way: Working on it (with nothing connected), Cancel only.
    tree.remove("hidraw1");
    // The listener learns of the removal through the main loop. The flow's words are to be seen
    // with no remote connected, so the list must be empty first.
    ASSERT_TRUE(MainQueue::runUntil([&] { return input->remotes->empty(); }, 30));
    stage(P::HoldButtons{0});
    EXPECT_TRUE(shows(*view, "Working on it\u2026"));
    auto bar = buttons(*view);
    EXPECT_EQ(std::count(bar.begin(), bar.end(), "Pair with This Computer\u2026"), 0);
    EXPECT_TRUE(buttonNamed(*view, "Cancel"));
    EXPECT_FALSE(shows(*view, "Swipes"));
    // Cancel stands beside More Remote Settings…, after it.
    auto tail = [](std::vector<std::string> all, std::size_t n) {
        // Takes the last n labels, or the whole list when it has fewer, so the subtraction cannot
        // reach before the beginning. With n = 2 and five labels it returns the fourth and fifth.
        return std::vector<std::string>(all.end() - std::ptrdiff_t(std::min(n, all.size())), all.end());
    };
    EXPECT_EQ(tail(bar, 2), (std::vector<std::string>{"More Remote Settings\u2026", "Cancel"}));

    // More Remote Settings asks for the remote section.
    g_signal_emit_by_name(buttonNamed(*view, "More Remote Settings\u2026")->gobj(), "clicked");
    test::drainMainLoop();
    // The click must both name the section and open the settings once. Naming it alone would leave
    // the person looking at the same window.
    EXPECT_EQ(settings.requestedTab(), std::optional<std::string>("remote"));
    EXPECT_EQ(settingsOpened, 1);

    // The flow over: the situation's row above More Remote Settings… again.
    stage(P::Idle{});
    EXPECT_TRUE(shows(*view, "Swipes"));
    // The buttons hidden during the flow are back in their order, with More Remote Settings last
    // and no Cancel behind it.
    EXPECT_EQ(tail(buttons(*view), 4),
              (std::vector<std::string>{"Record What the Remote Sends", "Give Back to Apple TV\u2026",
                                        "Pair with This Computer\u2026", "More Remote Settings\u2026"}));
    EXPECT_EQ(gtk_window_get_default_widget(window->gobj()),
              GTK_WIDGET(buttonNamed(*view, "Pair with This Computer\u2026")->gobj()));

    // Capturing.
    input->startCapture();
    test::drainMainLoop();
    EXPECT_TRUE(buttonNamed(*view, "Recording\u2026 swipe now"));
    EXPECT_TRUE(shows(*view, "0 report(s)"));
    // Ends the recording before the fixture is torn down.
    input->stopCapture();
}

TEST_F(SiriRemoteSurfacesTest, DiagramPixelsAndLabel) {
    // In decimal this is 53, 132, 228, the colour a lit button must have in the checks below.
    const Gdk::RGBA accent("#3584e4");
    auto draw = [&](SiriRemoteDiagram::Mode mode, bool dark) {
        // The canvas is larger than the drawing on purpose: 100 by 260 leaves a margin in which
        // anything drawn too far out can be found.
        return qx::QXRender::pixels(100, 260, 1, [&](Gtk::Snapshot& s) {
            SiriRemoteDiagram::drawRemote(s, mode, dark, accent);
        });
    };
    auto near = [](qx::QXPixels::Pixel p, int r, int g, int b) {
        // Allows 3 steps a channel for rounding. A grey of 0.98 is 249.9 out of 255, checked as
        // 250, and 0.22 is 56.1, checked as 56.
        return std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3;
    };
    const auto hold = draw(SiriRemoteDiagram::Mode::hold, false);
    EXPECT_TRUE(near(hold.at(38, 30), 250, 250, 250)) << "clickpad grey 0.98";
    EXPECT_TRUE(near(hold.at(13, 104), 0x35, 0x84, 0xe4)) << "Back lit";
    EXPECT_TRUE(near(hold.at(54, 128), 0x35, 0x84, 0xe4)) << "Volume Up lit";
    // The two modes light different buttons, so the checks come in pairs: what one mode lights
    // must be plain in the other.
    EXPECT_FALSE(near(hold.at(45, 104), 0x35, 0x84, 0xe4)) << "TV not lit while holding";
    const auto map = draw(SiriRemoteDiagram::Mode::map, true);
    EXPECT_TRUE(near(map.at(5, 200), 56, 56, 56)) << "body grey 0.22";
    EXPECT_TRUE(near(map.at(45, 104), 0x35, 0x84, 0xe4)) << "TV lit";
    EXPECT_FALSE(near(map.at(54, 128), 0x35, 0x84, 0xe4)) << "Volume Up not lit";
    // Nothing is drawn outside 78 × 236.
    for (const auto* px : {&hold, &map})
        for (int y = 0; y < px->height; ++y)
            for (int x = 0; x < px->width; ++x)
                if (x >= 78 || y >= 236) {
                    // ASSERT stops at the first stray pixel; EXPECT would report each one of a
                    // misplaced shape.
                    ASSERT_EQ(px->at(x, y).a, 0) << x << "," << y;
                }

    auto* shown = Gtk::make_managed<SiriRemoteDiagram>(SiriRemoteDiagram::Mode::map, appearance);
    show(*shown);
    auto& diagram = *shown;
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(diagram.gobj()), GTK_ACCESSIBLE_ROLE_IMG));
    // GTK returns null when the property has the expected value, and otherwise a new string with
    // the actual one, which the caller frees. Freeing null does nothing.
    char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(diagram.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                     SiriRemoteDiagram::mapLabel);
    EXPECT_EQ(wrong, nullptr);
    g_free(wrong);
    // Changing the mode has to change the spoken label along with the picture.
    diagram.setMode(SiriRemoteDiagram::Mode::hold);
    wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(diagram.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                               SiriRemoteDiagram::holdLabel);
    EXPECT_EQ(wrong, nullptr);
    g_free(wrong);
}

// A symbol given no colour takes its text's from where it stands, as drawn:
// on the light scheme's pale ground it is dark, not the toolkit's default.
TEST_F(SiriRemoteSurfacesTest, SymbolWithoutColourTakesItsText) {
    auto* row = RemoteLook::symbolLabel("exclamationmark.triangle", "Words", RemoteLook::Font::body, nullptr, 15);
    show(*row);
    test::drainMainLoop();
    auto* mark = dynamic_cast<RemoteSymbol*>(row->get_first_child());
    ASSERT_TRUE(mark);
    // Before layout the symbol has no width, and there would be nothing to draw into the file.
    ASSERT_TRUE(MainQueue::runUntil([&] { return mark->get_width() > 0; }, 30));
    const auto path = orlen::test::freshFolder("symbol") / "mark.png";
    ASSERT_EQ(qx::QXRender::png(path, *mark, 1), std::nullopt);
    auto px = qx::QXPixels::readPng(path);
    ASSERT_TRUE(px);
    GdkRGBA text;
    // The colour is read from the label beside the symbol, so the test follows the theme instead
    // of fixing a value. The call is deprecated in GTK, hence the guards that silence the warning.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(row->get_last_child()->gobj())), &text);
    G_GNUC_END_IGNORE_DEPRECATIONS
    int inked = 0, matching = 0;
    for (int y = 0; y < px->height; ++y)
        for (int x = 0; x < px->width; ++x)
            if (auto p = px->at(x, y); p.a > 200) {
                ++inked;
                // Only nearly opaque pixels get here, since the soft edges are blended and would
                // differ. A channel may be off by 8 for rounding.
                matching += std::abs(p.r - int(text.red * 255)) <= 8 && std::abs(p.g - int(text.green * 255)) <= 8;
            }
    // Guards the comparison after it: with an empty picture both counts would be 0 and would
    // agree.
    EXPECT_GT(inked, 10);
    EXPECT_EQ(matching, inked) << "drawn in the text's colour";
    std::filesystem::remove_all(path.parent_path());
}

TEST_F(SiriRemoteSurfacesTest, SnapshotAttemptsBothAndKeepsTheFailedStatus) {
    make();
    const auto folder = orlen::test::freshFolder("shots");
    // A folder with the picture's name makes this one write fail without touching the other.
    std::filesystem::create_directories(folder / "wizard-light.png");  // the light write cannot replace a folder
    stage(P::HoldButtons{0});
    const int status = SiriRemoteWizardShot::snapshot(folder, *pairing, *input, *automation, timeline,
                                                      OffscreenShot::write);
    // The status of the failed light picture must survive the dark one that succeeds after it. The
    // dark file checked below shows that the second attempt was still made.
    EXPECT_EQ(status, 3);
    EXPECT_EQ(pairing->stageName(), "holdButtons") << "a picture of the window cancels nothing";
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / "wizard-dark.png"));
    auto dark = qx::QXPixels::readPng(folder / "wizard-dark.png");
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->width, 1120);
    EXPECT_GT(dark->height, 400);
    // The grey it stands on, and the window's words drawn on it.
    const auto corner = dark->at(dark->width - 2, dark->height / 2);
    // Sampled two pixels from the right edge at half height, where the plain ground shows.
    EXPECT_EQ(corner, (qx::QXPixels::Pixel{33, 33, 33, 255}));
    // Counts pixels with a red above 180 in the top 120 rows. The ground has 33, so they must come
    // from what is drawn on it; the height check above ensures that these rows exist.
    int bright = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < dark->width; ++x) bright += dark->at(x, y).r > 180;
    EXPECT_GT(bright, 200) << "the title in light text";
    std::filesystem::remove_all(folder);
}

TEST_F(SiriRemoteSurfacesTest, MenuItemsPresentTheWindowThenBegin) {
    make();
    int presented = 0;
    std::string stageWhenPresented;
    // Notes the stage at the moment the window is presented. The order can then be checked: still
    // idle at that point, returning once the item has run.
    SiriRemoteCommands commands([&] { ++presented, stageWhenPresented = pairing->stageName(); }, *pairing);
    auto items = commands.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].label, RemoteSituation::pairLabel());
    EXPECT_EQ(items[1].label, RemoteSituation::giveBackLabel());
    // The second item is the give-back, as its label has just shown.
    items[1].run();
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(stageWhenPresented, "idle");
    EXPECT_EQ(pairing->stageName(), "returning");
}

// The off-screen gate proves itself: decoys refused (yellow, 1 point, still
// growing), controls accepted (real controls, 480 points, grown on appear).
TEST_F(SiriRemoteSurfacesTest, OffscreenGateSelfTest) {
    const auto result = OffscreenShotSelftest::selftest();
    EXPECT_EQ(result.failures, std::vector<std::string>{});
    EXPECT_EQ(result.measured.size(), 7u) << ::testing::PrintToString(result.measured);
    OffscreenShot::Bitmap bm;
    bm.width = 100;
    bm.height = 1;
    bm.bytesPerRow = 400;
    // One row of 100 pixels with 4 bytes each. The first becomes 255, 204, 0 and the other 99 stay
    // zero, so the fraction is 1 in 100.
    bm.data.assign(400, 0);
    bm.data[0] = 255, bm.data[1] = 204;  // one placeholder pixel: exactly 1 %
    EXPECT_DOUBLE_EQ(OffscreenShot::placeholderFraction(bm), 0.01);
    EXPECT_TRUE(OffscreenShot::isPlaceholder(249, 210, 6));
    // Each refused sample misses in one channel alone: red 248, green 197, then blue 7. The
    // accepted one above sits just inside for red and blue with 249 and 6.
    EXPECT_FALSE(OffscreenShot::isPlaceholder(248, 204, 0));
    EXPECT_FALSE(OffscreenShot::isPlaceholder(255, 197, 0));
    EXPECT_FALSE(OffscreenShot::isPlaceholder(255, 204, 7));
    // A planar bitmap keeps its channels apart, so the pixel test does not apply to it. It counts
    // as entirely placeholder and is refused, not let through.
    bm.planar = true;
    EXPECT_EQ(OffscreenShot::placeholderFraction(bm), 1.0);
}

}  // namespace
