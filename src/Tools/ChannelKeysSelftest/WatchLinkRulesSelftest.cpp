// The watch-link rules pinned by controls (right cases that must be accepted)
// and decoys (wrong cases that must be refused).
#include <functional>

#include "ChannelKeys/ServiceHosts.hpp"
#include "ChannelKeysSelftest/WatchLinkRulesSelftest.hpp"

namespace orlen {

// Runs choose() on small lists of links and lets each case judge the Choice with its own test,
// since some cases want an exact address, some a part of one and some a refusal. Then it checks
// that the rules themselves are filled in.
std::vector<std::string> WatchLinkRulesSelftest::selftest() {
    using H = Harvested;
    // Gives a function that puts the scheme and host before a path. It holds the pointer it was
    // given, not a copy of the text, so the host string must outlive it.
    auto at = [](const char* host) {
        return [host](const std::string& path) { return std::string("https://") + host + path; };
    };
    const auto disney = at(ServiceHosts::disneyPlus), hbo = at(ServiceHosts::hboMax), peacock = at(ServiceHosts::peacock);
    auto pickedExactly = [](std::string url) {
        return [url](const Choice& c) { return c.url() == url; };
    };
    auto pickedContaining = [](std::string piece) {
        return [piece](const Choice& c) { return c.url() && c.url()->find(piece) != std::string::npos; };
    };
    // Passes for any kind of refusal. The cases that care which kind it was ask isNoHrefs() or
    // asNoMatch() instead.
    auto notPicked = [](const Choice& c) { return !c.url(); };

    struct Case {
        const char* channel;
        std::vector<H> links;
        // The tests are lambdas of different types, some with captures, so they need std::function
        // to share one table.
        std::function<bool(const Choice&)> passes;
        const char* label;
    };
    // The members of a link are its address, its text and whether it can be resumed. A playback
    // page wins over a detail page even when only the detail page is resumable, as with Peacock's
    // "detail-1" and "deep-1". Resuming decides between pages of the same kind: "/B" wins over
    // "/A" although it is listed second.
    const Case cases[] = {
        {"disneyplus", {{disney("/play/abc-123"), "Bluey", false}}, pickedExactly(disney("/play/abc-123")),
         "control, a plain Disney+ play link"},
        {"hbomax", {{hbo("/video/watch/xyz"), "", false}}, pickedContaining("/video/watch/"), "control, HBO Max"},
        {"peacock", {{peacock("/watch/playback/vod/GMO_1"), "", false}}, pickedContaining("/watch/playback/vod/"),
         "control, Peacock"},
        {"hbomax", {{hbo("/mini-series/230186e2-4cb6-4dba-9b45-aa558775cf97"), "", false}},
         pickedContaining("/mini-series/"), "control, an HBO Max mini-series detail page"},
        {"hbomax", {{hbo("/mini-series/aaa"), "", false}, {hbo("/video/watch/bbb"), "", false}},
         pickedContaining("/video/watch/"), "decoy, an HBO Max detail page beat a playback page"},
        {"disneyplus", {{disney("/play/trailer-9"), "", false}, {disney("/play/real-1"), "", false}},
         pickedExactly(disney("/play/real-1")), "decoy, a trailer link was chosen over a title"},
        {"peacock",
         {{peacock("/watch/playback/vod/A"), "new", false}, {peacock("/watch/playback/vod/B"), "half watched", true}},
         [](const Choice& c) { return c.url() && c.url()->ends_with("/B"); },
         "decoy, a resumable title lost to a fresh one"},
        {"peacock", {{peacock("/watch/asset/detail-1"), "", true}, {peacock("/watch/playback/vod/deep-1"), "", false}},
         pickedContaining("/playback/vod/"), "decoy, a detail page outranked a playback page"},
        {"disneyplus", {}, [](const Choice& c) { return c.isNoHrefs(); }, "decoy, no links read as a pattern miss"},
        {"disneyplus", {{disney("/newshape/a"), "", false}, {disney("/newshape/b"), "", false}},
         [](const Choice& c) {
             // The pointer is null when the Choice is of another kind, so a link wrongly picked
             // fails here. Both links must be counted in seen, even though neither fits a pattern.
             const auto* m = c.asNoMatch();
             if (!m || m->seen != 2) return false;
             // One shape naming "/newshape" is enough; the exact form of the shapes is left open.
             for (const auto& s : m->shapes)
                 if (s.find("/newshape") != std::string::npos) return true;
             return false;
         },
         "decoy, a stale pattern did not report the shapes it did see"},
        {"disneyplus", {{disney("/browse/entity-03215a96-a521-42da-aee3-de92e9791fcf"), "Bluey", false}},
         pickedContaining("/browse/entity-"), "decoy, the shape Disney+ actually emits found nothing"},
        {"disneyplus", {{disney("/browse/entity-aaa"), "", true}, {disney("/play/bbb"), "", false}},
         pickedContaining("/play/"), "decoy, a Disney+ detail page outranked a play link"},
        {"hbomax", {{hbo("/movie/0e03cb4b-546b-4c49-a46a-25458223c859"), "", false}}, pickedContaining("/movie/"),
         "decoy, the HBO Max shape measured at 6pm found nothing"},
        {"hbomax", {{hbo("/video/watch/login"), "", false}}, notPicked, "decoy, a sign-in link was chosen as a title"},
        {"netflix", {{disney("/play/abc"), "", false}}, notPicked, "decoy, one service's rule answered for another"},
    };

    std::vector<std::string> failures;
    for (const auto& c : cases) {
        Choice got = choose(c.channel, c.links);
        // The line adds what was chosen instead, because the label alone tells only which rule
        // broke.
        if (!c.passes(got)) failures.push_back(std::string(c.label) + ": got " + got.describes());
    }
    // These are the services whose rules the table relies on. A rule that is present but has an
    // empty page or no playback patterns is reported apart from a missing one.
    for (const char* id : {"disneyplus", "hbomax", "peacock"}) {
        auto rule = rules(id);
        if (!rule) failures.push_back(std::string("no rule for ") + id);
        else if (rule->page.empty() || rule->playbackPatterns.empty())
            failures.push_back(std::string("rule ") + id + " cannot match anything");
    }
    return failures;
}

}  // namespace orlen
