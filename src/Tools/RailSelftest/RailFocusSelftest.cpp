/*
 * Drives RailFocus through a fixed walk of offers, entries and key presses, and gathers a line for
 * each expectation that does not hold. The cases are one sequence on a shared object: each starts
 * from the rows and focus the previous one left, so adding, dropping or reordering a step changes
 * what later checks see. Opened rows are recorded in a log that the fixture rows write to.
 */
#include "RailSelftest/RailFocusSelftest.hpp"

#include "ChannelKeys/RailRowOrder.hpp"

namespace orlen {

std::vector<std::string> RailFocusSelftest::selftest() {
    std::vector<std::string> failures;
    std::vector<std::string> log;
    auto fixture = [&](std::vector<std::string> ks) {
        std::vector<Row> rows;
        // The action copies k because the loop variable ends with this function, but refers to
        // log, which outlives the rows and gathers openings from every fixture.
        for (auto& k : ks) rows.push_back({k, "Title of " + k, [&log, k] { log.push_back(k); }});
        return rows;
    };
    // Takes the condition that should hold and records the line when it is false; the walk goes
    // on, so one run can report several failures.
    auto fail = [&](bool ok, const std::string& line) {
        if (!ok) failures.push_back(line);
    };

    RailFocus focus;
    focus.offer({});
    fail(!focus.enter(), "rail focus: entering an empty rail must fail");
    fail(!focus.key.get(), "rail focus: an empty rail must not hold focus");
    focus.offer(fixture({"ch:hbo", "ch:crunchyroll", "row:Coming soon"}));
    fail(focus.enter(), "rail focus: entering a filled rail must succeed");
    fail(focus.key.get() == std::optional<std::string>("ch:hbo"),
         "rail focus: entering lands on the first row, got " + RailRowOrder::describe(focus.key.get()));
    fail(focus.focusedTitle() == std::optional<std::string>("Title of ch:hbo"),
         "rail focus: the title names the focused row");
    focus.press("Down");
    fail(focus.key.get() == std::optional<std::string>("ch:crunchyroll"), "rail focus: down walks the rows");
    focus.press("Up");
    fail(focus.key.get() == std::optional<std::string>("ch:hbo"), "rail focus: up walks back");
    focus.press("Up");
    fail(focus.key.get() == std::optional<std::string>("ch:hbo"), "rail focus: up at the top stays put");
    fail(!focus.press("Left"), "rail focus: the rail must not claim Left");
    fail(!focus.press("Escape"), "rail focus: the rail must not claim Escape");
    // Moves off the first row, so that the Return below proves it opens the focused row and not
    // simply the top one.
    focus.press("Down");
    fail(focus.press("Return"), "rail focus: Return must be taken");
    fail(log == std::vector<std::string>{"ch:crunchyroll"},
         "rail focus: Return opened " + RailRowOrder::describe(log) + ", wanted [ch:crunchyroll]");
    fail(!focus.key.get(), "rail focus: Return must drop focus after opening the row");
    fail(!focus.press("Return"), "rail focus: Return with no focus must be refused");
    // The log is never cleared, so a second opening would show as an extra entry beside the first.
    fail(log == std::vector<std::string>{"ch:crunchyroll"}, "rail focus: Return with no focus opened something");

    focus.offer(fixture({"ch:hbo", "ch:crunchyroll"}));
    // Return dropped the focus above, so the rail has to be entered again before Down can reach
    // the second row.
    focus.enter();
    focus.press("Down");
    fail(focus.key.get() == std::optional<std::string>("ch:crunchyroll"), "rail focus: setup for the redraw case");
    // The new top row shifts ch:crunchyroll from index 1 to 2; a ring kept by index would now sit
    // on ch:hbo.
    focus.offer(fixture({"ch:new", "ch:hbo", "ch:crunchyroll"}));
    fail(focus.key.get() == std::optional<std::string>("ch:crunchyroll"),
         "rail focus: a redraw must keep the ring on its own row, got " + RailRowOrder::describe(focus.key.get()));
    // The focused row, index 2 of three, is gone; of the two left, the ring is expected on the
    // last, index 1.
    focus.offer(fixture({"ch:new", "ch:hbo"}));
    fail(focus.key.get() == std::optional<std::string>("ch:hbo"),
         "rail focus: a removed row lands nearby, got " + RailRowOrder::describe(focus.key.get()));

    RailFocus second;
    second.offer(fixture({"ch:hbo"}));
    fail(!second.key.get(), "rail focus: a redraw must not take focus from the grid");
    // The focus still holds ch:hbo here, so clearing the key is a real change.
    focus.key = std::nullopt;
    fail(!focus.key.get(), "rail focus: exit must drop focus");
    fail(!focus.focusedTitle(), "rail focus: nothing is focused, so nothing is named");
    return failures;
}

}  // namespace orlen
