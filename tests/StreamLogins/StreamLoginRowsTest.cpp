// The stream-login rows and their entry sheet under Xvfb: the state each row
// shows and the buttons that fit it, the sheet's Save rule, Return and
// Cancel, the forget card, a locked keyring read without a prompt, and the
// review render that never reads the keyring.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <gdk/x11/gdkx.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "ChannelSignIns/StreamLoginRows.hpp"
#include "ChannelSignIns/ChannelSignInsSettings.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/KeychainItems.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXDialogCard.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "SignInData/StreamLogins.hpp"
#include "support/Keyring.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using Rows = StreamLoginRows;
using Kind = Rows::RowState::Kind;

const std::string bullets = "\u2022\u2022\u2022";

// Keeps the order of the buttons, so comparing the result with a list checks which buttons exist,
// how many there are and how they are arranged.
std::vector<std::string> labels(const std::vector<Gtk::Button*>& buttons) {
    std::vector<std::string> out;
    for (auto* b : buttons) out.push_back(std::string(b->get_label()));
    return out;
}

// As a click does, at once (activating a button waits for its press to show).
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// Rows in a window of the test's own over `items`.
struct Scene {
    // `items` is held by reference through `logins`, so it must be declared before the scene and
    // outlive it. The process id and the test's name go into the last argument, which keeps scenes
    // of different tests and parallel runs apart.
    explicit Scene(KeychainItems& items, Rows::Source source = Rows::Source::keyring)
        : logins(items, StreamLogins::accessGroup("TEAMKEY123"), clock,
                 "orlen-stream-rows-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        // The rows are made in the body because they take references to members declared above
        // them. Being managed, they belong to the window once it has them as its child.
        rows = Gtk::make_managed<Rows>(SettingsContext{appearance, preferences, popups}, logins, source);
        window->set_default_size(600, 400);
        window->set_child(*rows);
        window->present();
        // The rows do their first read when they appear, so a test may look at their state as soon
        // as the constructor returns.
        EXPECT_TRUE(MainQueue::runUntil([&] { return rows->get_mapped(); }, test::waitCeiling)) << "the rows never showed";
    }
    // The window goes first, then the main loop runs briefly so that work still queued by it
    // finishes while `logins`, `popups` and the other members exist.
    ~Scene() {
        window->destroy();
        MainQueue::runFor(0.05);
    }
    // Matches the whole label, including the ellipsis character in "Add…", and gives null when the
    // row does not offer that button at the moment.
    Gtk::Button* button(const std::string& id, const std::string& label) {
        for (auto* b : rows->buttonsOf(id))
            if (std::string(b->get_label()) == label) return b;
        return nullptr;
    }
    // Clicks a row's button and waits until the sheet is on screen. The form returned belongs to
    // that sheet, so the reference must not be used after the sheet has gone.
    StreamLoginForm& openSheet(const std::string& id, const std::string& label) {
        Gtk::Button* b = button(id, label);
        EXPECT_TRUE(b) << id << " has no " << label;
        click(*b);
        const bool shown = MainQueue::runUntil([&] { return rows->sheet() && rows->sheet()->get_mapped(); }, test::waitCeiling);
        EXPECT_TRUE(shown) << id << ": the sheet never showed";
        // Throws because a fatal gtest assertion can be used only in a function that returns void,
        // and there is no form to return here.
        if (!rows->sheet()) throw std::runtime_error(id + ": no sheet");
        return rows->sheet()->form();
    }

    FakeAppearance appearance;
    Defaults preferences{"com.marivone.orlen.stream-rows-test", test::freshFolder("stream-rows"),
                         Defaults::Mode::Memory};
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    // Declared before `logins`, since members are built in this order and `logins` is constructed
    // with the clock.
    ManualClock clock;
    StreamLogins logins;
    std::unique_ptr<Gtk::Window> window = std::make_unique<Gtk::Window>();
    // Does not own the rows; the window's child does, so this pointer is good only as long as the
    // window is.
    Rows* rows = nullptr;
};

