/*
 * Normalizes a table of typed addresses and compares each result with the wanted text, or with no
 * result at all.
 */
#include "ChannelKeysSelftest/SiteAddressSelftest.hpp"

namespace orlen {

std::vector<std::string> SiteAddressSelftest::selftest() {
    std::vector<std::string> failures;
    const std::string yt = "https://www.youtube.com/";
    struct Case {
        const char* typed;
        const char* want;  // nullptr: no site
    };
    // Surrounding blanks are dropped and a missing scheme becomes https, but a typed http is kept.
    // A blank inside the host gives no site. Channel pages lead to their videos, so
    // /channel/UC123/featured becomes /channel/UC123/videos, while a watch address stays as typed.
    const Case cases[] = {
        {"  example.com/watch \n", "https://example.com/watch"},
        {"http://example.com", "http://example.com"},
        {"https://", nullptr},
        {"exa mple.com", nullptr},
        {"https://m.youtube.com/@SomeHandle", "https://www.youtube.com/@SomeHandle/videos"},
        {"youtube.com/channel/UC123/featured", "https://www.youtube.com/channel/UC123/videos"},
        {"https://www.youtube.com/@h/streams", "https://www.youtube.com/@h/streams/videos"},
        {"https://www.youtube.com/watch?v=abc", "https://www.youtube.com/watch?v=abc"},
    };
    for (auto& c : cases) {
        auto got = normalize(c.typed, yt);
        if (!c.want && got) failures.push_back(std::string("\"") + c.typed + "\" named a site: " + got->text);
        // The test for an empty result comes before got->text is read.
        if (c.want && (!got || got->text != c.want))
            failures.push_back(std::string("\"") + c.typed + "\" gave " + (got ? got->text : "nothing"));
    }
    return failures;
}

}  // namespace orlen
