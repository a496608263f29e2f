#include <gtest/gtest.h>

#include "Platform/RootInstance.hpp"

namespace orlen {
namespace {

struct Store {
    int id;
};

// The object the root made answers while its binding lives; a binding made
// inside another (a test's own) gives the outer one back when it ends; with
// none, using it stops the program with a line that names it.
TEST(RootInstance, BindingsNestAndAMissingOneStopsWithItsName) {
    EXPECT_EQ(RootInstance<Store>::find(), nullptr);
    EXPECT_DEATH(RootInstance<Store>::get("the test store"), "ORLEN_ROOT: the test store was used before the application made it");
    Store outer{1}, inner{2};
    {
        RootInstance<Store>::Binding a(outer);
        EXPECT_EQ(RootInstance<Store>::get("the test store").id, 1);
        {
            RootInstance<Store>::Binding b(inner);
            EXPECT_EQ(RootInstance<Store>::get("the test store").id, 2);
        }
        EXPECT_EQ(RootInstance<Store>::get("the test store").id, 1);
    }
    EXPECT_EQ(RootInstance<Store>::find(), nullptr);
}

}  // namespace
}  // namespace orlen
