// The option list's rules: search, first highlight and type-ahead.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QXMenuKit/QXMenuRules.hpp"

using namespace qx;

namespace {

using Option = QXMenuOption<std::string>;

// Each label doubles as the option's value, so a result given as a value can be compared directly
// with the label text in the case tables.
std::vector<Option> named(std::initializer_list<const char*> labels) {
    std::vector<Option> out;
    for (const char* l : labels) out.emplace_back(l, l);
    return out;
}

// Keeps list order, so comparing the result checks both which options survived and that filtering
// did not reorder them.
std::vector<std::string> values(const std::vector<Option>& options) {
    std::vector<std::string> out;
    for (const auto& o : options) out.push_back(o.value);
    return out;
}

TEST(QXMenuRules, Visible) {
    // The query "  Ne " is trimmed and lower-cased to "ne". It then hits the start of Netherlands,
    // the end of Phone, the detail "New releases" and the disabled Nepal; Garden drops out.
    const std::vector<Option> options{
        Option("Netherlands", "nl"),
        Option("Phone", "phone"),
        Option("Updates", "up", "New releases"),
        Option("Garden", "garden", std::nullopt, "Nearby"),  // only its group has "ne"
        Option("Nepal", "np", std::nullopt, std::nullopt, true),
    };
    struct Case {
        const char* name;
        std::string query;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"spaces, case and a match inside a word; detail searched, group not; disabled kept", "  Ne ",
         {"nl", "phone", "up", "np"}},
        {"only spaces and tabs keep everything", " \t ", {"nl", "phone", "up", "garden", "np"}},
        {"empty keeps everything", "", {"nl", "phone", "up", "garden", "np"}},
        {"nothing matches", "zz", {}},
        {"a line break is not trimmed", "ne\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(values(QXMenuRules::visible(options, c.query)), c.want) << c.name;

    // Canonical equivalence without diacritic folding; case without a locale.
    const std::vector<Option> accents{Option("Caf\xc3\xa9", "precomposed"), Option("Cafe\xcc\x81", "decomposed"),
                                      Option("Cafe", "plain"), Option("\xc4\xb0stanbul", "istanbul")};
    EXPECT_EQ(values(QXMenuRules::visible(accents, "caf\xc3\xa9")), (std::vector<std::string>{"precomposed", "decomposed"}));
    EXPECT_EQ(values(QXMenuRules::visible(accents, "cafe\xcc\x81")), (std::vector<std::string>{"precomposed", "decomposed"}));
    // The decomposed label starts with the same bytes as "Cafe", so a plain byte search would find
    // it too. The match has to end on a whole character, and e plus its accent is one.
    EXPECT_EQ(values(QXMenuRules::visible(accents, "cafe")), (std::vector<std::string>{"plain"}));
    // "İ" lower-cases to "i" with a combining dot above, whatever the locale.
    EXPECT_EQ(values(QXMenuRules::visible(accents, "\xc4\xb0st")), (std::vector<std::string>{"istanbul"}));
    EXPECT_EQ(values(QXMenuRules::visible(accents, "i\xcc\x87st")), (std::vector<std::string>{"istanbul"}));
    // The label's first character is i with a dot above, which is not a plain i, so dropping the
    // dot from the query loses the match.
    EXPECT_TRUE(QXMenuRules::visible(accents, "ist").empty());
}

// An enabled selection wins; otherwise the first enabled option is taken, which is B here because
// A is disabled.
TEST(QXMenuRules, FirstHighlight) {
    std::vector<Option> options{Option("A", "a", {}, {}, true), Option("B", "b"), Option("C", "c")};
    using S = std::optional<std::string>;
    EXPECT_EQ(QXMenuRules::firstHighlight(options, S("c")), "c");
    EXPECT_EQ(QXMenuRules::firstHighlight(options, S("a")), "b");  // the selection is disabled
    EXPECT_EQ(QXMenuRules::firstHighlight(options, S("zz")), "b");  // not among them
    EXPECT_EQ(QXMenuRules::firstHighlight(options, S()), "b");
    // With every option disabled, even a selection that is in the list gives no highlight.
    for (auto& o : options) o.disabled = true;
    EXPECT_EQ(QXMenuRules::firstHighlight(options, S("b")), std::nullopt);
    EXPECT_EQ(QXMenuRules::firstHighlight(std::vector<Option>{}, S()), std::nullopt);
}

// A buffer that repeats one character counts as that single character, and the search starts after
// the highlight and wraps, so repeated presses cycle through the matches. A buffer of differing
// characters tests the highlighted option first and moves on only if it no longer matches.
TEST(QXMenuRules, TypeAhead) {
    const auto abc = named({"Alpha", "Beta", "Apex"});
    const auto abacus = named({"Abacus", "Able"});
    const auto single = named({"Alpha", "Beta"});
    using S = std::optional<std::string>;
    struct Case {
        const char* name;
        // A reference, so the lists declared above must outlive the table.
        const std::vector<Option>& options;
        std::string buffer;
        // No value means nothing is highlighted on the way in, and no match on the way out.
        S highlighted, want;
    };
    const Case cases[] = {
        {"a from nothing", abc, "a", S(), "Alpha"},
        {"a from Alpha", abc, "a", "Alpha", "Apex"},
        {"a from Apex wraps", abc, "a", "Apex", "Alpha"},
        {"the only a stays", single, "a", "Alpha", "Alpha"},
        {"aa is a", abc, "aa", "Alpha", "Apex"},
        {"aaa is a", abc, "aaa", "Apex", "Alpha"},
        {"a longer needle keeps a highlight that still matches", abacus, "ab", "Abacus", "Abacus"},
        {"and moves on when it no longer does", abacus, "abl", "Abacus", "Able"},
        {"nothing begins with z", abc, "zz", S(), S()},
        {"empty buffer", abc, "", "Alpha", S()},
        {"the needle is not lower-cased", abc, "A", S(), S()},
        {"from the last option a single letter starts at the top", abc, "b", "Apex", "Beta"},
        {"a highlight that is gone counts as none", abc, "a", "Gone", "Alpha"},
    };
    // For "aaa" from Apex the needle is "a"; Apex is the last option, so the search wraps to the
    // top and finds Alpha.
    for (const auto& c : cases)
        EXPECT_EQ(QXMenuRules::typeAheadMatch(c.options, c.buffer, c.highlighted), c.want) << c.name;
    // Characters are user-perceived characters under canonical equivalence:
    // "é" typed as e + accent twice is one repeated character.
    const auto accents = named({"\xc3\xa9t\xc3\xa9", "Eclair", "\xc3\xa9" "cole"});
    // Starting after the first label, the search passes Eclair, whose E has no accent, and lands
    // on the third. That label's literal is split before "cole" because a hex escape swallows
    // every hex digit after it, and c is one.
    EXPECT_EQ(QXMenuRules::typeAheadMatch(accents, "e\xcc\x81" "\xc3\xa9", S("\xc3\xa9t\xc3\xa9")),
              S("\xc3\xa9" "cole"));
    // The first label is skipped although nothing is highlighted: a plain e does not match an
    // accented one, while the capital E of Eclair does match.
    EXPECT_EQ(QXMenuRules::typeAheadMatch(accents, "e", S()), S("Eclair"));
}

}  // namespace
