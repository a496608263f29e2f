// Dialog cards: the keys rule, the card's answers (live, on a display of its
// own with openbox, driven by xdotool), still renders, and the modal
// presentation over a window.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/text.h>
#include <gtkmm/window.h>

#include "Platform/Appearance.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "QXMenuKit/QXScreen.hpp"
#include "Pictures.hpp"
#include "PinnedFont.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace qx;
using orlen::MainQueue;
using orlen::test::WmDisplay;
using Keys = QXDialogKeys;
using Slot = QXDialogCard::Slot;

namespace {

// No cancel label, alternate or caution is set, so this card has no cancel button and Escape
// confirms it.
QXDialogContent notice() { return {"Saved", "Your changes are kept.", "OK"}; }
// The destructive flag moves both the first focus and the Return key from confirm to cancel; the
// labels stay the same.
QXDialogContent confirmation(bool destructive) {
    QXDialogContent c{"Remove channel?", "The channel and its sign-in go.", "Remove", "Keep"};
    c.destructive = destructive;
    return c;
}
// The field takes its placeholder first and its initial text second.
QXDialogContent prompt() {
    QXDialogContent c{"Sign-in code", "Type the code shown on the other computer.", "Apply", "Cancel"};
    c.field = QXDialogContent::Field{"Ten characters", "ABCDE"};
    return c;
}

// xdotool sends the key to whatever window holds the keyboard, so the target must be active
// beforehand. The widget is used just to wait until the input has arrived, which lets callers
// check results straight after.
void key(const std::string& name, Gtk::Widget& w) {
    WmDisplay::shared().xdotool("key " + name);
    EXPECT_TRUE(orlen::test::waitInputDelivered(w.gobj()));
}

// The pointer goes to the middle of the widget's screen frame, cut to whole pixels, so the widget
// must already be laid out. The second argument is the widget whose input is awaited. A failed
// assertion leaves this helper but not the calling test.
void clickOn(Gtk::Widget& w, Gtk::Widget& frameOf) {
    auto r = QXScreen::toScreen(w, {0, 0, static_cast<double>(w.get_width()), static_cast<double>(w.get_height())});
    ASSERT_TRUE(r);
    WmDisplay::shared().xdotool("mousemove " + std::to_string(static_cast<int>(r->midX())) + " " +
                                std::to_string(static_cast<int>(r->midY())));
    WmDisplay::shared().xdotool("click 1");
    EXPECT_TRUE(orlen::test::waitInputDelivered(frameOf.gobj()));
}

// ---------------------------------------------------------------- keys rule

TEST(QXDialogKeys, TableWithAndWithoutAField) {
    // The expected focus is that of the card without a field; the loop below replaces it when a
    // field is added.
    struct Case {
        const char* name;
        QXDialogContent content;
        bool hasCancel;
        Keys::Button returnKey;
        QXDialogResult escape;
        Keys::Focus focus;
        Keys::Button fieldReturn;
    };
    // Takes the content by value, so each edit changes a copy and the shared plain card stays as
    // it is for the next row.
    auto with = [](QXDialogContent c, auto edit) {
        edit(c);
        return c;
    };
    const QXDialogContent plain{"T", "M", "OK"};
    const Case cases[] = {
        {"notice", plain, false, Keys::Button::confirm, QXDialogResult::confirmed(), Keys::Focus::confirm,
         Keys::Button::confirm},
        {"cancel given", with(plain, [](auto& c) { c.cancel = "No"; }), true, Keys::Button::confirm,
         QXDialogResult::canceled(), Keys::Focus::confirm, Keys::Button::confirm},
        {"empty cancel still counts", with(plain, [](auto& c) { c.cancel = ""; }), true, Keys::Button::confirm,
         QXDialogResult::canceled(), Keys::Focus::confirm, Keys::Button::confirm},
        {"alternate alone", with(plain, [](auto& c) { c.alternate = "Other"; }), true, Keys::Button::confirm,
         QXDialogResult::canceled(), Keys::Focus::confirm, Keys::Button::confirm},
        {"cautious", with(plain, [](auto& c) { c.cautious = true; }), true, Keys::Button::cancel,
         QXDialogResult::canceled(), Keys::Focus::cancel, Keys::Button::cancel},
        {"destructive", with(plain, [](auto& c) { c.destructive = true; }), true, Keys::Button::cancel,
         QXDialogResult::canceled(), Keys::Focus::cancel, Keys::Button::cancel},
    };
    for (const Case& c : cases) {
        for (bool field : {false, true}) {
            QXDialogContent content = c.content;
            // Adding a field may change the focus and nothing else: the same expected values for
            // Return, Escape and the cancel button serve both passes. In particular, Return inside
            // the field of a cautious or destructive card cancels.
            if (field) content.field = QXDialogContent::Field{"p", ""};
            const Keys k = content.keys();
            SCOPED_TRACE(std::string(c.name) + (field ? " with a field" : ""));
            EXPECT_EQ(k.hasCancel, c.hasCancel);
            EXPECT_EQ(k.returnKey, c.returnKey);
            EXPECT_EQ(k.escape, c.escape);
            EXPECT_EQ(k.focus, field ? Keys::Focus::field : c.focus);
            EXPECT_EQ(k.fieldReturn, c.fieldReturn);
            // Working out the keys a second time from unchanged content must give an equal result.
            EXPECT_EQ(k, content.keys());
        }
    }
    // A copy's change stays with the copy.
    QXDialogContent a = plain, b = plain;
    // The flag alone is enough to bring in a cancel button, though no label for it was given.
    b.destructive = true;
    EXPECT_FALSE(a.keys().hasCancel);
    EXPECT_TRUE(b.keys().hasCancel);
    EXPECT_EQ(QXDialogContent(with(plain, [](auto& c) { c.alternate = "x"; })).cancelLabel(), "Cancel");
}

TEST(QXDialogPlacement, CentredLiftedAndKeptInside) {
    const QXRect area{0, 0, 1000, 800};
    QXRect r = QXDialogPlacement::place(area, area, 544, 300);
    // Centred across, (1000 - 544) / 2 = 228. Downwards the card is lifted above the middle by 8%
    // of the height, 64 of 800.
    EXPECT_DOUBLE_EQ(r.x, 228);
    EXPECT_DOUBLE_EQ(r.y, 400 - 150 - 64);
    // Too tall: capped at the height less 40, 20 from the top.
    r = QXDialogPlacement::place(area, area, 544, 2000);
    // The asked 2000 is cut to 800 - 40 = 760. Centring with the lift would then give 400 - 380 -
    // 64 = -44, so the top margin of 20 takes over.
    EXPECT_DOUBLE_EQ(r.height, 760);
    EXPECT_DOUBLE_EQ(r.y, 20);
    // A short area: the lift would take it above the top edge; it stays 20 in.
    r = QXDialogPlacement::place({0, 0, 600, 300}, {0, 0, 600, 300}, 544, 250);
    // Here the lift is 24, and 150 - 125 - 24 = 1 would sit closer to the edge than the margin
    // allows.
    EXPECT_DOUBLE_EQ(r.y, 20);
    // A narrow reference at the visible frame's left edge stays inside it.
    r = QXDialogPlacement::place({0, 100, 200, 400}, {0, 0, 1000, 800}, 544, 200);
    // Centred on the reference, x would be 100 - 272 = -172. It is brought to the edge of the
    // visible frame itself, with no margin of 20 as there is at the top.
    EXPECT_DOUBLE_EQ(r.x, 0);
}

// ---------------------------------------------------------------- the card, live

// A window holding one card, shown and focused; answers are recorded.
struct CardScene {
    // Declared before the window so that it outlives it: the card's callback writes here for as
    // long as the card exists.
    std::vector<QXDialogResult> answers;
    Gtk::Window window;
    // The widget tree owns the card, so this pointer is good while the window keeps its child.
    QXDialogCard* card = nullptr;

