#pragma once
// The account row of the application menu: what it shows (a title, an
// optional initial, whether an account is signed in) and its drawing: a
// 26 pt badge, the title in one line shortened in the middle, a flexible
// space and an ellipsis, all in the colours of a palette.
#include <optional>
#include <string>

#include "MediaShell/Palette.hpp"
#include "QXMenuKit/QXPath.hpp"

namespace Gtk {
class Snapshot;
}

namespace orlen {

struct AccountRowState {
    std::string title = "Sign in";
    std::optional<std::string> initial;
    bool signedIn = false;
    bool operator==(const AccountRowState&) const = default;
};

struct AccountRowLabel {
    AccountRowState state;
    Palette palette;

    static constexpr double badge = 26;
    static constexpr double spacing = 9;
    static constexpr double titleSize = 13;

    // What accessibility reads for the whole row.
    std::string spokenLabel() const;
    // The row's height (the badge's, or the title's when taller).
    double height() const;
    // The row filling `rect`: badge, title, flexible space, ellipsis.
    void paint(Gtk::Snapshot& s, const qx::QXRect& rect) const;
};

}  // namespace orlen
