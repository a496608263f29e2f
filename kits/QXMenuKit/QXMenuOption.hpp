#pragma once
// One option of an option list, identified by its value (the values of one
// list are distinct).
#include <optional>
#include <string>

namespace qx {

template <class V>
struct QXMenuOption {
    V value;
    std::string label;
    std::optional<std::string> detail;  // a second line; searched
    std::optional<std::string> group;   // shown as a header; never searched
    bool disabled = false;

    QXMenuOption(std::string label_, V value_, std::optional<std::string> detail_ = std::nullopt,
                 std::optional<std::string> group_ = std::nullopt, bool disabled_ = false)
        : value(std::move(value_)),
          label(std::move(label_)),
          detail(std::move(detail_)),
          group(std::move(group_)),
          disabled(disabled_) {}

    const V& id() const { return value; }
};

}  // namespace qx