    explicit CardScene(const QXDialogContent& content, int height = 600) {
        auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        card = Gtk::make_managed<QXDialogCard>(content, [this](const QXDialogResult& r) { answers.push_back(r); });
        card->set_margin(52);
        // The card takes all the height the window gives, which is how the height argument puts
        // pressure on a long message.
        card->set_vexpand(true);
        frame->append(*card);
        window.set_child(*frame);
        window.set_default_size(544, height);
        window.present();
        // Being active matters as much as having a size, since the keys sent later go to the
        // active window. The wait for frames then lets the layout settle before positions are
        // read.
        EXPECT_TRUE(MainQueue::runUntil([&] { return window.is_active() && card->get_width() > 0; },
            orlen::test::waitCeiling));
        EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(window.gobj())));
    }
    ~CardScene() {
        // The window is hidden and the loop drained while the members still exist, so events
        // already queued do not meet a destroyed scene or spill into the next one.
        window.set_visible(false);
        orlen::test::drainMainLoop();
    }
    void press(const std::string& name) { key(name, window); }
};

TEST(QXDialogCardLive, NoticeAnswersOnceWithoutText) {
    ASSERT_TRUE(WmDisplay::shared().up());
    {
        // Each scene has its own block, so its window is gone before the next one opens and asks
        // for the keyboard.
        CardScene s(notice());
        EXPECT_EQ(s.card->control(Slot::cancel), nullptr);
        EXPECT_EQ(s.card->kind(Slot::confirm), QXDialogCard::Kind::primary);
        EXPECT_EQ(s.card->focusedSlot(), Slot::confirm);
        // On a card without a cancel, Escape answers with confirmed. The Return after it finds the
        // card answered and must add nothing.
        s.press("Escape");
        s.press("Return");
        ASSERT_EQ(s.answers.size(), 1u);
        EXPECT_EQ(s.answers[0], QXDialogResult::confirmed());
        // Once answered, the button no longer takes input.
        EXPECT_FALSE(s.card->control(Slot::confirm)->is_sensitive());
    }
    {
        // Two clicks, one answer.
        CardScene s(confirmation(false));
        clickOn(*s.card->control(Slot::confirm), s.window);
        // The scene does not close its window on an answer, so the second click lands on the same
        // spot and must be ignored.
        clickOn(*s.card->control(Slot::confirm), s.window);
        ASSERT_EQ(s.answers.size(), 1u);
        EXPECT_EQ(s.answers[0], QXDialogResult::confirmed());
    }
}

