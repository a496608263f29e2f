// The bridge between the application and the menu kit: the style derived
// from the palette, the cards it runs (on a display of its own with openbox),
// the updater's hooks and the app's picker width.
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/text.h>
#include <gtkmm/window.h>

#include "../QXMenuKit/Pictures.hpp"
#include "../QXMenuKit/PinnedFont.hpp"
#include "MenuKit/MenuKitBridge.hpp"
#include "MenuKit/OPicker.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "Updater/QXUpdate.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::WmDisplay;
using Rgba = MenuKitBridge::Rgba;

namespace {

TEST(MenuKitBridge, ShippedTokens) {
    // Both schemes go through the same checks, and the trace names the scheme in any failure,
    // since the line numbers alone would not tell them apart.
    for (bool dark : {false, true}) {
        const Palette& p = Palette::forScheme(dark);
        const auto t = MenuKitBridge::tokens(p, dark);
        SCOPED_TRACE(dark ? "dark" : "light");
        EXPECT_EQ(t.muted, MenuKitBridge::from(p.textSecondary));
        EXPECT_EQ(t.dangerInk, MenuKitBridge::from(p.failureText));
        // The shipped accents need no darkening.
        EXPECT_EQ(t.accent, MenuKitBridge::from(p.accent));
        EXPECT_EQ(t.onAccent, dark ? MenuKitBridge::darkInk : MenuKitBridge::white);
        EXPECT_DOUBLE_EQ(t.line.a, 0.32);
        EXPECT_DOUBLE_EQ(t.accentSoft.a, dark ? 0.22 : 0.14);
        EXPECT_DOUBLE_EQ(t.hover.a, dark ? 0.08 : 0.06);
    }
    // A faint secondary text falls back to the primary one.
    Palette faint = Palette::light();
    // faint is a local copy, so the shared light palette stays as it is for later tests. Giving
    // the text the surface's own colour is the extreme case of text that cannot be read there.
    faint.textSecondary = faint.surface;
    EXPECT_EQ(MenuKitBridge::tokens(faint, false).muted, MenuKitBridge::from(faint.textPrimary));

    const qx::QXMenuStyle style = MenuKitBridge::style();
    EXPECT_EQ(style.brand, std::optional<std::string>("Orlen Player"));
    // Stops here on a null mark, because the next line dereferences it.
    ASSERT_TRUE(style.mark);
    EXPECT_GT(style.mark->get_width(), 0);
    EXPECT_DOUBLE_EQ(style.light.radius, 10);
    EXPECT_EQ(style.material, qx::QXMenuMaterial::solid);
}

TEST(MenuKitBridge, ContrastAccentAndInk) {
    // Compositing: a clear foreground is the background itself.
    EXPECT_DOUBLE_EQ(MenuKitBridge::contrast({0, 0, 0, 0}, {1, 1, 1, 1}), 1);
    // By the WCAG formula this is (1 + 0.05) / (0 + 0.05) = 21, the highest ratio there is. The
    // tolerance absorbs the rounding of that division.
    EXPECT_NEAR(MenuKitBridge::contrast({0, 0, 0, 1}, {1, 1, 1, 1}), 21, 1e-9);
    // A colour that already reads keeps its own alpha.
    const Rgba deep{0.1, 0.2, 0.5, 0.4};
    EXPECT_EQ(MenuKitBridge::legibleAccent(deep), deep);
    // A grey between the two inks' bars takes one step, and comes back opaque.
    const Rgba grey{0.474, 0.474, 0.474, 0.7};
    // One step multiplies the channels by 0.97, so 0.474 becomes 0.45978. Taken as opaque, the
    // grey gives white text about 4.36:1 before the step and 4.59:1 after it, either side of 4.5.
    // A different step factor or bar therefore shows up here.
    const Rgba stepped = MenuKitBridge::legibleAccent(grey);
    EXPECT_DOUBLE_EQ(stepped.r, 0.474 * 0.97);
    EXPECT_DOUBLE_EQ(stepped.a, 1);
    // A colour that never reads stops after 60 steps.
    const Rgba never = MenuKitBridge::legibleAccent({NAN, 0.5, 0.5, 0.3});
    // Comparisons with NaN are false, so no amount of darkening can satisfy the bar and the step
    // limit has to end the loop. Green goes from 0.5 to about 0.08. Red is left unchecked because
    // NaN does not compare equal even to itself.
    EXPECT_DOUBLE_EQ(never.g, 0.5 * std::pow(0.97, 60));
    EXPECT_DOUBLE_EQ(never.a, 1);
    // Better ink either side of the crossing.
    EXPECT_EQ(MenuKitBridge::betterInk({0.9, 0.9, 0.9, 0.2}), MenuKitBridge::darkInk);
    EXPECT_EQ(MenuKitBridge::betterInk({0.2, 0.2, 0.2, 1}), MenuKitBridge::white);
}

TEST(MenuKitBridge, ContentsAndAnswers) {
    const auto n = MenuKitBridge::noticeContent("T", "M");
    EXPECT_EQ(n.confirm, "OK");
    // A notice has a single answer, so its key handling must not believe there is a cancel button.
    EXPECT_FALSE(n.keys().hasCancel);
    const auto c = MenuKitBridge::confirmContent("T", "M", "Delete", "Keep", true);
    EXPECT_EQ(c.cancel, std::optional<std::string>("Keep"));
    EXPECT_TRUE(c.destructive);
    const auto p = MenuKitBridge::promptContent("T", "M", "Apply", "hint", "start");
    // promptContent takes no cancel label; the word comes from the bridge itself, unlike
    // confirmContent, where the caller passes it.
    EXPECT_EQ(p.cancel, std::optional<std::string>("Cancel"));
    ASSERT_TRUE(p.field);
    EXPECT_EQ(p.field->initial, "start");

    using R = qx::QXDialogResult;
    struct Case {
        R result;
        bool allowsEmpty;
        std::optional<std::string> want;
    };
    // A confirmed text comes back untrimmed, so " x " keeps its spaces. Confirming without a text
    // counts as confirming an empty one, and allowsEmpty decides between "" and no answer.
    // Canceled and alternate give no answer even when empty text is allowed, and alternate does so
    // even though it carries "x".
    const Case cases[] = {
        {R::confirmed(std::string(" x ")), false, " x "},  {R::confirmed(std::string()), true, ""},
        {R::confirmed(std::string()), false, std::nullopt}, {R::confirmed(), true, ""},
        {R::confirmed(), false, std::nullopt},              {R::canceled(), true, std::nullopt},
        {R::alternate(std::string("x")), true, std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(MenuKitBridge::promptAnswer(k.result, k.allowsEmpty), k.want);

    EXPECT_EQ(MenuKitBridge::UpdaterWords::upToDateBody(42, "1.2", std::nullopt),
              "Build 42 (v1.2) is the newest published build.");
    // The date adds a clause before the full stop; without one, as above, the clause is dropped
    // whole.
    EXPECT_EQ(MenuKitBridge::UpdaterWords::upToDateBody(42, "1.2", std::string("May 3")),
              "Build 42 (v1.2) is the newest published build, published May 3.");
    // The argument order differs from upToDateBody: here the version comes before the build.
    EXPECT_EQ(MenuKitBridge::UpdaterWords::availableBody("1.3", 43),
              "v1.3 (43) is ready. Install it now? The app will relaunch.");
}

TEST(OPicker, Width) {
    // With no titles the requested minimum alone decides, held between 137 and 360: 0 is raised to
    // 137, 200 passes through and 500 is cut to 360.
    EXPECT_DOUBLE_EQ(OPickerWidth::width({}, 0), 137);
    EXPECT_DOUBLE_EQ(OPickerWidth::width({}, 200), 200);
    EXPECT_DOUBLE_EQ(OPickerWidth::width({}, 500), 360);
    auto fixed = [](const std::string&) { return 100.2; };
    // The widest title is rounded up and 57 added: 100.2 becomes 101, then 158. Below, a requested
    // minimum of 170 wins over that 158.
    EXPECT_DOUBLE_EQ(OPickerWidth::width({"a", "b"}, 0, fixed), 158);
    EXPECT_DOUBLE_EQ(OPickerWidth::width({"a"}, 170, fixed), 170);
    // In the pinned font, measured as the kit lays text out.
    const double measured = OPickerWidth::measure("Every weekday");
    EXPECT_GT(measured, 50);
    // The longer title comes second, so this also shows that the widest one counts and not the
    // first.
    EXPECT_DOUBLE_EQ(OPickerWidth::width({"Daily", "Every weekday"}, 0), std::ceil(measured) + 57);

    // Ends the test before any widget is built if the display did not come up.
    ASSERT_TRUE(WmDisplay::shared().up());
    int value = 1;
    // Both closures hold value by reference. It is declared before the pickers, and popups is too,
    // so both are destroyed after them.
    OPicker<int>::Binding binding{[&] { return std::optional<int>(value); }, [&](const int& v) { value = v; }};
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    OPicker<int> shown("Repeat", binding, {{"Daily", 1}, {"Every weekday", 2}}, false, 0, popups);
    OPicker<int> hidden("Repeat", binding, {{"Daily", 1}}, true, 0, popups);
    EXPECT_TRUE(shown.labelShown());
    EXPECT_FALSE(hidden.labelShown());
    // With the label hidden the picker is the first child, so no invisible label widget sits in
    // front of it.
    EXPECT_EQ(hidden.get_first_child(), &hidden.picker());
    EXPECT_EQ(shown.picker().face().text, "Daily");
    // The style reaches the picker through its environment; nothing in this test sets it, so
    // OPicker must have put it there.
    EXPECT_EQ(qx::QXEnvironment::of(shown.picker()).style.brand, std::optional<std::string>("Orlen Player"));
}

// ---------------------------------------------------------------- live

struct Scene {
    // The scene's card sessions.
    orlen::FakeAppearance appearance;
    // Members are built in declaration order and destroyed in reverse, so appearance exists before
    // dialogs takes it and goes after it.
    qx::QXDialog dialogs{appearance};
    Gtk::Window window;
    Gtk::Button button{"Here"};
    // Whether the window became the active one, and drew, in time.
    bool active = false, drawn = false;
    // A constructor cannot use ASSERT, which returns from a void function. The outcomes are stored
    // in active and drawn instead, and each test asserts them before it goes on.
    Scene() {
        window.set_child(button);
        window.set_default_size(900, 600);
        window.present();
        active = MainQueue::runUntil([&] { return window.is_active(); }, orlen::test::waitCeiling);
        drawn = orlen::test::waitFrames(GTK_WIDGET(window.gobj()));
    }
    ~Scene() {
        window.set_visible(false);
        // Lets GTK handle the hiding while the window and the dialogs still exist, so no leftover
        // work runs into the next test.
        orlen::test::drainMainLoop();
    }
};

// Runs `drive` inside the next card's session once it is on screen.
void whenCardUp(qx::QXDialog& dialogs, std::function<void(qx::QXDialogCard&)> drive) {
    // Must be called before the card is asked for: prompt and confirm block until the card is
    // answered, and the posted task runs from the main loop they keep turning. drive is copied
    // into the task, while dialogs is held by reference and has to outlive it.
    MainQueue::post([&dialogs, drive] {
        ASSERT_TRUE(MainQueue::runUntil(
            [&] { return dialogs.currentCard() && dialogs.currentCard()->get_mapped(); }, orlen::test::waitCeiling))
            << "no card came on screen";
        drive(*dialogs.currentCard());
    });
}

TEST(MenuKitBridgeLive, ParentsAndPrompts) {
    ASSERT_TRUE(WmDisplay::shared().up());
    Scene s;
    ASSERT_TRUE(s.active) << "the scene's window did not become active";
    ASSERT_TRUE(s.drawn) << "the scene's window drew no frames";
    EXPECT_EQ(MenuKitBridge::activeWindow(), &s.window);
    EXPECT_EQ(MenuKitBridge::parentFor(&s.window), &s.window);
    // A null window stays null even though an active window exists; there is no fallback to it.
    EXPECT_EQ(MenuKitBridge::parentFor(nullptr), nullptr);
    {
        Gtk::Window sheet;
        sheet.set_transient_for(s.window);
        sheet.set_modal(true);
        sheet.present();
        ASSERT_TRUE(MainQueue::runUntil([&] { return sheet.get_mapped(); }, orlen::test::waitCeiling))
            << "the sheet did not show";
        // The sheet is on screen and still refused as a parent, as a modal window that is
        // transient for another. The window below is refused without ever having been shown.
        EXPECT_EQ(MenuKitBridge::parentFor(&sheet), nullptr);
        sheet.set_visible(false);
        Gtk::Window hidden;
        EXPECT_EQ(MenuKitBridge::parentFor(&hidden), nullptr);
    }
    // The window manager hands activity back in its own time, so it is waited for. The prompts
    // below are given no window to attach to.
    ASSERT_TRUE(MainQueue::runUntil([&] { return s.window.is_active(); }, orlen::test::waitCeiling))
        << "the scene's window did not become active again once the sheet was hidden";

    for (bool allowsEmpty : {true, false}) {
        whenCardUp(s.dialogs, [](qx::QXDialogCard& card) {
            auto* entry = dynamic_cast<Gtk::Text*>(card.control(qx::QXDialogCard::Slot::field));
            ASSERT_TRUE(entry);
            // Replaces the initial "Kitchen", so the answer can only come from the emptied field.
            // The same Return then gives "" when empty text is allowed and no answer when it is
            // not.
            entry->set_text("");
            card.press(GDK_KEY_Return);
        });
        const auto answer = MenuKitBridge::prompt(s.dialogs, "Name", "", "Save", "Name", "Kitchen", allowsEmpty);
        EXPECT_EQ(answer, allowsEmpty ? std::optional<std::string>("") : std::nullopt);
    }
    // Off the main thread nothing is shown and nothing is answered.
#ifdef NDEBUG
    bool confirmed = true;
    // Both results start as the opposite of a refusal, so the checks pass only if the calls really
    // return false and no text. Joining the thread before reading them avoids a data race.
    std::optional<std::string> typed = "x";
    std::thread([&] {
        confirmed = MenuKitBridge::confirm(s.dialogs, "T", "M", "Go", "Stop", false);
        typed = MenuKitBridge::prompt(s.dialogs, "T", "M", "Go", "", "", true);
        MenuKitBridge::notice(s.dialogs, "T", "M");
    }).join();
    EXPECT_FALSE(confirmed);
    EXPECT_FALSE(typed);
    EXPECT_EQ(s.dialogs.running(), 0);
#endif
}

TEST(MenuKitBridgeLive, UpdaterPrompts) {
    ASSERT_TRUE(WmDisplay::shared().up());
    Scene s;
    ASSERT_TRUE(s.active) << "the scene's window did not become active";
    ASSERT_TRUE(s.drawn) << "the scene's window drew no frames";
    MenuKitBridge::UpdatePrompts prompts(s.dialogs);

    std::vector<std::string> labels;
    std::string title;
    // The pointer is only compared with null once the card has been answered; the title and labels
    // are copied out while it is still up.
    qx::QXDialogCard* seen = nullptr;
    whenCardUp(s.dialogs, [&](qx::QXDialogCard& card) {
        seen = &card;
        title = card.content().title;
        EXPECT_TRUE(card.control(qx::QXDialogCard::Slot::cancel));
        EXPECT_FALSE(card.control(qx::QXDialogCard::Slot::alternate));
        labels = {card.content().cancelLabel(), card.content().confirm};
        // The card lives in the scene window's own widget tree rather than in a window of its own.
        EXPECT_EQ(card.get_root(), static_cast<Gtk::Root*>(&s.window));
        EXPECT_EQ(card.focusedSlot(), qx::QXDialogCard::Slot::confirm);
        // The card has to be painted before the picture is taken, or the picture could miss it.
        EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(s.window.gobj()))) << "the window drew no frames";
        const auto png = qx::test::picturePath("bridge-update-confirm.png");
        EXPECT_FALSE(qx::QXRender::png(png, s.window, 1));
        qx::test::keepPicture(png);
        card.press(GDK_KEY_Return);
    });
    const bool install = prompts.confirm("A new version is available",
                                                      MenuKitBridge::UpdaterWords::availableBody("2.0", 7),
                                                      "Install and Relaunch", "Later");
    EXPECT_TRUE(install);
    ASSERT_TRUE(seen);
    EXPECT_EQ(title, "A new version is available");
    EXPECT_EQ(labels, (std::vector<std::string>{"Later", "Install and Relaunch"}));

    // notice returns nothing, so the check is that it returns at all: Escape must end the card.
    whenCardUp(s.dialogs, [](qx::QXDialogCard& card) { card.press(GDK_KEY_Escape); });
    prompts.notice("You're up to date", MenuKitBridge::UpdaterWords::upToDateBody(7, "2.0", std::nullopt));
}

}  // namespace