// Answers every call with one status, as a keyring that fails does.
class FailingItems final : public KeychainItems {
public:
    explicit FailingItems(int status) : status_(status) {}
    // Returns the status with an empty result, so a caller has nothing but the status to go on.
    Found copyMatching(const KeychainQuery&) override { return {status_, {}}; }
    int add(const KeychainQuery&, const std::string&) override { return status_; }
    int update(const KeychainQuery&, const std::string&) override { return status_; }
    int remove(const KeychainQuery&) override { return status_; }

private:
    int status_;
};

TEST(StreamLoginRows, EachRowShowsItsStateAndTheButtonsThatFit) {
    MemoryKeychainItems items;
    Scene s(items);
    // Read when they appeared: nothing saved.
    for (const auto& service : StreamLoginContract::services) {
        EXPECT_EQ(s.rows->rows().at(std::string(service.id)).kind, Kind::none);
        EXPECT_EQ(std::string(s.rows->statusOf(std::string(service.id)).get_text()), "Not saved");
        EXPECT_EQ(labels(s.rows->buttonsOf(std::string(service.id))), std::vector<std::string>{"Add\u2026"});
    }
    // Written straight to the store, so the rows still say "Not saved" until `refresh()` reads
    // again.
    ASSERT_EQ(s.logins.save("ann@example.com", "pw", "netflix"), 0);
    // Puts an item where the service's login would be, but with text that does not parse as one.
    // The item is found and its content is refused, which is a different case from having no item.
    ASSERT_EQ(items.add(s.logins.base("youtube"), "not a login"), 0);
    s.rows->refresh();
    EXPECT_EQ(std::string(s.rows->statusOf("netflix").get_text()), "a" + bullets + "@example.com");
    EXPECT_FALSE(s.rows->statusOf("netflix").get_has_tooltip());
    EXPECT_EQ(labels(s.rows->buttonsOf("netflix")), (std::vector<std::string>{"Change\u2026", "Forget"}));
    EXPECT_EQ(std::string(s.rows->statusOf("youtube").get_text()), "Could not be read");
    EXPECT_EQ(std::string(s.rows->statusOf("youtube").get_tooltip_text()),
              "The saved login could not be read. Change it to replace it.");
    // "Change…" is offered although nothing could be read, because saving over the bad item is how
    // to repair it. A locked keyring gets no such button.
    EXPECT_EQ(labels(s.rows->buttonsOf("youtube")), (std::vector<std::string>{"Try again", "Change\u2026"}));
    EXPECT_EQ(std::string(s.rows->noteLine().get_text()), Rows::defaultNote);

    // "Change…" over the unreadable item replaces it, the user trimmed.
    auto& form = s.openSheet("youtube", "Change\u2026");
    form.userField().set_text("  bo@example.com ");
    form.passField().set_text("pw2");
    // Saving finishes inside the click: the note, the row and `editing()` are checked next without
    // running the main loop.
    click(form.saveButton());
    EXPECT_EQ(s.rows->note(), "YouTube login saved in your keyring on this computer.");
    EXPECT_EQ(std::string(s.rows->noteLine().get_text()), "YouTube login saved in your keyring on this computer.");
    EXPECT_EQ(std::string(s.rows->statusOf("youtube").get_text()), "b" + bullets + "@example.com");
    EXPECT_EQ(s.logins.read("youtube").login.user, "bo@example.com");
    EXPECT_FALSE(s.rows->editing());

    // A locked store: only "Try again", which reads again once it opens.
    items.setLocked(true);
    s.rows->refresh();
    EXPECT_EQ(std::string(s.rows->statusOf("netflix").get_text()), "Keyring locked");
    EXPECT_EQ(std::string(s.rows->statusOf("netflix").get_tooltip_text()), "Unlock your keyring, then try again.");
    EXPECT_EQ(labels(s.rows->buttonsOf("netflix")), std::vector<std::string>{"Try again"});
    items.setLocked(false);
    // Unlocking the store tells the rows nothing, so the row stays locked until this click makes
    // it read again.
    click(*s.button("netflix", "Try again"));
    EXPECT_EQ(std::string(s.rows->statusOf("netflix").get_text()), "a" + bullets + "@example.com");
}