TEST(QXDialogCardLive, ConfirmationKeys) {
    ASSERT_TRUE(WmDisplay::shared().up());
    {
        CardScene s(confirmation(false));
        EXPECT_EQ(s.card->focusedSlot(), Slot::confirm);
        s.press("Return");
        ASSERT_EQ(s.answers.size(), 1u);
        EXPECT_EQ(s.answers[0], QXDialogResult::confirmed());
    }
    {
        CardScene s(confirmation(false));
        s.press("Escape");
        ASSERT_EQ(s.answers.size(), 1u);
        EXPECT_EQ(s.answers[0], QXDialogResult::canceled());
    }
    {
        // Destructive: focus on cancel, Return cancels, confirm in danger.
        CardScene s(confirmation(true));
        EXPECT_EQ(s.card->focusedSlot(), Slot::cancel);
        EXPECT_EQ(s.card->kind(Slot::confirm), QXDialogCard::Kind::danger);
        s.press("Return");
        // Both keys would give canceled here, so the count of answers, not their value, shows that
        // the second was dropped.
        s.press("Escape");
        ASSERT_EQ(s.answers.size(), 1u);
        EXPECT_EQ(s.answers[0], QXDialogResult::canceled());
    }
    {
        // An alternate without a cancel label: "Cancel", the alternate, confirm.
        QXDialogContent c{"Unsaved", "", "Save"};
        // Setting the alternate brings in a cancel button, so this card has three controls
        // although just two labels are given.
        c.alternate = "Discard";
        CardScene s(c);
        auto* cancel = s.card->control(Slot::cancel);
        auto* alternate = s.card->control(Slot::alternate);
        auto* confirm = s.card->control(Slot::confirm);
        ASSERT_TRUE(cancel && alternate && confirm);
        // Allocations are relative to the parent, so comparing x gives the left-to-right order of
        // buttons that share a row.
        EXPECT_LT(cancel->get_allocation().get_x(), alternate->get_allocation().get_x());
        EXPECT_LT(alternate->get_allocation().get_x(), confirm->get_allocation().get_x());
        EXPECT_EQ(s.card->kind(Slot::alternate), QXDialogCard::Kind::primary);
        clickOn(*alternate, s.window);
        ASSERT_EQ(s.answers.size(), 1u);
        EXPECT_EQ(s.answers[0], QXDialogResult::alternate());
    }
}

