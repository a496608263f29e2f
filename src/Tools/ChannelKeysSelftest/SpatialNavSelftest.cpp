/*
 * Checks a rule for moving focus between rectangles, which the caller may replace. It first walks
 * down a staggered grid to see that the remembered column survives, then runs small layouts
 * through a helper that compares ids. If the walk finds no candidate it returns at once, since the
 * later steps need the target it would have found.
 */
#include "ChannelKeysSelftest/SpatialNavSelftest.hpp"

namespace orlen {

using Target = SpatialNav::Target;

namespace {

// Cards are 200 by 120 with gaps of 20 across and 40 down. For example card(12, 2, 1, 110) starts
// at x 550, y 160.
Target card(int id, int column, int row, double offset) {
    return {id, column * 220.0 + offset, row * 160.0, 200, 120, "r" + std::to_string(row) + "c" + std::to_string(column)};
}

std::string idOf(const std::optional<Target>& t) { return t ? std::to_string(t->id) : "nil"; }

}  // namespace

std::vector<std::string> SpatialNavSelftest::selftest(const Rule& next) {
    std::vector<std::string> failures;

    std::vector<Target> rows;
    for (int c = 0; c < 4; ++c) rows.push_back(card(c, c, 0, 0));
    // The shift of 110 is half a column step, so a card above sits midway between two cards here.
    for (int c = 0; c < 4; ++c) rows.push_back(card(10 + c, c, 1, 110));
    for (int c = 0; c < 4; ++c) rows.push_back(card(20 + c, c, 2, 0));
    const Target start = rows[2];
    // The centre of r0c2 is 540, exactly between 430 and 650 in the middle row. Whichever is
    // chosen, the anchor 540 must lead on to r2c2, whose centre is 540 again.
    const double anchor = start.midX();
    auto first = next(start, Direction::down, rows, anchor);
    if (!first) return {"row memory: no candidate one row down"};
    auto second = next(*first, Direction::down, rows, anchor);
    if (!second) return {"row memory: no candidate two rows down"};
    if (second->id != 22) failures.push_back("row memory: two rows down landed on " + second->label + ", wanted r2c2");
    // The same walk without an anchor has to end elsewhere. If it reached 22 too, the check above
    // would prove nothing about the anchor.
    auto loose = next(start, Direction::down, rows, std::nullopt);
    auto drifted = loose ? next(*loose, Direction::down, rows, std::nullopt) : std::nullopt;
    if (drifted && drifted->id == 22) failures.push_back("row memory: the fixture no longer drifts without an anchor");

    // An empty wanted id means that focus must not move.
    auto check = [&](const char* line, const std::optional<Target>& got, std::optional<int> want) {
        if ((got ? std::optional<int>(got->id) : std::nullopt) != want)
            failures.push_back(std::string(line) + ": got " + idOf(got) + ", wanted " +
                               (want ? std::to_string(*want) : "nil"));
    };
    std::vector<Target> profiles;
    for (int i = 1; i <= 4; ++i) profiles.push_back({i, (i - 1) * 200.0, 100, 100, 60, "p" + std::to_string(i)});
    check("control, a profile row steps right", next(profiles[0], Direction::right, profiles, std::nullopt), 2);
    check("control, and back left", next(profiles[3], Direction::left, profiles, std::nullopt), 3);
    check("decoy, the end of a row wrapped", next(profiles[3], Direction::right, profiles, std::nullopt), std::nullopt);
    check("decoy, right selected something to the left", next(profiles[1], Direction::right, profiles, std::nullopt), 3);
    auto withDiagonal = profiles;
    // Its left edge, 120, is nearer than the next profile's 200, but it sits 80 lower. Right must
    // keep to the row; down must take it, as nothing else lies below.
    withDiagonal.push_back({9, 120, 180, 100, 60, "d"});
    check("decoy, a diagonal beat the item in the same row", next(profiles[0], Direction::right, withDiagonal, std::nullopt), 2);
    check("decoy, down stayed on the same row", next(profiles[0], Direction::down, withDiagonal, std::nullopt), 9);
    // With no current target, the one nearest the top left wins although it is listed second.
    const std::vector<Target> firstPress{{5, 400, 300, 100, 60, "a"}, {6, 10, 20, 100, 60, "b"}};
    check("decoy, a first press found nothing", next(std::nullopt, Direction::down, firstPress, std::nullopt), 6);
    check("decoy, moved on an empty page", next(profiles[0], Direction::up, {}, std::nullopt), std::nullopt);
    // The starting element is among the candidates and reaches down to 400; the one below begins
    // at 420.
    const Target tall{20, 0, 0, 80, 400, "tall"};
    check("decoy, a tall element blocked vertical movement",
          next(tall, Direction::down, {tall, {21, 0, 420, 80, 60, "below"}}, std::nullopt), 21);
    const Target here{30, 100, 100, 100, 60, "here"};
    Target twin = here;
    // The new id matters: leaving out the current target by id wouldn't exclude this one, so its
    // position has to.
    twin.id = 31;
    check("decoy, an item at the same place counted as forward", next(here, Direction::right, {here, twin}, std::nullopt),
          std::nullopt);
    return failures;
}

}  // namespace orlen