TEST(StreamLoginRows, AnyOtherFailedReadCouldNotReadTheKeychain) {
    // This status is neither "not found" nor "locked", so the row falls to the general message,
    // which quotes the number: -25291.
    FailingItems items(KeychainStatus::notAvailable);
    Scene s(items);
    EXPECT_EQ(std::string(s.rows->statusOf("hbomax").get_text()), "Could not read the keychain");
    EXPECT_EQ(std::string(s.rows->statusOf("hbomax").get_tooltip_text()),
              "The keychain did not answer (status -25291). Try again.");
    // No "Add…" or "Change…" here: the read did not establish whether a login exists.
    EXPECT_EQ(labels(s.rows->buttonsOf("hbomax")), std::vector<std::string>{"Try again"});
}

TEST(StreamLoginSheet, SavesOnlyWhatCanBeSavedAndCancelChangesNothing) {
    MemoryKeychainItems items;
    Scene s(items);
    auto& form = s.openSheet("netflix", "Add\u2026");
    EXPECT_EQ(s.rows->editing(), StreamLoginContract::netflix);
    EXPECT_EQ(s.rows->sheet()->get_default_widget(), &form.saveButton());
    EXPECT_TRUE(s.rows->sheet()->get_modal());
    EXPECT_EQ(s.rows->sheet()->get_transient_for(), s.window.get());
    // A GTK entry hands the focus to the text widget inside it, so the focused widget may be a
    // descendant of the user field and not the field itself.
    Gtk::Widget* focused = s.rows->sheet()->get_focus();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(focused == &form.userField() || focused->is_ancestor(form.userField()));
    EXPECT_FALSE(form.saveButton().get_sensitive());

    // A user of spaces: Save stays off and Return in the password does nothing.
    form.userField().set_text("   ");
    form.passField().set_text("pw");
    // The user name is judged after trimming: three spaces leave nothing, so the password alone
    // does not make the form savable.
    EXPECT_FALSE(form.canSave());
    EXPECT_FALSE(form.saveButton().get_sensitive());
    // "activate" is the signal an entry sends on Return. It reaches the form although the Save
    // button is off, so the form has to check `canSave()` on this path as well.
    g_signal_emit_by_name(form.passField().gobj(), "activate");
    EXPECT_TRUE(s.rows->sheet());
    EXPECT_EQ(s.logins.read("netflix"), StreamLogins::Stored::none());
    // A password of spaces is a password.
    form.userField().set_text("cy@example.com");
    // Unlike the user name, the password is not trimmed, so a single space counts as one character
    // and turns Save on.
    form.passField().set_text(" ");
    EXPECT_TRUE(form.saveButton().get_sensitive());

    // Cancel: the sheet goes, the note and the rows stay, nothing is written.
    click(form.cancelButton());
    // Editing ends within the click, while the sheet itself may need some turns of the main loop
    // to go, hence the wait that follows.
    EXPECT_FALSE(s.rows->editing());
    EXPECT_TRUE(MainQueue::runUntil([&] { return !s.rows->sheet(); }, test::waitCeiling)) << "the sheet stayed";
    EXPECT_FALSE(s.rows->note());
    EXPECT_EQ(std::string(s.rows->statusOf("netflix").get_text()), "Not saved");
    EXPECT_EQ(s.logins.read("netflix"), StreamLogins::Stored::none());

    // Opened again it starts empty; Return in the password field saves.
    auto& again = s.openSheet("netflix", "Add\u2026");
    EXPECT_EQ(std::string(again.userField().get_text()), "");
    EXPECT_EQ(std::string(again.passField().get_text()), "");
    again.userField().set_text("cy@example.com");
    again.passField().set_text("secret");
    g_signal_emit_by_name(again.passField().gobj(), "activate");
    EXPECT_EQ(s.rows->note(), "Netflix login saved in your keyring on this computer.");
    EXPECT_EQ(std::string(s.rows->statusOf("netflix").get_text()), "c" + bullets + "@example.com");
    EXPECT_EQ(s.logins.read("netflix").login.pass, "secret");
}

