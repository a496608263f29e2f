// The settle windows, the recheck delay, the screen capture's settling and
// how the wizard is brought forward.
#include <gtest/gtest.h>

#include "Platform/DeviceAccess.hpp"
#include "Platform/LoginClock.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXWizardRules.hpp"
#include "NoRequestHost.hpp"

namespace {

using qx::QXWizardRules;

using orlen::test::NoHost;
using orlen::test::NoPrompts;

TEST(QXWizardRules, SettleWindowAndRecheckDelay) {
    const QXWizardRules rules;
    // With the default rules a start younger than 600 s gets the 180 s window and a later one gets
    // 60 s. The boundary belongs to the later side: exactly 600 gives 60.
    EXPECT_EQ(rules.settleWindow(120), 180) << "two minutes after the start";
    EXPECT_EQ(rules.settleWindow(3600), 60) << "an hour after";
    EXPECT_EQ(rules.settleWindow(600), 60) << "the fresh start ends at 600 s";
    QXWizardRules longer;
    // At 10 s of uptime the fresh-start window is 180, so a regrant window of 300 wins.
    longer.regrantSettleSeconds = 300;
    EXPECT_EQ(longer.settleWindow(10), 300) << "the larger of the two";
    // Rechecks come every half second at first and every 5 s from 15 s on; 14.9 and 15 pin the
    // switch between them.
    EXPECT_EQ(QXWizardRules::settleRecheckDelay(14.9), 0.5);
    EXPECT_EQ(QXWizardRules::settleRecheckDelay(15), 5);
}

TEST(QXWizardRules, SettleBeforePresentingOnlyWhenEveryMissingGrantWasHeld) {
    // The first list is what is missing now, the second what was held before. With nothing missing
    // there is nothing to wait for.
    EXPECT_FALSE(QXWizardRules::shouldSettleBeforePresenting({}, {"accessibility"}));
    EXPECT_FALSE(QXWizardRules::shouldSettleBeforePresenting({"accessibility"}, {})) << "a first launch";
    EXPECT_TRUE(QXWizardRules::shouldSettleBeforePresenting({"accessibility", "input-monitoring"},
                                                            {"accessibility", "input-monitoring", "other"}));
    // One permission that was not held before is enough to present without settling, since waiting
    // cannot bring back a grant that never existed.
    EXPECT_FALSE(QXWizardRules::shouldSettleBeforePresenting({"accessibility", "input-monitoring"}, {"accessibility"}));
    EXPECT_EQ(QXWizardRules::presentation(true), QXWizardRules::Presentation::activate);
    EXPECT_EQ(QXWizardRules::presentation(false), QXWizardRules::Presentation::frontWithoutFocus);
    using Launch = QXWizardRules::LaunchPresentation;
    // Either flag alone presents at once; with neither, the wizard waits to be brought forward.
    EXPECT_EQ(QXWizardRules::launchPresentation(true, false), Launch::now);
    EXPECT_EQ(QXWizardRules::launchPresentation(false, true), Launch::now);
    EXPECT_EQ(QXWizardRules::launchPresentation(false, false), Launch::whenBroughtForward);
}

TEST(QXPermissionProbes, ScreenCaptureSettling) {
    orlen::DeviceAccess device({});
    orlen::LoginClock login;
    NoHost host;
    NoPrompts prompts;
    const qx::QXPermissionProbes probes({device, login, host, prompts});
    // The age of the login counts here, not the uptime: 180 - 46 = 134, where the uptime of 145
    // would leave 35.
    EXPECT_EQ(probes.screenCaptureSettleRemaining(145, 46), 134);
    EXPECT_FALSE(probes.screenCaptureSettled(145, 46));
    EXPECT_EQ(probes.screenCaptureSettleRemaining(100, std::nullopt), 80) << "no login record: the uptime";
    EXPECT_TRUE(probes.screenCaptureSettled(600, std::nullopt));
    // A login cannot be older than the machine's uptime, so 5000 is cut to 100 and 180 - 100 = 80
    // remains.
    EXPECT_EQ(probes.screenCaptureSettleRemaining(100, 5000), 80) << "never more than the uptime";
    EXPECT_TRUE(qx::QXPermissionProbes::fullDiskReading({}));
    // The mere presence of this variable turns the reading to false; an empty environment reads
    // true.
    EXPECT_FALSE(qx::QXPermissionProbes::fullDiskReading({{"FLATPAK_ID", "com.marivone.orlen"}}));
}

TEST(LoginClock, TheLatestLoginOnASeatNeverInTheFuture) {
    using R = orlen::LoginClock::Record;
    // For "ana", the later times fall out one by one: 5000 is on a pts, 6000 has a false flag, and
    // 7000 is on "ttyS", which is no seat. The 4000 belongs to "bo". That leaves 1000, 1500 and
    // 2000, so the answer is 2000 whatever the order of the records.
    const std::vector<R> records = {
        {true, "ana", "tty2", 1000}, {true, "ana", "pts/3", 5000},  {true, "bo", ":0", 4000},
        {true, "ana", ":1", 2000},   {false, "ana", "tty3", 6000}, {true, "ana", "seat0", 1500},
        {true, "ana", "ttyS", 7000},
    };
    EXPECT_EQ(orlen::LoginClock::latestSeatLogin(records, "ana"), 2000);
    EXPECT_EQ(orlen::LoginClock::latestSeatLogin(records, "cy"), std::nullopt);
    EXPECT_EQ(orlen::LoginClock::since(2000.0, 2046), 46);
    EXPECT_EQ(orlen::LoginClock::since(2000.0, 1000), 0) << "the clock set back behind the login";
    // No login stays no age; turning it into 0 would look like a login that has just happened.
    EXPECT_EQ(orlen::LoginClock::since(std::nullopt, 1000), std::nullopt);
}

}  // namespace
