// The clamshell window under Xvfb over the real lid hold on python-dbusmock's
// logind (a bus of the test's own): the first reading, the default button and
// its read-back, a refusal, the drawings and the off-screen pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "ChannelKeys/ClamshellPolicy.hpp"
#include "MainWindow/OffscreenShot.hpp"
#include "OrlenApp/Television/ClamshellControl.hpp"
#include "OrlenApp/Television/ClamshellDiagram.hpp"
#include "OrlenApp/Television/ClamshellWizardView.hpp"
#include "TelevisionSnapshot/ClamshellWizardShot.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/LidSwitchHold.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "QXMenuKit/QXSymbol.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "support/MockBus.hpp"
#include "support/TestEnv.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/Waits.hpp"

// Checks the clamshell settings view from outside, by the labels it shows, its button's state, the
// lines it logs and the lid holds a second bus client can see. The fixture starts a mock logind,
// open() builds the control and the view over it, and each press goes through pressAndWait(),
// which turns the main loop until the view is no longer busy. A reading arrives only while that
// loop runs, so the tests wait for the first one before they press. The diagram and snapshot tests
// at the end need the display but neither the bus nor the fixture.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using test::kLogin;
using test::kLoginPath;
using test::kMock;
using test::kWait;
using test::MockBus;

// The toolkit's test accessibility back end, so accessible labels can be read.
const bool kA11y = (setenv("GTK_A11Y", "test", 1), true);

// Depth first, a widget before its children, the root included. The next sibling is read after the
// child's subtree was visited, so fn must not unparent or reorder widgets.
void walk(Gtk::Widget& w, const std::function<void(Gtk::Widget&)>& fn) {
    fn(w);
    for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) walk(*c, fn);
}
// is_visible() also asks the parents, so a label inside a hidden container is left out. No window
// is needed, which lets the diagram test use this on a bare widget.
std::vector<std::string> shownTexts(Gtk::Widget& root) {
    std::vector<std::string> out;
    walk(root, [&](Gtk::Widget& w) {
        if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->is_visible()) out.push_back(l->get_text());
    });
    return out;
}
// Matches a label's whole text; a sentence that is only part of a longer label does not count.
bool shows(Gtk::Widget& root, const std::string& text) {
    auto all = shownTexts(root);
    return std::ranges::find(all, text) != all.end();
}

class ClamshellWindowTest : public ::testing::Test {
protected:
    // The bus has to be up before open(), which hands its address to the control. A failed
    // assertion here skips the test body but still runs TearDown, hence the null check there.
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        mock_.start("logind", kLogin);
    }
    void TearDown() override {
        if (window_) window_->destroy();
        test::drainMainLoop();
        delete window_;  // the test's own: destroying it only lets the toolkit's hold go
        window_ = nullptr;
    }
    // The view gets a raw pointer to control_, so the control must outlive it: TearDown deletes
    // the window, and the view with it, before the fixture's members go. The returned reference is
    // good until then. The floor of 15 and the cost of 15.8 come back in the sentences the first
    // test looks for.
    ClamshellWizardView& open() {
        control_ = std::make_unique<ClamshellControl>(defaults_, mock_.address(),
                                                      [this](const std::string& l) { lines_.push_back(l); }, center_);
        window_ = new Gtk::Window();
        ClamshellWizardView::Options options;
        options.floorPercent = 15;
        options.cost = [] { return ClamshellPolicy::costSentence(true, true, 15.8); };
        auto* view = Gtk::make_managed<ClamshellWizardView>(control_.get(), appearance_,
                                                            std::make_shared<ManualTimeline>(), options);
        window_->set_child(*view);
        window_->set_visible(true);
        return *view;
    }
    // Asks through a connection of its own, so the count is what logind lists and not what the
    // view believes. It is also 0 when no list comes back.
    int listed() {
        LidSwitchHold reader(mock_.address());
        auto list = reader.inhibitors();
        int n = 0;
        if (list)
            for (auto& i : *list) n += i.what == "handle-lid-switch" && i.who == "Orlen Player" && i.mode == "block";
        return n;
    }
    // Return as the window's default action takes it.
    static void pressReturn(ClamshellWizardView& view) {
        // The action is looked up from the view to its window, which activates its default widget.
        // The result is dropped; pressAndWait() tells whether a press landed.
        gtk_widget_activate_action(GTK_WIDGET(view.gobj()), "default.activate", nullptr);
    }
    // Presses (the button's press lands after its short animation) and waits
    // for the read-back; answers whether the press was taken, and how the
    // view stood just after it: busy, the button greyed.
    struct Press {
        // The starting values are the failing ones: a press that never lands leaves busy false and
        // sensitive true, which the checks after it reject.
        bool taken = false, busy = false, sensitive = true;
    };
    static Press pressAndWait(ClamshellWizardView& view, const std::function<void()>& how) {
        Press p;
        // Busy and sensitivity are sampled inside the click, because by the time the wait below
        // ends the read-back has already changed both.
        auto c = view.button().signal_clicked().connect([&] {
            p.taken = true;
            p.busy = view.busy();
            p.sensitive = view.button().get_sensitive();
        });
        how();
        // Needs both halves: before the animated press lands the view is not busy yet, and waiting
        // for that alone would end at once.
        EXPECT_TRUE(MainQueue::runUntil([&] { return p.taken && !view.busy(); }, kWait));
        // The handler holds a reference to the local p, so it must be gone before this returns; a
        // later press would otherwise write to a dead object.
        c.disconnect();
        return p;
    }

    // Members are destroyed in reverse order, so control_ goes before the bus, the defaults, the
    // centre and lines_, which its log callback writes to.
    MockBus mock_;
    Defaults defaults_{"clamshell", test::freshFolder("prefs"), Defaults::Mode::Memory};
    NotificationCenter center_;
    FakeAppearance appearance_;
    std::vector<std::string> lines_;
    std::unique_ptr<ClamshellControl> control_;
    Gtk::Window* window_ = nullptr;
};

