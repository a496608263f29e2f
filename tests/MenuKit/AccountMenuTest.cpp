// The account row's rules without a window: reading the account (signed out,
// signed in with and without an e-mail, render runs that never read it) and
// turning entries into the kit's sections.
#include <gtest/gtest.h>

#include "MenuKit/AccountMenu.hpp"

using namespace orlen;

namespace {

struct FixtureAccount : AccountReading {
    std::optional<std::string> tokenValue;
    std::string emailValue;
    mutable int reads = 0;
    std::optional<std::string> token() const override {
        ++reads;
        return tokenValue;
    }
    std::string email() const override {
        ++reads;
        return emailValue;
    }
};

TEST(AccountRowReader, ReadsTheAccountOnlyOutsideARenderRun) {
    FixtureAccount account;
    struct Case {
        const char* what;
        std::optional<std::string> token;
        std::string email;
        AccountRowState expected;
    };
    const Case cases[] = {
        {"no token", std::nullopt, "ada@example.com", {}},
        {"an e-mail", "t", "ada@example.com", {"ada@example.com", "A", true}},
        {"no e-mail", "t", "", {"Marivone account", std::nullopt, true}},
        {"sharp s", "t", "\xC3\x9F" "en@example.com", {"\xC3\x9F" "en@example.com", "SS", true}},
    };
    for (const auto& c : cases) {
        account.tokenValue = c.token;
        account.emailValue = c.email;
        EXPECT_EQ((AccountRowReader{&account}.read()), c.expected) << c.what;
    }
    // No account client in the build: no token, signed out.
    EXPECT_EQ(AccountRowReader{}.read(), AccountRowState{});

    // A render run shows its fixture whatever the account holds, and never reads it.
    account.reads = 0;
    const AccountRowState in = AccountRowReader{&account, true}.read();
    EXPECT_TRUE(in.signedIn);
    EXPECT_EQ(in.initial, "S");
    EXPECT_EQ(in.title.substr(0, 1), "s");
    EXPECT_EQ((AccountRowReader{&account, false}.read()), AccountRowState{});
    EXPECT_EQ(account.reads, 0);
}

TEST(AccountMenu, SeparatorsEndSectionsAndNeverMakeAnEmptyOne) {
    using E = AccountMenu::Entry;
    int ran = 0;
    const AccountMenu::Item a{"A", [&] { ran += 1; }}, b{"B", [&] { ran += 10; }};
    const AccountMenu::Separator sep;

    EXPECT_TRUE(AccountMenu::sections({}).empty());
    EXPECT_TRUE(AccountMenu::sections({E{sep}, E{sep}}).empty());

    const auto sections = AccountMenu::sections({E{a}, E{sep}, E{sep}, E{b}, E{sep}});
    ASSERT_EQ(sections.size(), 2u);
    ASSERT_EQ(sections[0].actions.size(), 1u);
    ASSERT_EQ(sections[1].actions.size(), 1u);
    EXPECT_EQ(sections[0].actions[0].title, "A");
    EXPECT_EQ(sections[1].actions[0].title, "B");
    for (const auto& s : sections) {
        EXPECT_FALSE(s.title);
        const auto& action = s.actions[0];
        EXPECT_FALSE(action.systemImage);
        EXPECT_FALSE(action.shortcut);
        EXPECT_FALSE(action.submenu);
        EXPECT_FALSE(action.destructive);
        EXPECT_FALSE(action.disabled);
        action.action();
    }
    EXPECT_EQ(ran, 11);

    EXPECT_EQ(AccountMenu::titles({E{a}, E{sep}, E{b}}), (std::vector<std::string>{"A", "\u2014", "B"}));
}

}  // namespace
