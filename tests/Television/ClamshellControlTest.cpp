// Clamshell mode over python-dbusmock's logind on a bus of the test's own.
#include <gtest/gtest.h>

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "ChannelKeys/ClamshellPolicy.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "OrlenApp/Television/ClamshellControl.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/LidSwitchHold.hpp"
#include "Platform/SystemBus.hpp"
#include "support/MockBus.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::kLogin;
using test::kLoginPath;
using test::kMock;
using test::kWait;
using test::MockBus;

// Drives a clamshell control against a mock login manager on a private bus, checking what the
// control reports, what it logs and which holds the bus lists. SetUp starts the mock before each
// test body, and make() then builds the control on its address, with in-memory defaults and a log
// callback that fills lines_. Changes and readings finish asynchronously, so tests pump the main
// queue until a callback has run. listed() asks the bus through a separate reader, so it does not
// rely on the control's own account of its hold.
class ClamshellControlTest : public ::testing::Test {
protected:
    void SetUp() override { mock_.start("logind", kLogin); }
    ClamshellControl& make() {
        control_ = std::make_unique<ClamshellControl>(defaults_, mock_.address(),
                                                      [this](const std::string& l) { lines_.push_back(l); }, center_);
        return *control_;
    }
    // Counts only entries whose what is exactly the lid switch and whose who is this player, so a
    // combined hold such as "sleep:handle-lid-switch" adds nothing. A failed read also gives 0.
    int listed() {
        LidSwitchHold reader(mock_.address());
        auto list = reader.inhibitors();
        int n = 0;
        if (list)
            for (auto& i : *list) n += i.what == "handle-lid-switch" && i.who == "Orlen Player";
        return n;
    }

    // Members are destroyed in reverse order: the control goes first, while the log vector its
    // callback writes to, the notification center, the defaults and the mock bus still exist.
    MockBus mock_;
    Defaults defaults_{"clamshell", test::freshFolder("prefs"), Defaults::Mode::Memory};
    NotificationCenter center_;
    std::vector<std::string> lines_;
    std::unique_ptr<ClamshellControl> control_;
};

TEST_F(ClamshellControlTest, TurnOnHoldsTheLidAndTurnOffOrTheEndOfTheControlLetsGo) {
    int posts = 0;
    auto token = center_.observe(ClamshellControl::changed, [&](const Notification&) { ++posts; });
    auto& control = make();
    bool done = false;
    control.setAllowed(true, [&] { done = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return done; }, kWait));
    EXPECT_TRUE(control.allowedNow());
    EXPECT_TRUE(control.flag());
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(lines_, (std::vector<std::string>{"clamshell: closing the lid on battery is now allowed"}));
    EXPECT_EQ(listed(), 1);

    // At the floor with a television attached, the hold goes back.
    control.restoreIfNeeded(true, false, 11, 10);
    // The floor is inclusive: with a floor of 10, a level of 11 keeps the hold and a level of 10
    // releases it.
    EXPECT_TRUE(control.allowedNow()) << "above the floor the television still needs it";
    control.restoreIfNeeded(true, false, 10, 10);
    EXPECT_FALSE(control.allowedNow());
    EXPECT_FALSE(control.flag());
    EXPECT_EQ(posts, 1) << "a restore posts nothing";
    // Polled rather than read once, because the bus side may notice the closed descriptor a little
    // after the control has let go.
    EXPECT_TRUE(MainQueue::runUntil([&] { return listed() == 0; }, kWait));

    // Without this reset the next wait would see the earlier true and return before the second
    // change had finished.
    done = false;
    control.setAllowed(true, [&] { done = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return done; }, kWait));
    control_.reset();  // the process's end: the descriptor closes
    EXPECT_TRUE(MainQueue::runUntil([&] { return listed() == 0; }, kWait));
}

TEST_F(ClamshellControlTest, ARefusalLeavesTheFlagAndPostsNothing) {
    // Replaces the mock's Inhibit with one that raises an access error. It has to be in place
    // before setAllowed asks for the hold.
    mock_.call(kLogin, kLoginPath, kMock, "AddMethod",
               g_variant_new("(sssss)", "org.freedesktop.login1.Manager", "Inhibit", "ssss", "h",
                             "raise dbus.exceptions.DBusException('Permission denied', "
                             "name='org.freedesktop.DBus.Error.AccessDenied')"));
    int posts = 0;
    auto token = center_.observe(ClamshellControl::changed, [&](const Notification&) { ++posts; });
    auto& control = make();
    bool done = false;
    control.setAllowed(true, [&] { done = true; });
    // The completion callback runs on a refusal too, so a caller waiting for it is not left
    // hanging.
    ASSERT_TRUE(MainQueue::runUntil([&] { return done; }, kWait));
    EXPECT_FALSE(control.flag());
    EXPECT_FALSE(control.allowedNow());
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(lines_, (std::vector<std::string>{"clamshell: the system refused the change (Permission denied)"}));
}