// Keys typed on the display through XTEST into `window`, given the keyboard first.
struct Keyboard {
    // Keys go to whichever window has the X input focus, not to this one by name, so `focus()` has
    // to succeed before anything is sent.
    Gtk::Window& window;
    Display* x11() { return gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window.gobj()))); }
    void focus() {
        // Drawn first, so the server has the window viewable.
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj()), 2));
        // Setting the focus again is skipped when GTK already counts the window as active.
        if (window.is_active()) return;
        ::Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.gobj())));
        XRaiseWindow(x11(), xid);
        XSetInputFocus(x11(), xid, RevertToParent, CurrentTime);
        // Makes the server handle the raise and focus requests before the wait. GTK then learns of
        // the focus through an event, so the main loop must run until `is_active()` turns true.
        XSync(x11(), False);
        ASSERT_TRUE(MainQueue::runUntil([&] { return window.is_active(); }, test::waitCeiling));
    }
    // Sends a press and a release without any modifier. Keysyms map to a physical key, so a
    // shifted character loses its shift: 'G' would arrive as 'g'. Text passed to `type()` should
    // need no Shift.
    void send(KeySym sym) {
        KeyCode code = XKeysymToKeycode(x11(), sym);
        // A zero code means the keyboard map has no key for the symbol.
        ASSERT_NE(code, 0);
        XTestFakeKeyEvent(x11(), code, True, CurrentTime);
        XTestFakeKeyEvent(x11(), code, False, CurrentTime);
        XSync(x11(), False);
    }
    void press(KeySym sym) {
        send(sym);
        // Waits for each key to reach the window, so the next key or check sees its effect, such
        // as Tab having moved the focus.
        ASSERT_TRUE(test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    }
    // A key that takes the window off the screen.
    void pressClosing(KeySym sym) {
        send(sym);
        // Only the sending is synchronised here. The window is expected to vanish, so its
        // disappearance is the sign that the key arrived, in place of the delivery wait in
        // `press()`.
        gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(window.gobj())));
        ASSERT_TRUE(MainQueue::runUntil([&] { return !window.get_visible(); }, test::waitCeiling));
    }
    void type(const std::string& text) {
        // For plain ASCII letters the X keysym equals the character code, so 'g' (0x67) can be
        // cast directly.
        for (char c : text) press(c == '.' ? XK_period : static_cast<KeySym>(c));
    }
};

TEST(StreamLoginSheet, KeysTypeReturnSavesFromThePasswordAndEscapeCancels) {
    MemoryKeychainItems items;
    Scene s(items);
    s.openSheet("hbomax", "Add\u2026");
    {
        Keyboard keys{*s.rows->sheet()};
        keys.focus();
        // The keyboard starts in the user field; Return there does nothing yet.
        keys.type("gil");
        // The password is still empty, so there is nothing to save; the sheet has to stay with
        // "gil" untouched.
        keys.press(XK_Return);
        ASSERT_TRUE(s.rows->sheet());
        EXPECT_EQ(std::string(s.rows->sheet()->form().userField().get_text()), "gil");
        keys.press(XK_Tab);
        keys.type("pw");
        keys.pressClosing(XK_Return);
    }
    EXPECT_FALSE(s.rows->sheet());
    EXPECT_EQ(s.rows->note(), "HBO Max login saved in your keyring on this computer.");
    // The `saved` value is copied from the stored login itself, so the comparison in effect checks
    // the user, the password and the device, and leaves that value open.
    EXPECT_EQ(s.logins.read("hbomax").login, (StreamLoginContract::Login{"gil", "pw", s.logins.read("hbomax").login.saved, StreamLogins::device}));

    s.openSheet("hbomax", "Change\u2026");
    {
        Keyboard keys{*s.rows->sheet()};
        keys.focus();
        // Typed into the sheet but never saved: after Escape the store must still hold "gil", and
        // the note must be the one from the earlier save.
        keys.type("other");
        keys.pressClosing(XK_Escape);
    }
    EXPECT_FALSE(s.rows->sheet());
    EXPECT_FALSE(s.rows->editing());
    EXPECT_EQ(s.rows->note(), "HBO Max login saved in your keyring on this computer.");
    EXPECT_EQ(s.logins.read("hbomax").login.user, "gil");
}

