// The account row in a real window over a fixture account: what it records
// when it comes on screen, the re-read on the account's notification without
// reopening, the signed-in look without an e-mail, and what its entries ask for.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "MenuKit/OActionMenu.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "RailView/AccountRow.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"

// Drives one AccountRow in a GTK window, with the account, the notification center and the menu
// record all held by a fixture. A test writes the account's fields, then shows the row or posts
// the change notification, and waits on the main loop until the row's state follows. What the
// entries ask for arrives as strings in one list, so a test compares the requests and their order
// in a single check.
ORLEN_TEST_FILE_DRAWS();

using namespace orlen;

namespace {

// The row's reader holds a pointer to this object, so a test changes what the next read returns by
// assigning the fields. An empty tokenValue stands for signed out.
struct FixtureAccount : AccountReading {
    std::optional<std::string> tokenValue;
    std::string emailValue;
    std::optional<std::string> token() const override { return tokenValue; }
    std::string email() const override { return emailValue; }
};

struct RowFixture {
    FixtureAccount account;
    NotificationCenter center;
    AccountMenuRecord record;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    std::vector<std::string> asked;  // what the entries asked for, in order
    std::unique_ptr<Gtk::Window> window;
    // Not owned here: the row is a managed widget, and the window holds it once show() has made it
    // the child.
    AccountRow* row = nullptr;

    RowFixture() {
        AccountRow::Actions actions;
        // A request without a section is recorded as a bare "settings:", while one for the
        // keyboard section becomes "settings:keyboard". The callbacks capture this, so the fixture
        // must stay at one address.
        actions.openSettings = [this](std::optional<std::string> section) {
            asked.push_back("settings:" + section.value_or(""));
        };
        actions.openWindow = [this](const std::string& scene) { asked.push_back("window:" + scene); };
        actions.about = [this] { asked.push_back("about"); };
        actions.notBuilt = [this](const std::string& what) { asked.push_back("not built:" + what); };
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(236, 80);
        row = Gtk::make_managed<AccountRow>(
            AccountRow::Parts{AccountRowReader{&account}, center, record, std::move(actions), popups}, Palette::light());
    }
    void show() {
        window->set_child(*row);
        window->present();
        // A timeout here returns from show() alone, and the calling test carries on.
        ASSERT_TRUE(MainQueue::runUntil([&] { return row->get_mapped(); }, test::waitCeiling));
    }
    ~RowFixture() {
        // The row goes first, while the account, center, record and popups it was given still
        // exist. Draining the loop in this body lets pending work run before those members are
        // destroyed.
        window->unset_child();
        window->destroy();
        test::drainMainLoop();
    }
    // Runs the action of the first item with this title directly, without opening the menu.
    // Entries of another kind are skipped, and false means no item has the title.
    bool choose(const std::string& title) {
        for (const auto& entry : row->entries())
            if (const auto* item = std::get_if<AccountMenu::Item>(&entry); item && item->title == title) {
                item->action();
                return true;
            }
        return false;
    }
};

TEST(AccountRow, SignedOutItRecordsTheElevenTitlesWhenItComesOnScreen) {
    RowFixture f;
    f.account.tokenValue = "token";  // not read before the row is on screen
    EXPECT_TRUE(f.record.lastTitles.empty());
    EXPECT_EQ(f.row->state(), AccountRowState{});
    f.account.tokenValue.reset();
    f.show();
    EXPECT_EQ(f.record.lastTitles,
              (std::vector<std::string>{"Sign in to Marivone…", "\u2014", "Settings…", "Keyboard Shortcuts…", "\u2014",
                                        "Apple TV Remote…", "Phone or iPad Remote…", "Clamshell Mode…", "\u2014",
                                        "Check for Updates…", "About Orlen Player"}));
    // The three dashes above split the eight titles into groups of 1, 2, 3 and 2.
    EXPECT_EQ(f.row->button().sections().size(), 4u);
    EXPECT_EQ(std::string(f.row->button().get_tooltip_text()), AccountRow::tooltip);
}

TEST(AccountRow, TheAccountsNotificationChangesTheRowWithoutReopening) {
    RowFixture f;
    f.show();
    f.account.tokenValue = "token";
    f.account.emailValue = "ada@example.com";
    // The fields are set before the post, so that the re-read finds the new values.
    f.center.post(AccountRowReader::changed);
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.row->state().signedIn; }, test::waitCeiling));
    EXPECT_EQ(f.row->state(), (AccountRowState{"ada@example.com", "A", true}));
    // The sign-in entry was a section of its own, so 4 becomes 3.
    EXPECT_EQ(f.row->button().sections().size(), 3u);
    EXPECT_FALSE(f.choose("Sign in to Marivone…"));

    // Signed in without an e-mail: the brand title and the person symbol.
    f.account.emailValue.clear();
    f.center.post(AccountRowReader::changed);
    // Waits on the title because signedIn was already true and would end the wait before the
    // re-read.
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.row->state().title == "Marivone account"; }, test::waitCeiling));
    EXPECT_FALSE(f.row->state().initial);
    EXPECT_TRUE(f.row->state().signedIn);

    // Signed out elsewhere: the sign-in entry is back.
    f.account.tokenValue.reset();
    f.center.post(AccountRowReader::changed);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !f.row->state().signedIn; }, test::waitCeiling));
    EXPECT_EQ(f.row->button().sections().size(), 4u);
}

TEST(AccountRow, EntriesAskForTheirWindowsAndSayWhatIsNotBuilt) {
    RowFixture f;
    f.show();
    // The account stays signed out, since the sign-in entry is missing otherwise. The titles are
    // chosen in an order unlike the menu's, and the expected list follows this order.
    for (const char* title : {"Settings…", "Keyboard Shortcuts…", "Apple TV Remote…", "Phone or iPad Remote…",
                              "Clamshell Mode…", "About Orlen Player", "Sign in to Marivone…", "Check for Updates…"})
        EXPECT_TRUE(f.choose(title)) << title;
    EXPECT_EQ(f.asked, (std::vector<std::string>{"settings:", "settings:keyboard", "window:siri-remote-wizard",
                                                 "settings:remote", "window:clamshell-wizard", "about",
                                                 "not built:Signing in to Marivone",
                                                 "not built:Checking for updates"}));
}

}  // namespace