TEST_F(ClamshellWindowTest, ChecksFirstThenTurnsOnAndOffWithReturnReadingTheStateBack) {
    auto& view = open();
    // The main loop has not turned since open(), so this is the state before any answer.
    EXPECT_EQ(view.stateLine(), "Checking\u2026");
    EXPECT_EQ(view.button().get_label(), "Turn On");
    EXPECT_FALSE(view.button().get_sensitive());
    // Return goes to the button, which takes nothing while greyed.
    EXPECT_EQ(gtk_window_get_default_widget(window_->gobj()), GTK_WIDGET(view.button().gobj()));

    ASSERT_TRUE(MainQueue::runUntil([&] { return view.reading().has_value(); }, kWait));
    EXPECT_TRUE(shows(view, "Off. Closing the lid on battery stops the television."));
    EXPECT_TRUE(view.button().get_sensitive());
    // 100 / 15.8 is 6.33, shown as 6.3 hours.
    EXPECT_TRUE(shows(view, "Right now this computer uses 15.8% of its battery an hour, so about 6.3 hours from full."));
    EXPECT_TRUE(shows(view, "The battery reaches 15%"));

    const auto on = pressAndWait(view, [&] { pressReturn(view); });
    EXPECT_TRUE(on.taken) << "Return presses the default button";
    EXPECT_TRUE(on.busy);
    EXPECT_FALSE(on.sensitive) << "no second press while the change is out";
    EXPECT_TRUE(shows(view, "On. Closing the lid keeps the television playing."));
    EXPECT_EQ(view.button().get_label(), "Turn Off");
    EXPECT_EQ(listed(), 1);
    EXPECT_TRUE(control_->flag());

    ASSERT_TRUE(pressAndWait(view, [&] { view.button().activate(); }).taken);
    EXPECT_TRUE(shows(view, "Off. Closing the lid on battery stops the television."));
    EXPECT_EQ(view.button().get_label(), "Turn On");
    // Waited for, unlike the count after turning on: a logind hold ends when its file descriptor
    // closes, which brings no reply to wait on.
    EXPECT_TRUE(MainQueue::runUntil([&] { return listed() == 0; }, kWait));
    EXPECT_EQ(lines_, (std::vector<std::string>{
                          "clamshell: closing the lid on battery is now allowed",
                          "clamshell: closing the lid on battery is now back to the computer's own setting"}));
}

TEST_F(ClamshellWindowTest, ARefusalReadsBackOffAndTheFactsLineNamesADockedLid) {
    // Both mock changes come before open(), so that the first reading already finds the docked
    // setting. Inhibit now raises, and the text of that exception is what the log line carries in
    // brackets.
    mock_.call(kLogin, kLoginPath, kMock, "AddMethod",
               g_variant_new("(sssss)", "org.freedesktop.login1.Manager", "Inhibit", "ssss", "h",
                             "raise dbus.exceptions.DBusException('Permission denied', "
                             "name='org.freedesktop.DBus.Error.AccessDenied')"));
    mock_.call(kLogin, kLoginPath, kMock, "AddProperty",
               g_variant_new("(ssv)", "org.freedesktop.login1.Manager", "HandleLidSwitchDocked",
                             g_variant_new_string("ignore")));
    auto& view = open();
    ASSERT_TRUE(MainQueue::runUntil([&] { return view.reading().has_value(); }, kWait));
    EXPECT_TRUE(shows(view, "With a television attached, this computer already ignores the lid (docked)."));
    ASSERT_TRUE(pressAndWait(view, [&] { view.button().activate(); }).taken);
    EXPECT_TRUE(shows(view, "Off. Closing the lid on battery stops the television."));
    EXPECT_EQ(view.button().get_label(), "Turn On");
    EXPECT_TRUE(view.button().get_sensitive()) << "enabled again after the read-back";
    EXPECT_FALSE(control_->flag());
    EXPECT_EQ(lines_, (std::vector<std::string>{"clamshell: the system refused the change (Permission denied)"}));
}

