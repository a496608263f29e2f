// The Settings window's section table and search rule: what the sidebar
// lists for a search text, and the self-test catching a rule that lost a step.
#include <gtest/gtest.h>

#include "ChannelKeys/SettingsSearch.hpp"
#include "ChannelKeysSelftest/SettingsSearchSelftest.hpp"
#include "I18n/CaseMapping.hpp"

using namespace orlen;

namespace {

std::vector<std::string> ids(std::string_view query) {
    std::vector<std::string> out;
    for (const auto* section : SettingsSection::shown(query)) out.push_back(section->id);
    return out;
}

}  // namespace

TEST(SettingsSearch, TheTableHoldsNineSectionsInSidebarOrder) {
    const auto& all = SettingsSection::all();
    std::vector<std::string> order;
    std::vector<std::size_t> words;
    for (const auto& section : all) {
        order.push_back(section.id);
        words.push_back(section.keywords.size());
        for (const auto& word : section.keywords) EXPECT_EQ(word, unicode::lower(word)) << section.id;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"navigation", "appearance", "keyboard", "shows", "film", "folders",
                                               "remote", "signins", "usage"}));
    EXPECT_EQ(words, (std::vector<std::size_t>{46, 10, 13, 8, 7, 10, 24, 9, 8}));
    EXPECT_EQ(all[3].title, "Watching");
    EXPECT_EQ(all[6].icon, "iphone.radiowaves.left.and.right");
    EXPECT_EQ(all[0].keywords.back(), "output");
    EXPECT_EQ(SettingsSection::titleOf("film"), "Film Matching");
    EXPECT_EQ(SettingsSection::titleOf("nowhere"), "");
}

TEST(SettingsSearch, WhatTheSidebarListsForATypedText) {
    const std::vector<std::string> every{"navigation", "appearance", "keyboard", "shows", "film",
                                         "folders",    "remote",     "signins",  "usage"};
    const struct {
        const char* query;
        std::vector<std::string> listed;
    } cases[] = {
        {"", every},
        {"  \n\t ", every},
        {"api key", {"shows", "film"}},
        {"key", {"keyboard", "shows", "film", "folders"}},
        {"signins", {}},  // an id is never searched
        {"sidebar.left", {}},  // nor a symbol
        {"-", {"signins"}},
        {" battery ", {"remote"}},
        {"Batt", {"remote"}},
        {"BATTERY", {"remote"}},
        {"battery\n", {"remote"}},
        {"usage and", {"usage"}},  // a title, lower-cased
        {"FILM MATCH", {"film"}},
        {"qqqq", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.query), c.listed) << '"' << c.query << '"';
    EXPECT_FALSE(SettingsSection::searching("  \n"));
    EXPECT_TRUE(SettingsSection::searching(" b "));
}

TEST(SettingsSearch, SelftestPassesAndCatchesARuleWithoutTheTrim) {
    EXPECT_EQ(SettingsSearchSelftest::searchSelftest(), std::vector<std::string>{});
    // The same rule, but the text is not trimmed.
    auto untrimmed = [](std::string_view query) {
        const std::string q = unicode::lower(query);
        std::vector<std::string> out;
        for (const auto& section : SettingsSection::all()) {
            bool match = q.empty() || unicode::lower(section.title).find(q) != std::string::npos;
            for (const auto& word : section.keywords) match = match || word.find(q) != std::string::npos;
            if (match) out.push_back(section.id);
        }
        return out;
    };
    EXPECT_EQ(SettingsSearchSelftest::searchSelftest(untrimmed),
              std::vector<std::string>{"search \"   \" -> nothing, expected "
                                       "navigation,appearance,keyboard,shows,film,folders,remote,signins,usage"});
    // A rule that finds nothing at all fails every fixture but the empty ones, and every title.
    auto blind = [](std::string_view) { return std::vector<std::string>{}; };
    const auto failures = SettingsSearchSelftest::searchSelftest(blind);
    ASSERT_EQ(failures.size(), 14u + 9u);
    EXPECT_EQ(failures.front(), "search \"\" -> nothing, expected "
                                "navigation,appearance,keyboard,shows,film,folders,remote,signins,usage");
    EXPECT_EQ(failures.back(), "no query finds usage by its own title");
}
