// Which copy of the program serves: a launch meets no copy, a copy that
// serves, or one that is ending, and the ending copy's lock outlasts its
// objects up to the end of its process.
#include <gtest/gtest.h>

#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "Platform/InstanceHold.hpp"
#include "support/TestEnv.hpp"
#include "support/LoopWaits.hpp"

using namespace orlen;
using Arrival = InstanceHold::Arrival;

TEST(InstanceHold, ALaunchTellsNoCopyAServingCopyAndAnEndingOne) {
    const auto folder = test::freshFolder("instance-hold");
    const std::string id = "com.marivone.orlen.test.hold";
    InstanceHold first(folder, id);
    EXPECT_EQ(first.arrive(0), Arrival::none);
    ASSERT_TRUE(first.claim());

    InstanceHold second(folder, id);
    EXPECT_EQ(second.arrive(0.05), Arrival::serving);  // GApplication hands the launch over
    EXPECT_FALSE(second.otherIsEnding());
    EXPECT_TRUE(second.otherServes());
    EXPECT_FALSE(second.claim());  // never two copies holding them

    first.ending();
    EXPECT_TRUE(second.otherIsEnding());
    EXPECT_FALSE(second.otherServes());  // a hand-over to it now is lost
    EXPECT_EQ(second.arrive(0.05), Arrival::stillEnding);
    EXPECT_FALSE(second.claim());  // its end is still to come

    // Another application id is another program's business.
    InstanceHold other(folder, id + ".b");
    EXPECT_EQ(other.arrive(0), Arrival::none);

    first = InstanceHold(folder, id);  // its objects gone, its locks with them
    EXPECT_FALSE(second.otherServes());
    EXPECT_EQ(second.arrive(0.05), Arrival::none);
    EXPECT_TRUE(second.claim());
    EXPECT_EQ(InstanceHold(folder, id).arrive(0), Arrival::serving);
}

TEST(InstanceHold, AnEndingCopyIsWaitedForUntilItsProcessEnds) {
    const auto folder = test::freshFolder("instance-hold-exit");
    const std::string id = "com.marivone.orlen.test.exit";
    int go[2], ready[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The ending copy: it serves, begins to quit, lets its objects go and
        // ends only when told.
        InstanceHold hold(folder, id);
        bool ok = hold.claim();
        hold.ending();
        hold.keepUntilExit();
        char byte = ok ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(go[0], &byte, 1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    InstanceHold launch(folder, id);
    EXPECT_TRUE(launch.otherIsEnding());
    EXPECT_EQ(launch.arrive(0.05), Arrival::stillEnding);
    // A launch waiting for it goes on when its process ends.
    Arrival after = Arrival::unavailable;
    std::thread waiting([&] { after = launch.arrive(test::loopWaitCeiling); });
    ASSERT_EQ(write(go[1], "x", 1), 1);
    waiting.join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(after == Arrival::endedWaited || after == Arrival::none) << static_cast<int>(after);
    EXPECT_TRUE(launch.claim());
    for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
}