TEST(QXDialogCardLive, PromptField) {
    ASSERT_TRUE(WmDisplay::shared().up());
    {
        CardScene s(prompt());
        // The field's slot yields the inner text widget itself, which is where the keyboard focus
        // sits.
        auto* entry = dynamic_cast<Gtk::Text*>(s.card->control(Slot::field));
        ASSERT_TRUE(entry);
        EXPECT_EQ(s.card->focusedSlot(), Slot::field);
        EXPECT_EQ(s.card->text(), "ABCDE");
        // Selecting everything first removes the initial text wherever the caret stands.
        s.press("ctrl+a");
        s.press("BackSpace");
        EXPECT_EQ(s.card->text(), "");
        s.press("Return");
        ASSERT_EQ(s.answers.size(), 1u);
        // An empty field does not block the confirm; the answer carries an empty string.
        EXPECT_EQ(s.answers[0], QXDialogResult::confirmed(std::string()));
    }
    {
        // Typed text goes with the confirm button too.
        CardScene s(prompt());
        // End puts the caret after the initial text and drops any selection, so the x is appended
        // and does not replace ABCDE.
        s.press("End");
        s.press("x");
        clickOn(*s.card->control(Slot::confirm), s.window);
        ASSERT_EQ(s.answers.size(), 1u);
        EXPECT_EQ(s.answers[0], QXDialogResult::confirmed(std::string("ABCDEx")));
    }
    {
        // A destructive card with a field: Return in the field cancels.
        QXDialogContent c = prompt();
        c.destructive = true;
        CardScene s(c);
        // The field still gets the first focus, yet Return there cancels, so typing a text and
        // pressing Return cannot set off the destructive action. The canceled answer carries no
        // text.
        EXPECT_EQ(s.card->focusedSlot(), Slot::field);
        s.press("Return");
        ASSERT_EQ(s.answers.size(), 1u);
        EXPECT_EQ(s.answers[0], QXDialogResult::canceled());
    }
}

TEST(QXDialogCardLive, LongWordsScrollWithTheButtonsInView) {
    ASSERT_TRUE(WmDisplay::shared().up());
    std::string longText;
    for (int i = 0; i < 80; ++i) longText += "This sentence makes the message much longer than the card can show. ";
    QXDialogContent c = confirmation(false);
    c.message = longText;
    // Eighty sentences in a window of 420 cannot fit, so the words have to scroll for the buttons
    // to stay visible.
    CardScene s(c, 420);
    EXPECT_TRUE(s.card->wordsScroll());
    const QXRect row = s.card->buttonRowFrame();
    EXPECT_GT(row.height, 0);
    // The half pixel allows for fractional layout positions.
    EXPECT_LE(row.maxY(), s.card->get_height() + 0.5);
    Gtk::Widget* confirm = s.card->control(Slot::confirm);
    // A frame inside the card is not enough: the button must also be mapped and have a height, or
    // it could be squeezed away to nothing.
    ASSERT_TRUE(confirm && confirm->get_mapped());
    EXPECT_GT(confirm->get_height(), 0);
    const auto png = qx::test::picturePath("dialog-long.png");
    // The renderer returns something that tests true on failure, so false here means the picture
    // was written and can be kept.
    ASSERT_FALSE(QXRender::png(png, s.window, 1));
    qx::test::keepPicture(png);
}

