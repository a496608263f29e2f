// Keys handed to the channel page on screen: the call each chord makes, and
// the page that counts as shown (a page kept warm behind home hears nothing;
// a page with the focus hears the real key instead).
#include <gtest/gtest.h>

#include <webkit/webkit.h>

#include "ChannelKeys/TileKeyDelivery.hpp"
#include "ChannelKeysSelftest/TileKeyDeliverySelftest.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "Commands/TileKeys.hpp"
#include "CommandsFixture.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/QuietPool.hpp"
#include "support/Waits.hpp"
#include "support/BuiltinChannel.hpp"

namespace orlen {
namespace {

// The objects, channels and defaults used below come from CommandsFixture.
class TileKeysTest : public ::testing::Test, public test::CommandsFixture {};

// tileCall has two answers: the whole script for the page, or nullopt when the page is to get
// nothing. Key names change on the way from the toolkit's to the page's, so Return becomes Enter,
// Up becomes ArrowUp and Space a single blank, while d stays as it is.
TEST_F(TileKeysTest, CallsForBuiltInChords) {
    struct Case {
        KeyCombo chord;
        // Compared as exact text, so a changed blank or quote in the script fails the row.
        std::optional<std::string> call;
    } cases[] = {
        {{.key = "Space"}, R"(window.__orlenKey(" ", {}))"},
        {{.key = "Return"}, R"(window.__orlenKey("Enter", {}))"},
        {{.key = "Escape"}, R"(window.__orlenKey("Escape", {}))"},
        {{.key = "Up", .command = true}, R"(window.__orlenKey("ArrowUp", {ctrlKey:true}))"},
        {{.key = "d"}, R"(window.__orlenKey("d", {}))"},
        {{.key = "Right", .command = true}, std::nullopt},  // no playback chord, not bare
        {{.key = "Left", .shift = true}, std::nullopt},     // navigation keys count bare only
        {{.key = "k"}, std::nullopt},
    };
    // The rows share this one line, so the chord's display name is what tells which of them
    // failed.
    for (auto& c : cases) EXPECT_EQ(objects.shortcuts.tileCall(c.chord), c.call) << c.chord.display();
    // A playback chord on F5 matches but has no page name.
    objects.shortcuts.set(ShortcutAction::playPause, KeyCombo{.key = "F5"});
    EXPECT_EQ(objects.shortcuts.tileCall(KeyCombo{.key = "F5"}), std::nullopt);
    // Every modifier, in the page script's order.
    objects.shortcuts.set(ShortcutAction::seekBack, KeyCombo{.key = "j", .command = true, .option = true, .control = true, .shift = true});
    // Command gives ctrlKey, as in the Up row, which leaves metaKey for control. With all four
    // set, this checks their presence and order, not which modifier gives which name.
    EXPECT_EQ(objects.shortcuts.tileCall(KeyCombo{.key = "j", .command = true, .option = true, .control = true, .shift = true}),
              R"(window.__orlenKey("j", {ctrlKey:true,altKey:true,metaKey:true,shiftKey:true}))");
    // The name comes back unescaped. Pasted between the call's double quotes it would end the
    // string early, so the next check wants no script at all for this key.
    EXPECT_EQ(ShortcutStore::jsKeyName("\""), "\"");
    EXPECT_EQ(objects.shortcuts.tileCall(KeyCombo{.key = "\""}), std::nullopt);
    EXPECT_TRUE(TileKeyDeliverySelftest::selftest().empty());
}

TEST_F(TileKeysTest, OnlyThePageOnScreenWithoutTheFocusHearsKeys) {
    ChannelViewPool pool(objects.services, test::quietPoolSetup(*defaults));
    Channel netflix = *test::builtinChannel("netflix");
    // A borrowed pointer: it is good only while the pool keeps the entry, so the pool is declared
    // first and outlives each use.
    WebKitWebView* page = pool.entry(netflix, channels).web.get();

    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* button = gtk_button_new_with_label("sidebar");
    gtk_box_append(GTK_BOX(box), button);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(page));
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    // Mapping can wait on the main loop, and shownPage turns down an unmapped view, so the checks
    // start only once the page is mapped.
    ASSERT_TRUE(MainQueue::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(page)); }, test::waitCeiling));

    // Home with the page warm: nothing is on screen.
    channels.showingChannels = true;
    EXPECT_EQ(TileKeys::shownPage(page, pool, channels), nullptr);
    // Showing channels is not enough by itself; the page counts once its own channel is the open
    // one.
    channels.open(netflix);
    EXPECT_EQ(TileKeys::shownPage(page, pool, channels), page);
    channels.showingChannels = false;  // the library covers it
    EXPECT_EQ(TileKeys::shownPage(page, pool, channels), nullptr);
    channels.showingChannels = true;
    gtk_widget_set_visible(GTK_WIDGET(page), false);
    EXPECT_EQ(TileKeys::shownPage(page, pool, channels), nullptr) << "an unmapped view is not on screen";
    gtk_widget_set_visible(GTK_WIDGET(page), true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(page)); }, test::waitCeiling));

    // The page stays shown while its sibling in the same window holds the focus, the one state
    // here in which deliver hands a key over.
    gtk_widget_grab_focus(button);
    EXPECT_FALSE(TileKeys::hasFocus(page));
    EXPECT_FALSE(TileKeys::focusInWebView(GTK_WINDOW(window)));
    EXPECT_FALSE(TileKeys::focusInWebView(nullptr));
    EXPECT_TRUE(TileKeys::deliver(objects.shortcuts, KeyCombo{.key = "Space"}, page));
    // Fails for want of a call (tileCall has none for k), the next line for want of a page.
    EXPECT_FALSE(TileKeys::deliver(objects.shortcuts, KeyCombo{.key = "k"}, page));
    EXPECT_FALSE(TileKeys::deliver(objects.shortcuts, KeyCombo{.key = "Space"}, nullptr));
    gtk_widget_grab_focus(GTK_WIDGET(page));
    EXPECT_TRUE(TileKeys::hasFocus(page));
    EXPECT_TRUE(TileKeys::focusInWebView(GTK_WINDOW(window)));
    // Same chord and page as the delivery that succeeded above; only the focus has moved. Sending
    // it here too would make the page hear one press twice.
    EXPECT_FALSE(TileKeys::deliver(objects.shortcuts, KeyCombo{.key = "Space"}, page));
    // Taken out first, so the page is no longer part of the widget tree that goes down with the
    // window.
    gtk_box_remove(GTK_BOX(box), GTK_WIDGET(page));
    gtk_window_destroy(GTK_WINDOW(window));
    // Work still queued runs now, while the pool and the fixture exist.
    test::drainMainLoop();
}

}  // namespace
}  // namespace orlen