TEST_F(ClamshellControlTest, AFlagLeftFromAnEarlierRunIsClearedWithoutAsking) {
    // Seeds the stored flag before the control exists, as a previous process would have left it,
    // while no hold is open.
    defaults_.set(ChannelKeysSettings::clamshellEnabledByOrlen.key(), true);
    auto& control = make();
    control.restoreIfNeeded(false, true, 100, 10);
    EXPECT_FALSE(control.flag());
    EXPECT_EQ(lines_, (std::vector<std::string>{"clamshell: the lid-on-battery setting is already back (something "
                                                "else cleared it); nothing to ask"}));
    // The mock records the calls it receives; the reply is a tuple whose first child is the list
    // of Inhibit calls, so zero children means the bus was never asked.
    auto calls = mock_.call(kLogin, kLoginPath, kMock, "GetMethodCalls", g_variant_new("(s)", "Inhibit"));
    ASSERT_TRUE(calls);
    test::VariantPtr list(g_variant_get_child_value(calls.get(), 0));
    EXPECT_EQ(g_variant_n_children(list.get()), 0u) << "no Inhibit asked";
    // Emptied so that the check below sees only what the second restore logs.
    lines_.clear();
    defaults_.set(ChannelKeysSettings::clamshellEnabledByOrlen.key(), "true");
    control.restoreIfNeeded(false, true, 100, 10);
    EXPECT_TRUE(lines_.empty()) << "a flag stored as text is clear: nothing to restore";
}

// Another program's block of the lid switch, held while the descriptor is open.
int otherHold(MockBus& mock, const char* who) {
    std::string failure;
    auto connection = bus::connect(mock.address(), failure);
    EXPECT_TRUE(connection) << failure;
    if (!connection) return -1;
    GError* raw = nullptr;
    GUnixFDList* fds = nullptr;
    // The "h" in the reply is only an index into the descriptor list, which arrives separately in
    // fds.
    test::VariantPtr reply(g_dbus_connection_call_with_unix_fd_list_sync(
        connection.get(), kLogin, kLoginPath, "org.freedesktop.login1.Manager",
        "Inhibit", g_variant_new("(ssss)", "sleep:handle-lid-switch", who, "Presenting", "block"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &fds, nullptr, &raw));
    EXPECT_FALSE(raw) << (raw ? raw->message : "");
    if (raw) g_error_free(raw);
    // The getter duplicates the descriptor, so it stays open after the list is released.
    const int fd = fds ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
    if (fds) g_object_unref(fds);
    return fd;
}

TEST_F(ClamshellControlTest, TheReadingNamesAnotherHolderOrADockedLidAndLeavesOtherHoldsAlone) {
    auto& control = make();
    // Turns the asynchronous reading into a plain value. After a timeout it yields "no answer", a
    // text no expectation below uses, so the comparison fails as well.
    auto read = [&] {
        std::optional<ClamshellControl::Reading> reading;
        control.allowedInBackground([&](ClamshellControl::Reading r) { reading = r; });
        EXPECT_TRUE(MainQueue::runUntil([&] { return reading.has_value(); }, kWait));
        return reading.value_or(ClamshellControl::Reading{true, "no answer"});
    };
    EXPECT_EQ(read(), (ClamshellControl::Reading{false, std::nullopt}));

    bool done = false;
    control.setAllowed(true, [&] { done = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return done; }, kWait));
    EXPECT_EQ(read(), (ClamshellControl::Reading{true, std::nullopt})) << "our own hold is no fact";

    const int other = otherHold(mock_, "GNOME Power");
    ASSERT_GE(other, 0);
    // The two parts are independent: true comes from the control's own hold, while the sentence
    // names the other holder, found even though its block also covers sleep.
    EXPECT_EQ(read(), (ClamshellControl::Reading{true, "Right now GNOME Power already holds the lid switch."}));
    done = false;
    control.setAllowed(false, [&] { done = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return done; }, kWait));
    EXPECT_TRUE(MainQueue::runUntil([&] { return listed() == 0; }, kWait));
    LidSwitchHold reader(mock_.address());
    auto list = reader.inhibitors();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u) << "the other program's hold stays";
    EXPECT_EQ((*list)[0].who, "GNOME Power");
    EXPECT_EQ(read(), (ClamshellControl::Reading{false, "Right now GNOME Power already holds the lid switch."}));
    ::close(other);
    // Unlike listed(), this requires a successful read, so a failed query keeps polling instead of
    // passing as an empty list.
    EXPECT_TRUE(MainQueue::runUntil([&] { auto l = reader.inhibitors(); return l && l->empty(); }, kWait));

    // Comes last, once both holds are gone, so the sentence can only come from the docked setting.
    // The first part stays false because ignoring a docked lid is not a hold of the control's own.
    mock_.call(kLogin, kLoginPath, kMock, "AddProperty",
               g_variant_new("(ssv)", "org.freedesktop.login1.Manager", "HandleLidSwitchDocked",
                             g_variant_new_string("ignore")));
    EXPECT_EQ(read(), (ClamshellControl::Reading{
                          false, "With a television attached, this computer already ignores the lid (docked)."}));
}

}  // namespace
}  // namespace orlen
