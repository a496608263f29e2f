#include "webharness/PageTest.hpp"

using namespace pagetest;

// Every script of a service page can reach the "orlen" handler, so what the
// page script itself posts is bounded and free of control characters: a title
// of at most 512 characters, an address of at most 4,096.
TEST_F(PageTest, PostedTextsAreBoundedAndCarryNoControlCharacters) {
    const std::string query(5000, 'q');
    WebHarness& p = openWithVideo("/watch.html?" + query);
    ASSERT_TRUE(p.waitForMessages("watching", 1, 15));
    const json first = p.messagesOf("watching")[0];
    const std::string href = p.eval("location.href").get<std::string>();
    ASSERT_GT(href.size(), 4096u);
    EXPECT_EQ(first["url"], href.substr(0, 4096));
    EXPECT_EQ(first["title"], "Episode 1");

    p.eval("retitle('A\\nB\\tC\\u0007D\\u007f' + 'x'.repeat(2000));"
           " const v = document.getElementById('v'); v.pause(); void v.play().catch(() => {})");
    ASSERT_TRUE(p.waitForMessages("watching", 2, 15));
    const std::string title = p.messagesOf("watching")[1]["title"].get<std::string>();
    // The document folds the line feed and tab into spaces; the other two are dropped.
    EXPECT_EQ(title, "A B CD" + std::string(506, 'x'));
}
