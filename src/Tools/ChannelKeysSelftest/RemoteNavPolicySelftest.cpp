/*
 * Tests how remote navigation reads a page: whether a video counts as a film, which items the
 * remote can walk to, and which labels are play controls. Pages are built by hand as items with a
 * position, a kind and an actionable flag, then passed through the inherited functions together
 * with the given rules. A "control" line reports a right case that was refused and a "decoy" line
 * a wrong case that got through, though some lines use the words more loosely. Failures are
 * collected, so one run shows them all.
 */
#include "ChannelKeysSelftest/RemoteNavPolicySelftest.hpp"

#include <algorithm>

namespace orlen {

using Item = RemoteNavPolicy::Item;
using Target = SpatialNav::Target;

namespace {

Item item(int id, double x, double y, double w, double h, std::string label, std::string kind, bool actionable) {
    return {{id, x, y, w, h, std::move(label)}, std::move(kind), actionable, ""};
}

// Sorts the ids first, so the comparisons with fixed strings such as "[50, 51, 53]" don't depend
// on the order of the pool.
std::string idList(const std::vector<Target>& targets) {
    std::vector<int> ids;
    for (const Target& t : targets) ids.push_back(t.id);
    std::sort(ids.begin(), ids.end());
    std::string s = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) s += (i ? ", " : "") + std::to_string(ids[i]);
    return s + "]";
}

bool pooled(const std::vector<Target>& pool, int id) {
    return std::any_of(pool.begin(), pool.end(), [&](const Target& t) { return t.id == id; });
}

std::string inQuotes(std::string_view label) { return "\"" + std::string(label) + "\""; }

}  // namespace

std::vector<std::string> RemoteNavPolicySelftest::selftest() { return selftest(standardRules()); }