TEST_F(ClamshellWindowTest, TheWindowKeepsItsMinimumAndScrollsItsMiddle) {
    auto& view = open();
    int minimum = 0, natural = 0, b1 = 0, b2 = 0;
    view.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
    EXPECT_EQ(minimum, ClamshellWizardView::minWidth);
    // Height is measured at the smallest width, where wrapped text needs the most lines.
    view.measure(Gtk::Orientation::VERTICAL, ClamshellWizardView::minWidth, minimum, natural, b1, b2);
    EXPECT_GE(minimum, ClamshellWizardView::minHeight);
    EXPECT_LT(minimum, 600) << "the middle scrolls instead of growing the window";
    bool scroller = false;
    walk(view, [&](Gtk::Widget& w) { scroller |= dynamic_cast<Gtk::ScrolledWindow*>(&w) != nullptr; });
    EXPECT_TRUE(scroller);
}

TEST(ClamshellDiagram, OneLabelPerModeAndTheFloorInTheBatteryRow) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    FakeAppearance appearance;
    using D = ClamshellDiagram;
    EXPECT_EQ(D::offRamps(8), (std::vector<D::OffRamp>{{"tv.slash", "The television is unplugged"},
                                                       {"xmark.circle", "Orlen quits"},
                                                       {"battery.25", "The battery reaches 8%"},
                                                       {"arrow.counterclockwise",
                                                        "Orlen stops for any reason, even a crash"}}));
    for (auto mode : {D::Mode::problem, D::Mode::allowed, D::Mode::offRamps}) {
        D diagram(mode, appearance, 8);
        // Returns null when the label matches, else a newly allocated string with the value found,
        // which the caller frees; g_free() accepts null.
        char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(diagram.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                         D::accessibleLabel(mode));
        EXPECT_EQ(wrong, nullptr);
        g_free(wrong);
        // Nothing inside is read on its own.
        for (auto* c = diagram.get_first_child(); c; c = c->get_next_sibling())
            EXPECT_TRUE(gtk_test_accessible_has_state(GTK_ACCESSIBLE(c->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN));
        if (mode != D::Mode::offRamps) {
            EXPECT_TRUE(shows(diagram, D::caption(mode)));
        }
    }
    // One side is made a std::string so that the texts are compared and not two pointers.
    EXPECT_NE(std::string(D::accessibleLabel(D::Mode::problem)), D::accessibleLabel(D::Mode::allowed));
    // Every off-ramp symbol is one the app can draw.
    for (const auto& ramp : D::offRamps(10)) EXPECT_TRUE(qx::QXSymbol::exists(ramp.symbol)) << ramp.symbol;
}

TEST(ClamshellSnapshot, WritesBothPicturesIntoANewFolderOrSaysTheWriteFailed) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    const auto root = test::freshFolder("clamshell-shots");
    // Two levels that do not exist yet, so the snapshot has to create the parent as well.
    const auto folder = root / "new" / "shots";
    EXPECT_EQ(ClamshellWizardShot::snapshot(folder, 10, std::make_shared<ManualTimeline>(), OffscreenShot::write), 0);
    for (auto [name, grey] : {std::pair{"clamshell-light.png", 247}, std::pair{"clamshell-dark.png", 33}}) {
        auto png = qx::QXPixels::readPng(folder / name);
        ASSERT_TRUE(png) << name;
        EXPECT_EQ(png->width, 1120);
        EXPECT_GT(png->height, 1000) << "the full natural height";
        // Samples the background two pixels in from the right edge, x = 1118 of 1120, at half
        // height: a light grey in one picture and a dark one in the other, fully opaque in both.
        EXPECT_EQ(png->at(png->width - 2, png->height / 2), (qx::QXPixels::Pixel{grey, grey, grey, 255})) << name;
    }
    // A folder that cannot be made: the write fails, status 3.
    std::ofstream(root / "file") << "x";
    // "file" is a regular file, closed at the end of the statement above, so no folder can be made
    // beneath it.
    EXPECT_EQ(ClamshellWizardShot::snapshot(root / "file" / "shots", 10, std::make_shared<ManualTimeline>(),
                                            OffscreenShot::write), 3);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace orlen