// A still render: the field shows its text plainly, highlighted.
TEST(QXDialogCardLive, StillRenderOfAPrompt) {
    ASSERT_TRUE(WmDisplay::shared().up());
    QXDialogContent c = prompt();
    c.field->initial = "";
    Gtk::Window window;
    auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* card = Gtk::make_managed<QXDialogCard>(c, [](const QXDialogResult&) {});
    card->set_margin(52);
    frame->append(*card);
    QXMenuStyle style = QXMenuStyle::fleet();
    style.brand = "Orlen Player";
    // Style and still mode are set on the card's parent before the window is first shown, so the
    // first layout already has them.
    QXEnvironment::setStyle(*frame, style);
    QXEnvironment::setStaticRender(*frame, true);
    window.set_child(*frame);
    window.present();
    // No keys are sent in this test, so a size is enough and the window need not become active.
    EXPECT_TRUE(MainQueue::runUntil([&] { return card->get_width() > 0; }, orlen::test::waitCeiling));
    EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(window.gobj())));
    const auto png = qx::test::picturePath("dialog-prompt-still.png");
    // The frame is rendered, not the window, so pixel positions count from the frame's corner.
    ASSERT_FALSE(QXRender::png(png, *frame, 1));
    qx::test::keepPicture(png);
    auto pixels = QXPixels::readPng(png);
    ASSERT_TRUE(pixels);
    // At a scale of 1 this is the card's 440 with its margin of 52 on both sides.
    EXPECT_EQ(pixels->width, 544);
    // The card's panel colour sits inside its corner.
    const QXColor panel = QXMenuStyle::fleet().light.panel;
    // The margin of 52 leads to the card's corner; the sample lies 30 across and 4 down from
    // there.
    const auto p = pixels->at(52 + 30, 52 + 4);
    // Style colours run from 0 to 1 and pixels from 0 to 255, hence the factor. A difference of 3
    // steps is tolerated.
    EXPECT_NEAR(p.r, panel.r * 255, 3);
    EXPECT_NEAR(p.g, panel.g * 255, 3);
    window.set_visible(false);
    orlen::test::drainMainLoop();
}

// ---------------------------------------------------------------- modal presentation

// A parent window with a focused button and a second window of the process.
struct ModalScene {
    // The scene's card sessions; a card over no window is light.
    orlen::FakeAppearance appearance;
    // Built on the appearance above it, which must therefore be declared first: it is then made
    // earlier and destroyed later than the sessions that use it.
    QXDialog dialogs{appearance};
    Gtk::Window window;
    Gtk::Window other;
    Gtk::Box box{Gtk::Orientation::VERTICAL};
    Gtk::Button focused{"Focused"};
    Gtk::Button second{"Second"};

    ModalScene() {
        box.append(focused);
        box.append(second);
        window.set_child(box);
        window.set_default_size(1000, 700);
        other.set_default_size(200, 100);
        // The second window is presented first, so that the main window comes up last and ends
        // active.
        other.present();
        window.present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return window.is_active() && box.get_width() > 0; },
            orlen::test::waitCeiling));
        // The second button gets the focus, not the first, where it could land by default. Finding
        // it there after the card has gone shows that the focus was really restored.
        second.grab_focus();
        EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(window.gobj())));
    }
    ~ModalScene() {
        // Both windows are hidden and the loop drained before the members go, as in the card
        // scene.
        other.set_visible(false);
        window.set_visible(false);
        orlen::test::drainMainLoop();
    }
};

// currentCard() is null while no session runs. A card also counts as up only when it is mapped and
// has a width, because clicks and bounds need a finished layout.
bool cardUp(const QXDialog& dialogs) {
    QXDialogCard* card = dialogs.currentCard();
    return card && card->get_mapped() && card->get_width() > 0;
}