std::vector<std::string> RemoteNavPolicySelftest::selftest(const Rules& rules) {
    std::vector<std::string> failures;
    auto isPrimary = rules.isPrimary;

    // Films and previews.
    auto video = [](double w, double h, double share) { return Video{0, 0, w, h, share, false, false, false, false, 4}; };
    // The cards start at y 780, just under the 760-high hero preview used below, so they sit
    // beside the video and not on it.
    std::vector<Item> cardsBelow;
    for (int k = 0; k < 8; ++k) cardsBelow.push_back(item(100 + k, 240.0 * k, 780, 200, 120, "Card", "content", true));
    {
        if (!filmVideo({video(1920, 1080, 1)}, {}))
            failures.push_back("control, a film filling the window was not a film");
        // Full screen must outweigh everything else: the share is only 0.3 and there are eight
        // cards below.
        Video full = video(600, 340, 0.3);
        full.fullscreen = true;
        if (!filmVideo({full}, cardsBelow)) failures.push_back("control, a full-screen film was not a film");
        if (!filmVideo({video(1500, 830, 0.6)}, {}))
            failures.push_back("control, a large film with sound and no cards around it was not a film");
        // The same preview is tried muted and then with sound, and neither may pass. The cards
        // below must be enough to rule it out, since a smaller share of 0.6 without cards passed
        // above.
        Video hero = video(1920, 760, 0.7);
        hero.muted = true;
        if (filmVideo({hero}, cardsBelow)) failures.push_back("decoy, HBO's muted hero preview read as a film");
        hero.muted = false;
        if (filmVideo({hero}, cardsBelow))
            failures.push_back("decoy, a hero preview with sound and rows below read as a film");
        // Being muted must not rule out a film by itself when the video fills 0.95 of the window
        // and has no cards around it.
        Video mutedFilm = video(1920, 1080, 0.95);
        mutedFilm.muted = true;
        if (!filmVideo({mutedFilm}, {})) failures.push_back("decoy, a muted film filling the window was not a film");
        Video paused = video(1920, 1080, 1);
        paused.paused = true;
        if (filmVideo({paused}, {})) failures.push_back("decoy, a paused video read as a film");
        Video loading = video(1920, 1080, 1);
        loading.readyState = 1;
        if (filmVideo({loading}, {})) failures.push_back("decoy, a loading video read as a film");
        if (filmVideo({video(400, 225, 0.08)}, {})) failures.push_back("decoy, a small card preview read as a film");
        // These cards span y 300 to 420, inside the 860-high picture. Unlike cards below the
        // video, they must not change the verdict.
        std::vector<Item> over;
        for (int k = 0; k < 5; ++k) over.push_back(item(200 + k, 240.0 * k, 300, 200, 120, "Card", "content", true));
        if (!filmVideo({video(1920, 860, 0.8)}, over))
            failures.push_back("decoy, cards drawn over a film stopped it being a film");
    }

    // A home grid: only its six cards.
    {
        // With six content cards on the page, the Search and Menu items must stay out of the pool
        // although both can be pressed.
        std::vector<Item> grid{item(1, 20, 10, 80, 30, "Search", "chrome", true),
                               item(2, 120, 10, 80, 30, "Menu for Euphoria", "menu", true)};
        for (int k = 0; k < 6; ++k) grid.push_back(item(10 + k, 240.0 * k, 300, 200, 120, "Show " + std::to_string(k), "content", true));
        // A window width of 0 must cut nothing off at the side. Later cases pass 1440 to test that
        // cut.
        auto p = pool(grid, 0, rules);
        if (idList(p) != "[10, 11, 12, 13, 14, 15]")
            failures.push_back("control, a home grid walked " + idList(p) + " instead of its six cards");
    }

    // A show's title page.
    {
        // Of the items above the episodes, only the play control is required in the pool. Remove
        // from Watchlist and More Options can be pressed too, so being actionable isn't enough to
        // get in.
        std::vector<Item> show{item(1, 40, 40, 400, 60, "Euphoria", "other", true),
                               item(2, 40, 110, 400, 20, "TV-MA · 2019 · Drama", "other", false),
                               item(3, 40, 140, 600, 80, "A group of high school students navigate love and friendships.", "other", false),
                               item(4, 40, 240, 260, 50, "Start Watching Episode 1", "other", true),
                               item(5, 320, 240, 260, 50, "Remove from Watchlist", "other", true),
                               item(6, 600, 240, 120, 50, "More Options", "menu", true)};
        for (int k = 0; k < 9; ++k)
            show.push_back(item(20 + k, 240.0 * k, 400, 200, 120, "Episode " + std::to_string(k + 1), "content", true));
        auto p = pool(show, 0, rules);
        // The message finds the label with show[id - 1], which holds only while ids 1 to 6 sit at
        // indexes 0 to 5.
        for (int id : {2, 3, 5, 6})
            if (pooled(p, id)) failures.push_back("decoy, the show page's pool admitted " + show[id - 1].target.label);
        if (!pooled(p, 4)) failures.push_back("decoy, the show page's pool lost Start Watching");
        // Skips the six header items, leaving the nine episodes, and each of them must be in the
        // pool.
        if (!std::all_of(show.begin() + 6, show.end(), [&](const Item& i) { return pooled(p, i.target.id); }))
            failures.push_back("decoy, the show page's pool lost its episodes");
    }

    // A sparse page, and one with nothing pressable.
    {
        // With only two cards the pool must widen to take in Sign In, the same kind of item the
        // six-card grid kept out. The menu and the item that can't be pressed still stay out.
        std::vector<Item> sparse{item(50, 0, 300, 200, 120, "A", "content", true),
                                 item(51, 240, 300, 200, 120, "B", "content", true),
                                 item(52, 0, 100, 60, 20, "TV-MA", "other", false),
                                 item(53, 1200, 10, 80, 30, "Sign In", "chrome", true),
                                 item(54, 1300, 10, 80, 30, "Menu", "menu", true)};
        auto p = pool(sparse, 0, rules);
        if (idList(p) != "[50, 51, 53]") failures.push_back("decoy, a sparse page walked " + idList(p) + ", wanted [50, 51, 53]");
        // When nothing can be pressed, the pool must still offer one item so the remote has
        // somewhere to land, and it must be the one that isn't a menu.
        std::vector<Item> dead{item(60, 0, 300, 200, 60, "Continue", "other", false),
                               item(61, 0, 10, 80, 30, "Menu", "menu", false)};
        auto d = pool(dead, 0, rules);
        if (d.size() != 1 || d[0].id != 60) failures.push_back("control, a page with nothing pressable became dead");
    }

    // Labels.
    for (const char* l : {"Play", "Play Euphoria", "Resume", "Start Watching Episode 1", "Continue Watching S2 E3", "Trailer"})
        if (!isPrimary(l)) failures.push_back("control, " + inQuotes(l) + " was not a primary action");
    // These labels contain a play word without being one. Playlist begins with "play", so the
    // match has to respect word ends.
    for (const char* l : {"Player settings", "Playlist", "Watchlist", "Remove from Watchlist", "Display"})
        if (isPrimary(l)) failures.push_back("decoy, " + inQuotes(l) + " read as a primary action");
    for (const char* l : {"Watch with Prime", "Watch with Ads", "Watch Season 1, Episode 1"})
        if (!isPrimary(l)) failures.push_back("control, " + inQuotes(l) + " is a title page's own play control and was not primary");
    {
        // The escapes are Unicode directional isolates, which draw nothing but stand before and
        // between the words. Unless they are removed, the label doesn't begin with "Watch".
        const std::string isolated = "\u2066\u2068Watch\u2069 \u2068Season 1, Episode 1: Pilot.\u2069\u2069";
        if (!isPrimary(isolated)) failures.push_back("decoy, HBO Max's own Watch button was invisible to the anchored prefix");
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (normalize(isolated).rfind("watch season", 0) != 0)
            failures.push_back("decoy, stripping the invisible characters did not leave a plain label");
    }
    // Watch Dogs: Legion has "watch" as a whole first word and must still fail, so what follows
    // the word has to count.
    for (const char* l : {"The Watchmen", "Watchlist", "Rewatch", "Stopwatch", "Watch Dogs: Legion"})
        if (isPrimary(l)) failures.push_back("control, " + inQuotes(l) + " read as a primary action after normalizing");
    // These share the words "Watch with" with the real play controls checked next, so the rule
    // must look at the word after them.
    for (const char* l : {"Watch with friends", "Watch Party", "Watch with a friend", "Watch with others"})
        if (isPrimary(l))
            failures.push_back("decoy, " + inQuotes(l) + " is an invitation to other people and read as a play control");
    for (const char* l : {"Watch with Prime", "Watch with Ads", "Watch with Prime: season 2"})
        if (!isPrimary(l)) failures.push_back("control, narrowing the prefix lost " + inQuotes(l) + ", which is a real play control");

    // A row wider than the window, with a doubled link, a pager and a card's wrapper.
    {
        // The wrapper has the label of card 70 and surrounds it by 10 on each side, but can't be
        // pressed. The card itself must be the one that remains.
        std::vector<Item> row{item(90, 30, 390, 220, 140, "Title 0", "content", false)};
        // Cards start at 40 + 240k and are 200 wide. In a window 1440 wide, card 75 runs from 1240
        // to 1440 and just fits, while card 76 starts at 1480 and is outside.
        for (int k = 0; k < 12; ++k)
            row.push_back(item(70 + k, 40.0 + 240 * k, 400, 200, 120, "Title " + std::to_string(k), "content", true));
        // Two items with one rectangle, where the first label is the second written twice. They
        // must merge into a single Home.
        row.push_back(item(91, 20, 20, 60, 20, "HomeHome", "chrome", true));
        row.push_back(item(92, 20, 20, 60, 20, "Home", "chrome", true));
        // The pager lies within the rectangle of card 75, so overlap alone must not merge items:
        // their labels differ.
        row.push_back(item(93, 1400, 400, 40, 120, "See more titles", "other", true));
        auto p = pool(row, 1440, rules);
        for (int id = 76; id <= 81; ++id)
            if (pooled(p, id))
                failures.push_back("decoy, Netflix card " + std::to_string(id) + " slid off the window stayed in the pool");
        bool allSix = true;
        for (int id = 70; id <= 75; ++id) allSix = allSix && pooled(p, id);
        if (!allSix) failures.push_back("control, Netflix's six visible cards were not all in the pool");
        if (pooled(p, 90)) failures.push_back("decoy, a card's wrapper arrived as a second target");
        if (!pooled(p, 93)) failures.push_back("control, the row's See more titles pager was not reachable");
        std::vector<std::string> chrome;
        for (const Item& i : mergeDuplicates(row, rules))
            if (i.kind == "chrome") chrome.push_back(i.target.label);
        // Comparing the whole list catches a lost Home as well as a doubled one.
        if (chrome != std::vector<std::string>{"Home"}) {
            std::string list = "[";
            for (std::size_t i = 0; i < chrome.size(); ++i) list += (i ? ", " : "") + inQuotes(chrome[i]);
            failures.push_back("decoy, the doubled Home link stayed doubled or arrived twice: " + list + "]");
        }
    }
    {
        std::vector<Item> below;
        // At y 1600 the cards are far down the page but within 1440 across. Only the sideways
        // position may cut a target.
        for (int k = 0; k < 6; ++k) below.push_back(item(300 + k, 230.0 * k, 1600, 200, 120, "Below " + std::to_string(k), "content", true));
        if (pool(below, 1440, rules).size() != 6) failures.push_back("control, cards below the fold were cut as if off screen");
        // Both items start to the right of 1440, so the cut would leave nothing. The pool must
        // then not come back empty.
        std::vector<Item> beyond{item(400, 2000, 300, 200, 120, "Far", "content", true),
                                 item(401, 1600, 10, 80, 30, "Search", "chrome", true)};
        if (pool(beyond, 1440, rules).empty()) failures.push_back("control, cutting off-screen targets left a dead page");
    }
    for (const char* l : {"Mayfair Witches", "Play", "Ozark", "My List"})
        if (rules.undoubled(l) != l) failures.push_back("decoy, undoubling changed the ordinary label " + inQuotes(l));
    if (rules.undoubled("My ListMy List") != "My List")
        failures.push_back("control, " + inQuotes("My ListMy List") + " was not read once");
    {
        // The first card ends at x 200, exactly where the second begins. Touching edges must not
        // count as the same item.
        std::vector<Item> two{item(1, 0, 0, 200, 120, "A", "content", true), item(2, 200, 0, 200, 120, "B", "content", true)};
        if (mergeDuplicates(two, rules).size() != 2) failures.push_back("decoy, two neighboring cards were merged into one");
    }
    if (normalize("  Play Wednesday ") != "play wednesday") failures.push_back("control, normalize mangled a plain label");
    return failures;
}

}  // namespace orlen
