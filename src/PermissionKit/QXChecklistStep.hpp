#pragma once
// The checklist's rows as data: a product's extra step after its
// permissions, one row as drawn, the fit record the rows keep, the frames
// they report, and the five states a row can be in.
#include <functional>
#include <map>
#include <set>
#include <string>

namespace qx {

// An extra row a product may add after its permissions; `isDone` is its own
// reading (stored under `id` at every refresh), `start` starts it.
struct QXChecklistStep {
    std::string id;
    std::string title;
    std::string benefit;
    std::string symbol;
    std::string buttonLabel;
    std::string outline;
    bool isOptional = false;
    std::function<bool()> isDone;
    std::function<void()> start;
};

// One row as drawn.
struct QXChecklistItem {
    std::string id;
    std::string title;
    std::string benefit;
    std::string symbol;
    bool isOptional = false;
    std::string buttonLabel;
    std::string outline;
    std::string accessibilityName;
    bool operator==(const QXChecklistItem&) const = default;
};

// What the rows measured: the ids whose text column is taller than the row
// allows, and whether rows (and the window) grow for a purpose line of more
// than two lines. One record per wizard window, handed to its rows.
struct QXChecklistFit {
    std::set<std::string> cutRows;
    bool growRows = true;
};

// A row's frame in its window's coordinates, origin top left.
struct QXRowFrame {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const QXRowFrame&) const = default;
};

// Row id → frame; a later report for an id replaces the earlier one.
struct QXChecklistRowFrames {
    std::map<std::string, QXRowFrame> frames;
    void merge(const QXChecklistRowFrames& next) {
        for (const auto& [id, frame] : next.frames) frames[id] = frame;
    }
    bool operator==(const QXChecklistRowFrames&) const = default;
};

enum class QXRowState { done, next, waiting, inSettings, repair };

}  // namespace qx
