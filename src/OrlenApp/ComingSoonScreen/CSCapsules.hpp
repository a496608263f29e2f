#pragma once
// A single-choice row of capsules: one plain button per item, in order, the
// chosen one filled in `accent` with its caption in `onAccent` (semibold),
// each carrying "<idPrefix>.<item id>". With `shortcut` modifiers the first
// nine capsules take the digit keys 1 to 9 with exactly those modifiers
// (CSNumberKey); a key does what a click on its capsule does. The keys are
// the window's own shortcuts: the app-wide key path sees each press first
// and passes on what none of its steps takes. The Coming Soon page holds its
// layout keys itself (CSNumberKey on the page), as its header row is built
// only while in view.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gdkmm/enums.h>
#include <gtkmm/box.h>

#include "ComingSoonScreen/CSContext.hpp"
#include "ComingSoonScreen/CSShape.hpp"

namespace orlen {

struct CSCapsule {
    std::string id;
    std::string title;
    std::optional<std::string> symbol;
};

class CSCapsules : public CSShape {
public:
    CSCapsules(std::vector<CSCapsule> items, const std::string& selected, const std::string& idPrefix,
               const CSContext& context, std::optional<Gdk::ModifierType> shortcut,
               std::function<void(const std::string& id)> pick);

    const std::vector<CSButton*>& capsules() const { return buttons_; }

private:
    std::vector<CSButton*> buttons_;
};

struct CSNumberKey {
    // The digit key of the capsule at `index` (0-based): "1" to "9"; none
    // from the tenth on or without modifiers.
    static std::optional<std::string> key(std::size_t index, const std::optional<Gdk::ModifierType>& modifiers);
    // The window-wide keys of a row of `count` capsules on `holder`: the n-th
    // key runs `press` with n - 1. Nothing without modifiers.
    static void apply(Gtk::Widget& holder, std::size_t count, const std::optional<Gdk::ModifierType>& modifiers,
                      std::function<void(std::size_t index)> press);
};

}  // namespace orlen
