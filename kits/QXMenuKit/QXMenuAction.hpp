#pragma once
// The rows of the kit's action menus: a command (`QXMenuAction`) and a group
// of them with an optional title (`QXMenuSection`).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

struct QXMenuAction;

struct QXMenuSection {
    std::optional<std::string> title;
    std::vector<QXMenuAction> actions;

    explicit QXMenuSection(std::vector<QXMenuAction> actions, std::optional<std::string> title = std::nullopt);
    // The title; else the rows' ids joined with "|".
    std::string id() const;
};

struct QXMenuActionOptions {
    std::optional<std::string> id;           // the title when none
    std::optional<std::string> systemImage;  // a QXSymbol name
    bool destructive = false;
    bool disabled = false;
    std::optional<std::string> shortcut;  // shown only
    std::vector<QXMenuSection> submenu;   // none when empty
};

struct QXMenuAction {
    using Options = QXMenuActionOptions;

    std::string id;
    std::string title;
    std::optional<std::string> systemImage;
    bool destructive = false;
    bool disabled = false;
    std::optional<std::string> shortcut;
    // Further sections this row leads to; none when empty.
    std::shared_ptr<std::vector<QXMenuSection>> submenu;
    std::function<void()> action;

    QXMenuAction(std::string title, Options options, std::function<void()> action = {});
    explicit QXMenuAction(std::string title, std::function<void()> action = {});
};

}  // namespace qx