TEST(QXDialogModal, OverTheWindowThenEverythingComesBack) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ModalScene s;
    // Filled in while the card is up, because the layer and the insensitive state are gone once
    // runModal returns. The flags start at the values that fail the checks, so a skipped reading
    // cannot pass.
    struct Seen {
        bool up = false;
        QXRect dim, content, frame;
        bool contentSensitive = true, otherSensitive = true;
        bool focusOnConfirm = false;
    } seen;
    // runModal does not return until the card is answered, so the steps that look at it and answer
    // it are posted beforehand and run inside its nested loop.
    MainQueue::post([&] {
        seen.up = MainQueue::runUntil([&] { return cardUp(s.dialogs); }, orlen::test::waitCeiling) &&
                  orlen::test::waitFrames(GTK_WIDGET(s.window.gobj()));
        // Ending the sessions here lets runModal return when no card comes up; otherwise the test
        // would wait for an answer nobody gives.
        if (!seen.up) return s.dialogs.cancelAll();
        auto* layer = QXModalLayer::of(s.window);
        ASSERT_TRUE(layer);
        QXDialogCard* card = s.dialogs.currentCard();
        // The layer mounts the card's parent frame, not the card, and looks up the dim by that
        // frame.
        Gtk::Widget* frame = card->get_parent();
        // Measures a widget in the window's coordinates, so that the dim, the content and the
        // card's frame can be compared directly.
        auto bounds = [&](Gtk::Widget& w) {
            graphene_rect_t b;
            EXPECT_TRUE(gtk_widget_compute_bounds(w.gobj(), GTK_WIDGET(s.window.gobj()), &b)) << w.get_name();
            return QXRect{b.origin.x, b.origin.y, b.size.width, b.size.height};
        };
        seen.dim = bounds(*layer->dimOf(*frame));
        seen.content = bounds(s.box);
        seen.frame = bounds(*frame);
        seen.contentSensitive = s.box.is_sensitive();
        seen.otherSensitive = s.other.get_sensitive();
        seen.focusOnConfirm = card->focusedSlot() == Slot::confirm;
        const auto png = qx::test::picturePath("dialog-modal.png");
        QXRender::png(png, s.window, 1);
        qx::test::keepPicture(png);
        // A click on the dim gives the keyboard back to the card.
        clickOn(*layer->dimOf(*frame), s.window);
        // The Return below travels through the real keyboard, so it must wait until one of the
        // card's controls has the focus again.
        EXPECT_TRUE(MainQueue::runUntil([&] { return card->focusedSlot().has_value(); }, orlen::test::waitCeiling));
        key("Return", s.window);
    });
    const QXDialogResult result = s.dialogs.runModal(confirmation(false), QXMenuStyle::fleet(), &s.window);
    ASSERT_TRUE(seen.up);
    EXPECT_EQ(result, QXDialogResult::confirmed());
    // The dim covers the window's content exactly, with no strip left open to clicks.
    EXPECT_EQ(seen.dim, seen.content);
    EXPECT_DOUBLE_EQ(seen.frame.width, 544);
    const double h = seen.content.height;
    // The same lift of 8% as in the placement rule: for a content height of 700 the middle of the
    // card is at 350 - 56 = 294.
    EXPECT_NEAR(seen.frame.midY(), h / 2 - 0.08 * h, 1);
    EXPECT_NEAR(seen.frame.midX(), seen.content.midX(), 1);
    EXPECT_FALSE(seen.contentSensitive);
    // Other windows of the process are shut off too, not just the parent.
    EXPECT_FALSE(seen.otherSensitive);
    EXPECT_TRUE(seen.focusOnConfirm);
    // Afterwards: no layer, everything sensitive, the old focus back.
    EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(s.window.gobj())));
    EXPECT_EQ(QXModalLayer::of(s.window), nullptr);
    // The box must be the window's direct child again, with nothing of the layer left between
    // them.
    EXPECT_EQ(s.window.get_child(), &s.box);
    EXPECT_TRUE(s.box.is_sensitive());
    EXPECT_TRUE(s.other.get_sensitive());
    EXPECT_EQ(s.window.get_focus(), &s.second);
    EXPECT_EQ(s.dialogs.running(), 0);
}

TEST(QXDialogModal, ClosingTheParentCancels) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ModalScene s;
    bool up = false;
    // Closing then hides the window and does not destroy it, so the scene's window can still be
    // examined after the card has ended.
    s.window.set_hide_on_close(true);  // as the application's windows do
    MainQueue::post([&] {
        up = MainQueue::runUntil([&] { return cardUp(s.dialogs); }, orlen::test::waitCeiling);
        // The close happens inside the modal loop. It has to end the session as canceled, or
        // runModal would go on waiting over a hidden window.
        s.window.close();
    });
    const QXDialogResult result = s.dialogs.runModal(confirmation(false), QXMenuStyle::fleet(), &s.window);
    EXPECT_TRUE(up);
    EXPECT_EQ(result, QXDialogResult::canceled());
    EXPECT_EQ(QXModalLayer::of(s.window), nullptr);
    EXPECT_EQ(s.window.get_child(), &s.box);
}

