#pragma once
// The remote's focus walk through the sidebar's rows: it enters on the first
// row, walks up and down without wrapping, opens a row with Return and survives
// redraws. The composition root makes one and gives it to the sidebar's state
// and views. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Published.hpp"

namespace orlen {

class RailFocus : public Observable {
public:
    struct Row {
        std::string key;    // names the row as the drawn sidebar row names itself
        std::string title;
        std::function<void()> act;
    };

    RailFocus() = default;

    // The focused row; none while the remote is not inside the sidebar.
    Published<std::optional<std::string>> key{this};
    const std::vector<Row>& rows() const { return rows_; }

    // The title of the focused row, if it is still offered.
    std::optional<std::string> focusedTitle() const;
    // Replaces the rows after a redraw; the focus stays on its row, or lands
    // nearby when its row is gone. Never creates a focus.
    void offer(std::vector<Row> rows);
    // Enters the walk on the first row; false when there are no rows.
    bool enter();
    // One key of the walk: "Up", "Down" or "Return"; false when not taken.
    bool press(const std::string& k);

private:
    std::vector<std::string> keys() const;
    std::vector<Row> rows_;
};

}  // namespace orlen
