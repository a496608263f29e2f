// When this user logged in: the logind session's start on a bus of the
// test's own, else the latest seat login of this user in a login records
// file of the test's own.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>
#include <utmpx.h>

#include <cstring>
#include <fstream>

#include "Platform/LoginClock.hpp"
#include "support/MockBus.hpp"
#include "support/TestEnv.hpp"

namespace {

using orlen::LoginClock;
using namespace orlen::test;

// Empty when the user id has no password entry.
std::string me() {
    passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_name : "";
}

// Writes the records into a login records file of the test's own.
std::filesystem::path recordsFile(const std::vector<LoginClock::Record>& records) {
    const auto path = freshFolder("utmp") / "utmp";
    // The file is created empty first, because `pututxline` writes into an existing records file
    // and does not make one.
    std::ofstream(path, std::ios::binary).flush();
    ::utmpxname(path.c_str());
    ::setutxent();
    // Each record gets its own pid, and its id is made from it: 101, 102 and so on. `pututxline`
    // replaces a record with a matching id, so equal ids would leave only the last one.
    int pid = 100;
    for (const auto& r : records) {
        utmpx u{};
        u.ut_type = r.userProcess ? USER_PROCESS : DEAD_PROCESS;
        u.ut_pid = ++pid;
        std::strncpy(u.ut_user, r.user.c_str(), sizeof u.ut_user);
        std::strncpy(u.ut_line, r.line.c_str(), sizeof u.ut_line);
        std::strncpy(u.ut_id, std::to_string(pid).c_str(), sizeof u.ut_id);
        u.ut_tv.tv_sec = static_cast<decltype(u.ut_tv.tv_sec)>(r.seconds);
        ::pututxline(&u);
    }
    ::endutxent();
    ::utmpxname(UTMPX_FILE);
    // The records file name is state of the whole process, so it is set back before returning; the
    // clock is handed this path instead.
    return path;
}

// Of the five records, 5000 is a pseudo-terminal, 4500 is no longer a user process and 4000
// belongs to a name that merely begins with this user's. That leaves 1000 and 3000, and the later
// one wins.
TEST(LoginClock, WithoutLogindTheLatestSeatLoginOfThisUser) {
    const std::string user = me();
    ASSERT_FALSE(user.empty());
    const auto file = recordsFile({{true, user, "tty1", 1000},
                                   {true, user, "pts/0", 5000},
                                   {true, user, ":0", 3000},
                                   {true, user + "x", "tty2", 4000},
                                   {false, user, "tty3", 4500}});
    PrivateBus bus;  // no logind on it
    LoginClock clock({bus.address(), file, 250});
    EXPECT_EQ(clock.logindSessionStart(), std::nullopt);
    EXPECT_EQ(clock.loginTime(), 3000);
    EXPECT_EQ(clock.secondsSinceLogin(3046), 46);
    EXPECT_EQ(clock.secondsSinceLogin(2000), 0) << "never negative";

    // With only a pseudo-terminal login there is no login time at all, which gives no value rather
    // than 0.
    const auto none = recordsFile({{true, user, "pts/1", 1000}});
    EXPECT_EQ(LoginClock({bus.address(), none, 250}).secondsSinceLogin(5000), std::nullopt);
}

TEST(LoginClock, LogindsSessionTimestampComesFirst) {
    MockBus mock;
    mock.start("logind", kLogin);
    const char* session = "/org/freedesktop/login1/session/c7";
    mock.call(kLogin, kLoginPath, kMock, "AddMethod",
              g_variant_new("(sssss)", "org.freedesktop.login1.Manager", "GetSessionByPID", "u", "o",
                            "ret = dbus.ObjectPath('/org/freedesktop/login1/session/c7')"));
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // logind gives microseconds: 1700000000123456 becomes 1700000000 whole seconds. The dropped
    // fraction is why the difference below is exactly 100.5.
    g_variant_builder_add(&properties, "{sv}", "Timestamp", g_variant_new_uint64(1700000000123456ull));
    // `g_variant_new` consumes the builder, and the null pointer stands for an empty array.
    mock.call(kLogin, kLoginPath, kMock, "AddObject",
              g_variant_new("(ssa{sv}a(ssss))", session, "org.freedesktop.login1.Session", &properties, nullptr));
    // A valid seat login at 1000 is there to be passed over, since logind's answer wins.
    const auto file = recordsFile({{true, me(), "tty1", 1000}});
    LoginClock clock({mock.address(), file, 250});
    EXPECT_EQ(clock.loginTime(), 1700000000);
    EXPECT_EQ(clock.secondsSinceLogin(1700000100.5), 100.5);
}

}  // namespace