TEST(StreamLoginSheet, AFailedSaveKeepsWhatWasTypedAndSaysWhySuccessClearsThePassword) {
    MemoryKeychainItems items;
    ManualClock clock;
    StreamLogins logins(items, "G.com.marivone.orlen", clock, "orlen-stream-form-" + std::to_string(::getpid()));
    FakeAppearance appearance;
    // Records each call of the form's callback, so the test can tell "not called" from "called
    // with a message".
    std::vector<std::optional<std::string>> done;
    StreamLoginForm form(appearance, logins, StreamLoginContract::hboMax,
                         [&](std::optional<std::string> message) { done.push_back(std::move(message)); });
    form.userField().set_text("di@example.com");
    form.passField().set_text("pw");
    // The form is filled in and savable, so the failure comes from the store and not from the Save
    // rule.
    items.setLocked(true);
    form.save();
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(form.errorLine().get_visible());
    EXPECT_EQ(std::string(form.errorLine().get_text()), "Unlock your keyring, then try again.");
    // The password survives the failure, which is why the second `save()` below works without any
    // retyping.
    EXPECT_EQ(std::string(form.passField().get_text()), "pw");
    items.setLocked(false);
    form.save();
    // Two calls of `save()` and one entry: the callback runs for the success and not for the
    // failure.
    EXPECT_EQ(done, (std::vector<std::optional<std::string>>{"HBO Max login saved in your keyring on this computer."}));
    EXPECT_EQ(std::string(form.passField().get_text()), "");
    EXPECT_EQ(std::string(form.userField().get_text()), "di@example.com");
    logins.forget("hbomax");
}

TEST(StreamLoginRows, ForgetAsksFirstAndReportsWhatHappened) {
    MemoryKeychainItems items;
    Scene s(items);
    ASSERT_EQ(s.logins.save("ed@example.com", "pw", "paramountplus"), 0);
    s.rows->refresh();
    // Runs one round of the card: click "Forget", check that it asks about the right service, then
    // answer with `slot`. Whatever the answer, the card and `forgetting()` must be cleared at
    // once. The row needs a "Forget" button when this is called, so the callers save and refresh
    // first.
    auto forget = [&](qx::QXDialogCard::Slot slot) {
        click(*s.button("paramountplus", "Forget"));
        ASSERT_TRUE(s.rows->forgetCard().showing());
        EXPECT_EQ(s.rows->forgetting(), StreamLoginContract::paramountPlus);
        s.rows->forgetCard().card()->click(slot);
        EXPECT_FALSE(s.rows->forgetCard().showing());
        EXPECT_FALSE(s.rows->forgetting());
    };
    forget(qx::QXDialogCard::Slot::cancel);
    // Cancelling leaves no note at all, not even one saying that nothing was done.
    EXPECT_FALSE(s.rows->note());
    EXPECT_EQ(s.logins.read("paramountplus").kind, StreamLogins::Stored::Kind::saved);

    forget(qx::QXDialogCard::Slot::confirm);
    EXPECT_EQ(s.rows->note(), "Paramount+ login forgotten on this computer.");
    EXPECT_EQ(std::string(s.rows->statusOf("paramountplus").get_text()), "Not saved");
    EXPECT_EQ(s.logins.read("paramountplus"), StreamLogins::Stored::none());

    // Already gone behind the rows' back: still forgotten.
    ASSERT_EQ(s.logins.save("ed@example.com", "pw", "paramountplus"), 0);
    s.rows->refresh();
    // Deleted after the refresh, so the row is out of date and still offers "Forget". The
    // confirmed delete then finds no item, which counts as success because the login is gone
    // either way.
    s.logins.forget("paramountplus");
    forget(qx::QXDialogCard::Slot::confirm);
    EXPECT_EQ(s.rows->note(), "Paramount+ login forgotten on this computer.");

    // A keyring that refuses the delete.
    ASSERT_EQ(s.logins.save("ed@example.com", "pw", "paramountplus"), 0);
    s.rows->refresh();
    // Locked after the refresh for the same reason: a row read while locked would offer "Try
    // again" and no "Forget".
    items.setLocked(true);
    forget(qx::QXDialogCard::Slot::confirm);
    EXPECT_EQ(s.rows->note(),
              "The Paramount+ login was not forgotten. Unlock your keyring, then try again.");
    // The row is read again after the failed delete too, so it now shows the lock and not the old
    // masked name.
    EXPECT_EQ(std::string(s.rows->statusOf("paramountplus").get_text()), "Keyring locked");
}

