// The shared list the feed's days and rows hold: copies share one list, yet
// each copy stays its own value when it or another copy changes; equality
// and hashing read the items, not who holds them.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ComingSoon/FeedHash.hpp"
#include "ComingSoon/SharedList.hpp"

namespace orlen {
namespace {

using Names = SharedList<std::string>;
using Vector = std::vector<std::string>;

TEST(SharedList, CopiesShareUntilOneChanges) {
    Names first = Vector{"a", "b"};
    Names second = first;
    EXPECT_EQ(&first.list(), &second.list());  // one list, not two

    // Every changing access leaves the other copy as it was.
    struct Change {
        const char* name;
        void (*apply)(Names&);
        Vector changed;
    };
    const std::vector<Change> changes = {
        {"push_back", [](Names& n) { n.push_back("c"); }, {"a", "b", "c"}},
        {"emplace_back", [](Names& n) { n.emplace_back(2, 'z'); }, {"a", "b", "zz"}},
        {"index", [](Names& n) { n[0] = "x"; }, {"x", "b"}},
        {"front", [](Names& n) { n.front() = "x"; }, {"x", "b"}},
        {"back", [](Names& n) { n.back() = "x"; }, {"a", "x"}},
        {"iterate", [](Names& n) { for (auto& s : n) s += "!"; }, {"a!", "b!"}},
        {"resize", [](Names& n) { n.resize(1); }, {"a"}},
        {"clear", [](Names& n) { n.clear(); }, {}},
        {"assign", [](Names& n) { n = {"q"}; }, {"q"}},
    };
    for (const auto& c : changes) {
        Names original = Vector{"a", "b"};
        Names copy = original;
        c.apply(copy);
        EXPECT_EQ(copy.list(), c.changed) << c.name;
        EXPECT_EQ(original.list(), (Vector{"a", "b"})) << c.name;
        // The other way round: changing the original leaves the copy.
        Names again = original;
        c.apply(original);
        EXPECT_EQ(again.list(), (Vector{"a", "b"})) << c.name;
    }
}

// An item shared out of a list is the list's own item, and stays as it was
// when the list changes afterwards, however it changes, or goes away.
TEST(SharedList, ASharedItemOutlivesChangesToItsList) {
    const std::vector<std::pair<const char*, void (*)(Names&)>> changes = {
        {"index", [](Names& n) { n[1] = "x"; }},
        {"push_back", [](Names& n) { n.push_back("c"); }},  // may move every item
        {"iterate", [](Names& n) { for (auto& s : n) s += "!"; }},
        {"clear", [](Names& n) { n.clear(); }},
        {"gone", [](Names& n) { n = Names(); }},
    };
    for (const auto& [name, change] : changes) {
        Names list = Vector{"a", "b"};
        const std::shared_ptr<const std::string> item = list.share(1);
        EXPECT_EQ(item.get(), &list.list()[1]) << name;  // no copy
        change(list);
        EXPECT_EQ(*item, "b") << name;
    }
}

TEST(SharedList, ReadsLikeTheListAndComparesByItems) {
    const Names empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.begin(), empty.end());
    const Vector& asVector = empty;
    EXPECT_TRUE(asVector.empty());

    Names built;
    built.reserve(2);
    built.push_back("a");
    built.push_back("b");
    const Names made = Vector{"a", "b"};
    EXPECT_EQ(built, made);  // two lists with the same items
    EXPECT_EQ(built, (Vector{"a", "b"}));
    EXPECT_FALSE(built == Names(Vector{"b", "a"}));
    EXPECT_FALSE(built == empty);
    EXPECT_EQ(Names(Vector{}), empty);  // an emptied list equals one never filled
    EXPECT_EQ(made.front(), "a");
    EXPECT_EQ(made.back(), "b");
    EXPECT_EQ(made[1], "b");

    // Hashing takes the items as a vector of them would.
    EXPECT_EQ(FeedHash().add(made).value(), FeedHash().add(Vector{"a", "b"}).value());
    EXPECT_EQ(FeedHash().add(empty).value(), FeedHash().add(Vector{}).value());
    EXPECT_NE(FeedHash().add(made).value(), FeedHash().add(Vector{"b", "a"}).value());
}

}  // namespace
}  // namespace orlen
