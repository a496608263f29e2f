#pragma once
// An instant of a calendar's zone, written as its wall-clock date and time.
#include <gtest/gtest.h>

#include "QXMenuKit/QXCalendar.hpp"

namespace qx::test {

// The instant at Y-MO-D H:MI:S in C's zone (R picks one of a repeated hour);
// a failed check when that time does not exist there.
inline QXInstant at(const QXCalendar& c, int y, int mo, int d, int h = 0, int mi = 0, int s = 0,
                    orlen::unicode::RepeatedTime r = orlen::unicode::RepeatedTime::first) {
    auto i = c.exact(y, mo, d, h, mi, s, r);
    EXPECT_TRUE(i) << y << "-" << mo << "-" << d << " " << h << ":" << mi;
    return i.value_or(QXInstant{});
}

}  // namespace qx::test
