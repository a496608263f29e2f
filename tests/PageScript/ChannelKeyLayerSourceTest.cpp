/*
 * Checks how the page script is put together from bindings, fixed pieces of text and a flag, and
 * that the result is valid JavaScript. The bindings are written as compact JSON between the
 * opening and the middle piece; the flag follows the middle, and the body ends the script.
 * builtIn() gives the reference bindings, and the tests edit copies of them into missing, odd or
 * extreme cases. The script is only parsed here, never run. The pieces are also compared with the
 * files in the source tree that they come from.
 */
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Core/Json.hpp"
#include "PageScript/ChannelKeyLayerSource.hpp"
#include "support/TestEnv.hpp"

namespace ks = orlen::ChannelKeyLayerSource;
using nlohmann::json;

namespace {

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string, not
// an error.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The syntax error JavaScriptCore reports for `code`, or "" when it parses.
std::string syntaxError(const std::string& code) {
    // The context is a GObject, so it is released with g_object_unref on every way out.
    std::unique_ptr<JSCContext, decltype(&g_object_unref)> context(jsc_context_new(), g_object_unref);
    JSCException* exception = nullptr;
    // Parses without running anything. Numbering starts at 1, so a reported line counts from the
    // top of the assembled text.
    JSCCheckSyntaxResult result = jsc_context_check_syntax(context.get(), code.c_str(), code.size(),
                                                           JSC_CHECK_SYNTAX_MODE_SCRIPT, "page-script.js", 1,
                                                           &exception);
    std::string message;
    if (result != JSC_CHECK_SYNTAX_RESULT_SUCCESS) {
        message = exception ? jsc_exception_get_message(exception) : "syntax check failed";
        if (exception) message += " at line " + std::to_string(jsc_exception_get_line_number(exception));
    }
    // The caller owns the exception. Its text has already been copied into `message`, so it can be
    // released here.
    if (exception) g_object_unref(exception);
    return message;
}

// Steps in the order short, medium, long, xlong. Each call returns a fresh value that a test may
// edit.
json builtIn() { return ks::defaultBindings({10, 30, 120, 900}); }

}  // namespace

TEST(ChannelKeyLayerSource, DefaultBindingsCarryTheBuiltInKeysAndSteps) {
    const json b = json::parse(ks::defaultBindingsJSON({10, 30, 120, 900}));
    EXPECT_EQ(b["seek"], (json{{"short", 10}, {"medium", 30}, {"long", 120}, {"xlong", 900}}));
    EXPECT_EQ(b["playPause"], (json{" ", "Enter"}));
    EXPECT_EQ(b["seekBack"], (json{"ArrowLeft"}));
    EXPECT_EQ(b["seekForward"], (json{"ArrowRight"}));
    EXPECT_EQ(b["fullscreen"], (json{"f"}));
    EXPECT_EQ(b["speedUp"], (json{"ArrowUp", "d"}));
    EXPECT_EQ(b["speedDown"], (json{"ArrowDown", "s"}));
    // The Cmd and Plain lists split the combined one: speedUp holds ArrowUp and d, of which
    // ArrowUp goes here and d to speedUpPlain.
    EXPECT_EQ(b["speedUpCmd"], (json{"ArrowUp"}));
    EXPECT_EQ(b["speedDownCmd"], (json{"ArrowDown"}));
    EXPECT_EQ(b["speedUpPlain"], (json{"d"}));
    EXPECT_EQ(b["speedDownPlain"], (json{"s"}));
    // The seek object plus ten key lists. A new binding has to be counted here.
    EXPECT_EQ(b.size(), 11u);
    // Compact text: nothing between tokens.
    EXPECT_EQ(ks::defaultBindingsJSON({10, 30, 120, 900}), orlen::json::write(b));
}

