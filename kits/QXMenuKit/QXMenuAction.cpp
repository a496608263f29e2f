/*
 * Fills in the defaults of menu rows and sections, chiefly the ids that identify them.
 */
#include "QXMenuKit/QXMenuAction.hpp"

namespace qx {

// The id copies title_ before title moves it away; this relies on id being declared before title,
// as members initialize in declaration order.
QXMenuAction::QXMenuAction(std::string title_, Options options, std::function<void()> action_)
    : id(options.id.value_or(title_)),
      title(std::move(title_)),
      systemImage(std::move(options.systemImage)),
      destructive(options.destructive),
      disabled(options.disabled),
      shortcut(std::move(options.shortcut)),
      action(std::move(action_)) {
    // Stays null without sections. Copies of an action share one submenu, so editing it through
    // one copy shows in all.
    if (!options.submenu.empty())
        submenu = std::make_shared<std::vector<QXMenuSection>>(std::move(options.submenu));
}

QXMenuAction::QXMenuAction(std::string title_, std::function<void()> action_)
    : QXMenuAction(std::move(title_), Options{}, std::move(action_)) {}

QXMenuSection::QXMenuSection(std::vector<QXMenuAction> actions_, std::optional<std::string> title_)
    : title(std::move(title_)), actions(std::move(actions_)) {}

std::string QXMenuSection::id() const {
    if (title) return *title;
    std::string out;
    // Untitled rows "a" and "b" give "a|b"; no rows give an empty id.
    for (size_t i = 0; i < actions.size(); ++i) {
        if (i) out += "|";
        out += actions[i].id;
    }
    return out;
}

}  // namespace qx