TEST(QXDialogModal, WithoutAParentAndCancelAll) {
    ASSERT_TRUE(WmDisplay::shared().up());
    orlen::FakeAppearance appearance;
    QXDialog dialogs{appearance};
    bool up = false;
    int width = 0;
    MainQueue::post([&] {
        up = MainQueue::runUntil([&] { return cardUp(dialogs); }, orlen::test::waitCeiling);
        // Without a parent the card gets a window of its own, reached through its root. The width
        // stays 0, and the check below fails, if the card never came up.
        if (auto* root = up ? dialogs.currentCard()->get_root() : nullptr)
            width = dynamic_cast<Gtk::Widget*>(root)->get_width();
        // A second session inside the first; cancelAll ends both.
        MainQueue::post([&] { dialogs.cancelAll(); });
        EXPECT_EQ(dialogs.runModal(notice(), QXMenuStyle::fleet(), nullptr), QXDialogResult::canceled());
    });
    const QXDialogResult result = dialogs.runModal(notice(), QXMenuStyle::fleet(), nullptr);
    EXPECT_TRUE(up);
    EXPECT_EQ(width, 544);
    EXPECT_EQ(result, QXDialogResult::canceled());
    // Nested sessions are counted, so both must have been taken off again.
    EXPECT_EQ(dialogs.running(), 0);
}

// Two owners of card sessions (two applications in one process, or two
// tests) see and end only their own sessions; a card over no window takes its
// owner's appearance.
TEST(QXDialogModal, EachOwnerSeesAndEndsOnlyItsOwnSessions) {
    ASSERT_TRUE(WmDisplay::shared().up());
    orlen::FakeAppearance dark({ColorScheme::dark});
    orlen::FakeAppearance light;
    QXDialog mine{dark}, theirs{light};
    bool up = false;
    // The odd starting values here and below differ from the expected ones, so a reading that
    // never happened shows as a failure. The scheme starts as light for the same reason, since
    // dark is expected.
    std::optional<std::string> theirTitle = "unread";
    int theirsRunning = -1;
    QXDialogCard* theirCard = nullptr;
    ColorScheme scheme = ColorScheme::light;
    MainQueue::post([&] {
        up = MainQueue::runUntil([&] { return cardUp(mine); }, orlen::test::waitCeiling);
        // With no card to press, the session is ended here so that runModal returns.
        if (!up) return mine.cancelAll();
        theirTitle = theirs.currentTitle();
        theirsRunning = theirs.running();
        theirCard = theirs.currentCard();
        // Read from the card itself: with no window beneath it, the scheme has to come from the
        // appearance its owner was built with.
        scheme = QXEnvironment::of(*mine.currentCard()).colorScheme();
        // Ending the other owner's sessions leaves this card to its answer.
        theirs.cancelAll();
        // The key is handed to the card directly, without xdotool, so the test does not depend on
        // which window has the keyboard.
        mine.currentCard()->press(GDK_KEY_Return);
    });
    const QXDialogResult result = mine.runModal(notice(), QXMenuStyle::fleet(), nullptr);
    ASSERT_TRUE(up);
    EXPECT_EQ(theirTitle, std::nullopt);
    EXPECT_EQ(theirsRunning, 0);
    EXPECT_EQ(theirCard, nullptr);
    EXPECT_EQ(result, QXDialogResult::confirmed()) << "the other owner's cancelAll ended this session";
    EXPECT_EQ(scheme, ColorScheme::dark);
    EXPECT_EQ(mine.running(), 0);
}

TEST(QXDialogModal, StandardTimersWaitForTheAnswerCommonOnesDoNot) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ModalScene s;
    std::vector<std::string> fired;
    // Both standard timers fall due while the card is up. They must be held until the modal loop
    // ends and then run in the order of their times.
    MainQueue::Timer standard = MainQueue::after(0.05, [&] { fired.push_back("standard"); });
    MainQueue::Timer later = MainQueue::after(0.08, [&] { fired.push_back("standard later"); });
    MainQueue::post([&] {
        EXPECT_TRUE(MainQueue::runUntil([&] { return cardUp(s.dialogs); }, orlen::test::waitCeiling));
        // Started after the card is up and set for 0.1 seconds, longer than either standard timer.
        // If it is still the first to fire, the other two were held back.
        MainQueue::Timer common = MainQueue::afterCommon(0.1, [&] { fired.push_back("common"); });
        EXPECT_TRUE(MainQueue::runUntil([&] { return !fired.empty(); }, orlen::test::waitCeiling));
        // Long past the standard timers' time; they are held, still active.
        EXPECT_TRUE(standard.active());
        // An empty timer that serves as a pause: the loop keeps turning for another 0.1 seconds
        // until it is spent, giving the held timers every chance to fire wrongly.
        MainQueue::Timer poke = MainQueue::afterCommon(0.1, [] {});
        EXPECT_TRUE(MainQueue::runUntil([&] { return !poke.active(); }, orlen::test::waitCeiling));
        // Recorded just before the key press, so the final order shows that the standard timers
        // came after the answer.
        fired.push_back("answer");
        s.dialogs.currentCard()->press(GDK_KEY_Return);
    });
    s.dialogs.runModal(notice(), QXMenuStyle::fleet(), &s.window);
    // The held timers need the loop to run again after runModal has returned; four entries mean
    // that both have fired.
    EXPECT_TRUE(MainQueue::runUntil([&] { return fired.size() == 4; }, orlen::test::waitCeiling));
    EXPECT_EQ(fired, (std::vector<std::string>{"common", "answer", "standard", "standard later"}));
}