TEST(ChannelKeyLayerSource, DefaultBindingsTakeFourStepsAndFillWhatIsMissing) {
    struct Case {
        std::vector<int> seek;
        json expected;
    };
    // Steps are filled by position: a missing, zero or negative one takes the default of its own
    // slot, and a fifth is dropped. So {0, -5, 90, 600} becomes 10, 30, 90, 600.
    const Case cases[] = {
        {{5, 60, 90, 3600, 7}, {{"short", 5}, {"medium", 60}, {"long", 90}, {"xlong", 3600}}},
        {{15, 45}, {{"short", 15}, {"medium", 45}, {"long", 120}, {"xlong", 900}}},
        {{}, {{"short", 10}, {"medium", 30}, {"long", 120}, {"xlong", 900}}},
        {{0, -5, 90, 600}, {{"short", 10}, {"medium", 30}, {"long", 90}, {"xlong", 600}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::parse(ks::defaultBindingsJSON(c.seek))["seek"], c.expected) << c.expected.dump();
    }
}

TEST(ChannelKeyLayerSource, AssemblesThePiecesInOrderWithTheGuardFirst) {
    json bindings = builtIn();
    // Differs from the default of 30, so the test fails if the built-in bindings are used in place
    // of the ones passed in.
    bindings["seek"]["medium"] = 45;
    for (bool inPlace : {true, false}) {
        const std::string text = ks::source(bindings, inPlace);
        const auto& p = ks::pieces();
        // rfind with position 0 can match only at the very start, so this is a prefix test. Each
        // match is asserted before its length is cut off, and the final comparison leaves no room
        // for extra text between or after the pieces.
        ASSERT_EQ(text.rfind(p.opening, 0), 0u);
        std::string rest = text.substr(p.opening.size());
        const std::string written = orlen::json::write(bindings);
        ASSERT_EQ(rest.rfind(written, 0), 0u) << "the bindings follow the opening";
        rest = rest.substr(written.size());
        ASSERT_EQ(rest.rfind(p.middle, 0), 0u);
        rest = rest.substr(p.middle.size());
        const std::string flag = inPlace ? "true" : "false";
        ASSERT_EQ(rest.rfind(flag, 0), 0u);
        EXPECT_EQ(rest.substr(flag.size()), p.body);
    }
    // The opening starts the function and then, first of all, the guard.
    const std::string& opening = ks::pieces().opening;
    // Skips to just after the first brace and any blank space, so a statement placed ahead of the
    // guard fails the check.
    std::string code = opening.substr(opening.find('{') + 1);
    code.erase(0, code.find_first_not_of(" \n"));
    EXPECT_EQ(code.rfind("if (window.__orlenKeys) return;", 0), 0u) << opening;
    // The opening and the middle stop in mid-statement, and the value is written straight after
    // them. Their trailing space must therefore survive compacting.
    EXPECT_TRUE(opening.ends_with("let B = "));
    EXPECT_TRUE(ks::pieces().middle.ends_with("const SAME_SPACE = "));
    EXPECT_TRUE(ks::pieces().body.ends_with("})();\n"));
}

TEST(ChannelKeyLayerSource, BodyIsTheSourceFilesJoinedInNameOrder) {
    const auto dir = orlen::test::sourceDir() / "resources" / "page-script";
    std::vector<std::filesystem::path> parts;
    for (const auto& e : std::filesystem::directory_iterator(dir / "body")) {
        if (e.path().extension() == ".js") parts.push_back(e.path());
    }
    // A directory iterator gives files in no set order, while the body depends on name order.
    std::sort(parts.begin(), parts.end());
    ASSERT_FALSE(parts.empty());
    std::string joined;
    for (const auto& p : parts) joined += readFile(p);
    // Lies outside the body folder, so it comes last whatever the names of the parts are.
    joined += readFile(dir / "closing.js");
    EXPECT_EQ(ks::pieces().body, ks::compactScript(joined));
    EXPECT_EQ(ks::pieces().opening, ks::compactScript(readFile(dir / "opening.js")));
    EXPECT_EQ(ks::pieces().middle, ks::compactScript(readFile(dir / "middle.js")));
    // Both sides above pass through compactScript, so they would still agree if it returned its
    // input unchanged. This shows that it removes something.
    EXPECT_LT(ks::pieces().body.size(), joined.size());
}

TEST(ChannelKeyLayerSource, CompactingDropsOnlyIndentationBlankLinesAndCommentLines) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A comment after code stays, as does the // inside a string, since only lines that start with
    // // go. The text with a template literal comes back whole, because line breaks and
    // indentation inside backticks are data.
    const Case cases[] = {
        {"  let a = 1;\n\n    // note\n  f(a); // kept\n", "let a = 1;\nf(a); // kept\n"},
        {"const u = \"http://x\";\n\t\tg(u);", "const u = \"http://x\";\ng(u);"},
        {"(function () {\nlet B = ", "(function () {\nlet B = "},
        {"s = \"  two  spaces  \";\n   \n", "s = \"  two  spaces  \";\n"},
        {"  const t = `a\n    b`;\n  // c\n", "  const t = `a\n    b`;\n  // c\n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ks::compactScript(c.in), c.out) << c.in;
}

TEST(ChannelKeyLayerSource, UnusableBindingsAreReplacedByTheBuiltInOnes) {
    json missingList = builtIn();
    missingList.erase("speedUpPlain");
    json numberKey = builtIn();
    numberKey["seekBack"] = json{37};
    json textStep = builtIn();
    textStep["seek"]["long"] = "120";
    const json cases[] = {json(), json(5), json::array(), json::object(), missingList, numberKey, textStep};
    const std::string expected = ks::source(builtIn(), true);
    for (const auto& c : cases) {
        EXPECT_FALSE(ks::bindingsUsable(c)) << c.dump();
        EXPECT_EQ(ks::source(c, true), expected) << c.dump();
    }
    // Text that is not JSON falls back to the built-in bindings as well, and valid text gives the
    // same script as the parsed value.
    EXPECT_EQ(ks::source(std::string_view("{not json"), true), expected);
    EXPECT_EQ(ks::source(std::string_view(ks::defaultBindingsJSON({10, 30, 120, 900})), true), expected);
}

TEST(ChannelKeyLayerSource, AssembledScriptParsesForBothFlagsAndEdgeBindings) {
    // An empty list is usable and leaves an action without keys, unlike a missing list, which
    // makes the whole set unusable.
    json empty = builtIn();
    for (const char* list : {"seekBack", "seekForward", "playPause", "fullscreen", "speedUp", "speedDown",
                             "speedUpCmd", "speedDownCmd", "speedUpPlain", "speedDownPlain"}) {
        empty[list] = json::array();
    }
    json odd = builtIn();
    // Key names that must survive as data: quotes, a backslash, a closing
    // script tag, the line and paragraph separators and a character outside
    // the basic plane.
    odd["fullscreen"] = json{"\"", "\\", "'", "</script>", "\u2028", "\u2029", "\U0001F600", "F4", "Escape"};
    json huge = builtIn();
    huge["seek"] = {{"short", 1}, {"medium", 2147483647}, {"long", 1e15}, {"xlong", 0.5}};
    json user = builtIn();
    user["speedUp"] = json{"ArrowUp", "d"};
    user["speedUpCmd"] = json::array();
    user["playPause"] = json{" "};
    const json cases[] = {builtIn(), empty, odd, huge, user};
    for (bool inPlace : {true, false}) {
        for (const auto& b : cases) {
            ASSERT_TRUE(ks::bindingsUsable(b)) << b.dump();
            EXPECT_EQ(syntaxError(ks::source(b, inPlace)), "") << "flag " << inPlace << " bindings " << b.dump();
        }
    }
    // The check itself catches a broken script.
    std::string broken = ks::source(builtIn(), true);
    // Half the script leaves the function begun in the opening unclosed, so parsing has to fail.
    broken.resize(broken.size() / 2);
    EXPECT_NE(syntaxError(broken), "");
}

TEST(ChannelKeyLayerSource, UserAgentIsTheDesktopSafariText) {
    // The two checks below fix only the ends; the length also catches a change of size in between.
    EXPECT_EQ(ks::safariUserAgent.size(), 117u);
    EXPECT_TRUE(ks::safariUserAgent.starts_with("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)"));
    EXPECT_TRUE(ks::safariUserAgent.ends_with("Version/26.6 Safari/605.1.15"));
}
