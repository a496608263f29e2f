// The sign-in sync's cards on screen: the new code read-only and confirmed
// as shown, then on the display's clipboard as a secret that clipboard
// managers keep out of their history; the typed code masked.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/text.h>
#include <gtkmm/window.h>

#include "ChannelSignIns/SignInCards.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

// Each step queues a driver with whenCardUp and then makes the card call, which returns its answer
// directly, so the driver has to be posted first: it runs while that call waits, lets the card get
// mapped and answers it. One test takes the code card, the masked field and a refused confirmation
// in turn over a single window. It then offers a code to the display's clipboard and reads it back
// through clipboardText, which turns GDK's asynchronous read into a plain return value.
void whenCardUp(qx::QXDialog& dialogs, std::function<void(qx::QXDialogCard&)> drive) {
    MainQueue::post([&dialogs, drive] {
        // A failed wait returns from the posted lambda, so drive is never handed a null card.
        ASSERT_TRUE(MainQueue::runUntil([&] { return dialogs.currentCard() && dialogs.currentCard()->get_mapped(); },
                                        test::waitCeiling));
        drive(*dialogs.currentCard());
    });
}

std::string clipboardText(GdkClipboard* clipboard) {
    struct Read {
        bool done = false;
        std::string text;
    } read;
    // The callback comes on a later turn of the loop and writes through a pointer to the local
    // read; the wait below keeps that local in scope meanwhile.
    gdk_clipboard_read_text_async(
        clipboard, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Read*>(data);
            // A clipboard without text gives null here: the result stays empty, but done is still
            // set and the wait ends.
            if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
                r->text = text;
                g_free(text);
            }
            r->done = true;
        },
        &read);
    EXPECT_TRUE(MainQueue::runUntil([&] { return read.done; }, test::waitCeiling));
    return read.text;
}

TEST(SignInCardsLive, TheCodeIsShownReadOnlyAndOfferedAsASecret) {
    gtk_init();
    Gtk::init_gtkmm_internals();
    FakeAppearance appearance;
    qx::QXDialog dialogs{appearance};
    Gtk::Window window;
    Gtk::Button button{"Here"};
    window.set_child(button);
    window.set_default_size(900, 600);
    window.present();
    EXPECT_TRUE(MainQueue::runUntil([&] { return window.is_active(); }, test::waitCeiling));
    SignInCards cards(dialogs);

    whenCardUp(dialogs, [](qx::QXDialogCard& card) {
        auto* entry = dynamic_cast<Gtk::Text*>(card.control(qx::QXDialogCard::Slot::field));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->get_text(), "7KQ2M-XR4PD");
        EXPECT_FALSE(entry->get_editable());
        EXPECT_TRUE(entry->get_visibility());
        // Typing goes nowhere; the text stays selectable.
        entry->grab_focus();
        // An end of -1 means the end of the text, so all eleven characters are selected.
        entry->select_region(0, -1);
        int start = 0, end = 0;
        EXPECT_TRUE(entry->get_selection_bounds(start, end));
        card.click(qx::QXDialogCard::Slot::confirm);
    });
    EXPECT_TRUE(cards.showCode("Your sign-in code", "m", "Copy and Continue", "7KQ2M-XR4PD"));

    whenCardUp(dialogs, [](qx::QXDialogCard& card) {
        auto* entry = dynamic_cast<Gtk::Text*>(card.control(qx::QXDialogCard::Slot::field));
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->get_visibility());
        EXPECT_TRUE(entry->get_editable());
        entry->set_text("abcde-fghjk");
        card.press(GDK_KEY_Return);
    });
    // The answer is the text as typed, lower case and dash included.
    EXPECT_EQ(cards.askSecret("Type the sign-in code", "m", "Continue", "ABCDE-6789X"), "abcde-fghjk");

    whenCardUp(dialogs, [](qx::QXDialogCard& card) { card.press(GDK_KEY_Escape); });
    EXPECT_FALSE(cards.confirm("Replace?", "m", "Replace")) << "Escape replaced the account's copy";

    SecretClipboard clipboard;
    clipboard.offerSecret("7KQ2M-XR4PD");
    GdkClipboard* display = gdk_display_get_clipboard(gdk_display_get_default());
    GdkContentFormats* formats = gdk_clipboard_get_formats(display);
    // Both types must be on the same offer: the hint marks it as a secret, the plain text is what
    // a paste takes.
    EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "x-kde-passwordManagerHint"));
    EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8"));
    EXPECT_EQ(clipboardText(display), "7KQ2M-XR4PD");
    window.set_visible(false);
    test::drainMainLoop();
}

}  // namespace
}  // namespace orlen