TEST(QXDialogHost, ShowsReplacesAndTidiesUp) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ModalScene s;
    std::vector<QXDialogResult> answers;
    {
        // The block's end destroys the host while a card is still up, which is the last case
        // checked in it.
        QXDialogHost host;
        // Unlike runModal, show returns at once and delivers the answer through the callback. The
        // layer is already in place when it returns.
        host.show(notice(), QXMenuStyle::fleet(), ColorScheme::dark, &s.window,
                  [&](const QXDialogResult& r) { answers.push_back(r); });
        ASSERT_TRUE(QXModalLayer::of(s.window));
        // A second card through the same host replaces the first silently.
        host.show(confirmation(false), QXMenuStyle::fleet(), ColorScheme::dark, &s.window,
                  [&](const QXDialogResult& r) { answers.push_back(r); });
        // One mounted frame means the first card was taken down and not covered by the second.
        EXPECT_EQ(QXModalLayer::of(s.window)->mounted(), 1u);
        EXPECT_TRUE(MainQueue::runUntil([&] { return host.card() && host.card()->get_mapped(); },
            orlen::test::waitCeiling));
        EXPECT_EQ(QXEnvironment::of(*host.card()).colorScheme(), ColorScheme::dark);
        // Escape also tells the two cards apart: the notice would answer confirmed, the
        // confirmation answers canceled. The single entry in the list shows that the replaced
        // card's callback was not called.
        host.card()->press(GDK_KEY_Escape);
        // The host has let go of the card by the time the key press returns, with no wait in
        // between.
        EXPECT_FALSE(host.showing());
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], QXDialogResult::canceled());
        // Destroyed with its card up: the dim goes with it.
        host.show(notice(), QXMenuStyle::fleet(), ColorScheme::light, &s.window, {});
        ASSERT_TRUE(QXModalLayer::of(s.window));
    }
    // Destroying the host also gives the window's content back its input, as an answer would.
    EXPECT_EQ(QXModalLayer::of(s.window), nullptr);
    EXPECT_TRUE(s.box.is_sensitive());
    // The presenter follows its Boolean; the answer sets it false first.
    bool presented = true;
    std::vector<bool> seenAtAnswer;
    // The presenter is given a getter and a setter for the flag, so it can clear the flag itself
    // when the card is answered.
    auto presenter = qxDialog(
        s.box, {[&] { return presented; }, [&](bool v) { presented = v; }}, notice(),
        [&](const QXDialogResult&) { seenAtAnswer.push_back(presented); });
    ASSERT_TRUE(presenter->host().showing());
    presenter->host().card()->press(GDK_KEY_Return);
    // The callback finds the flag already false, so code run from it may set the flag to true
    // again without having that overwritten.
    EXPECT_EQ(seenAtAnswer, std::vector<bool>{false});
    presented = true;
    // A plain bool gives no notice of its change, so update() has to be called for the presenter
    // to read it again and show or close the card.
    presenter->update();
    presented = false;
    presenter->update();
    EXPECT_FALSE(presenter->host().showing());
    // Closing through the flag is not an answer: the callback is not called a second time.
    EXPECT_EQ(seenAtAnswer.size(), 1u);
}

}  // namespace