TEST(StreamLoginRows, TheSectionIsShownOnlyWhenTheSettingSaysSo) {
    Defaults preferences{"com.marivone.orlen.stream-rows-visible", test::freshFolder("stream-rows-visible"),
                         Defaults::Mode::Memory};
    // With nothing stored for the setting, the section is hidden.
    EXPECT_FALSE(Rows::sectionShown(preferences));
    preferences.set(ChannelSignInsSettings::streamLoginsVisible.key(), true);
    EXPECT_TRUE(Rows::sectionShown(preferences));
    preferences.set(ChannelSignInsSettings::streamLoginsVisible.key(), false);
    EXPECT_FALSE(Rows::sectionShown(preferences));
}

TEST(StreamLoginRows, TheReviewRenderShowsTheSampleWithoutReadingTheKeyring) {
    // Any read would come back as a failure and show in the rows, so "Not saved" below can appear
    // only if the keyring was not asked.
    FailingItems items(KeychainStatus::interactionNotAllowed);
    Scene s(items, Rows::Source::renderSample);
    // The sample holds a state for one service. The others have no entry in `rows()`, and
    // `statusOf()` still has to give "Not saved" for them.
    EXPECT_EQ(s.rows->rows().size(), 1u);
    EXPECT_EQ(std::string(s.rows->statusOf("netflix").get_text()), "s" + bullets + "@example.com");
    for (const char* id : {"primevideo", "hbomax", "disneyplus", "paramountplus", "youtube"})
        EXPECT_EQ(std::string(s.rows->statusOf(id).get_text()), "Not saved");
}

// The rows over a collection of the test's own, locked over D-Bus.
class LockedKeyringRows : public ::testing::Test {
protected:
    // Skipping in `SetUp()` also keeps the test body from running, so the body can use
    // `collection` without checking it. A machine without a usable keyring gives a skip, not a
    // failure.
    void SetUp() override {
        std::string reason = test::keyringUnusable();
        if (!reason.empty()) GTEST_SKIP() << reason;
        collection = std::make_unique<test::PasswordCollection>("orlen-stream-rows-locked");
        if (collection->path().empty())
            GTEST_SKIP() << "the Secret Service cannot make a collection without a prompt: " << collection->error();
    }
    std::unique_ptr<test::PasswordCollection> collection;
};

TEST_F(LockedKeyringRows, ALockedKeyringReadsKeychainLockedWithoutAPrompt) {
    // Bound to the path of the collection made in `SetUp()`, so locking that collection is what
    // these rows see.
    SecretKeychainItems items(collection->path());
    Scene s(items);
    ASSERT_EQ(s.logins.save("fa@example.com", "pw", "netflix"), 0);
    s.rows->refresh();
    // Confirms that the login is readable before the lock, so that the change seen afterwards
    // comes from locking.
    ASSERT_EQ(std::string(s.rows->statusOf("netflix").get_text()), "f" + bullets + "@example.com");
    ASSERT_TRUE(collection->lock());
    // The reads ask nobody: the saved login's answers at once that the
    // keyring is locked; a service with no item is still found to have none.
    s.rows->refresh();
    // The state keeps the status beside the kind, and the row's words follow from it: -25308 reads
    // "Keyring locked", while -25291 in the test above reads "Could not read the keychain".
    EXPECT_EQ(s.rows->rows().at("netflix"), (Rows::RowState{Kind::unreadable, {}, -25308}));
    EXPECT_EQ(std::string(s.rows->statusOf("netflix").get_text()), "Keyring locked");
    EXPECT_EQ(std::string(s.rows->statusOf("netflix").get_tooltip_text()), "Unlock your keyring, then try again.");
    EXPECT_EQ(labels(s.rows->buttonsOf("netflix")), std::vector<std::string>{"Try again"});
    EXPECT_EQ(std::string(s.rows->statusOf("youtube").get_text()), "Not saved");
    // "Try again" reads the same while the keyring stays locked.
    click(*s.button("netflix", "Try again"));
    EXPECT_EQ(std::string(s.rows->statusOf("netflix").get_text()), "Keyring locked");
    // Still locked after three rounds of reading and a click, so none of them opened the
    // collection on the way.
    EXPECT_TRUE(collection->locked());
}

}  // namespace
}  // namespace orlen
