// The strict reader of documents from outside.
#include <gtest/gtest.h>

#include "Core/JsonStrict.hpp"

using namespace orlen;

// Runs documents through json::parseStrict with a nesting limit and compares the verdict with the
// table. What it accepts must equal what json::parse makes of the same text, and its errors must
// not quote the document.
TEST(JsonStrict, RefusesWhatTheLenientReaderLetsThrough) {
    struct Case {
        const char* what;
        std::string text;
        bool read;
    };
    const std::vector<Case> cases = {
        {"plain object", R"({"a":1,"b":[1,{"c":null}]})", true},
        {"same name in two objects", R"({"a":{"x":1},"b":{"x":2}})", true},
        {"scalar document", "5", true},
        {"member named twice", R"({"a":1,"a":2})", false},
        {"nested member named twice", R"({"a":{"x":1,"y":2,"x":3}})", false},
        {"trailing text", R"({"a":1} x)", false},
        {"not JSON", "{a:1}", false},
        {"bad UTF-8", "\"\xff\"", false},
        {"four levels at a limit of four", "[[[[1]]]]", true},
        {"five levels at a limit of four", "[[[[[1]]]]]", false},
        {"objects count as levels", R"({"a":{"b":{"c":{"d":{}}}}})", false},
    };
    for (const auto& c : cases) {
        auto v = json::parseStrict(c.text, 4);
        // The error is read only when there is no value, since an accepted document has none to
        // print.
        EXPECT_EQ(v.has_value(), c.read) << c.what << ": " << (v ? std::string() : v.error());
        if (v) {
            EXPECT_EQ(*v, *json::parse(c.text)) << c.what;
        }
    }
    // The repeated name is the thing at fault here, so a message that named it would leak it.
    auto twice = json::parseStrict(R"({"secret-name":1,"secret-name":2})", 4);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().find("secret"), std::string::npos) << "the error repeats the document";
    auto broken = json::parseStrict(R"({"secret-text" nope})", 4);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().find("secret"), std::string::npos) << broken.error();
}

TEST(JsonStrict, DeepNestingIsRefusedWithoutRecursion) {
    // 64 MB of open arrays would overflow a recursive reader's stack.
    const std::string deep(64u << 20, '[');
    // The brackets are never closed either, so the check for "deeper" shows that the depth limit
    // of 64 ended the reading and not the missing end of the text.
    auto v = json::parseStrict(deep, 64);
    ASSERT_FALSE(v);
    EXPECT_NE(v.error().find("deeper"), std::string::npos) << v.error();
}
