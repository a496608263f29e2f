#pragma once
// What the library pane shows when nothing is visible: a source's problem
// note, "Nothing matches" when libraries are known, or "No libraries yet".
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "Home/SymbolView.hpp"
#include "MediaShell/Palette.hpp"

namespace orlen {

class EmptyLibraryState : public Gtk::Box {
public:
    static constexpr int minimumHeight = 320;

    struct Look {
        std::string symbol, title, message;
        bool operator==(const Look&) const = default;
    };
    // The note wins, then `hasPeers`.
    static Look look(bool hasPeers, const std::optional<std::string>& note);

    EmptyLibraryState(const Palette& palette, bool hasPeers, std::optional<std::string> note);

    const Look& shown() const { return look_; }
    const Gtk::Label& titleLabel() const { return title_; }
    const Gtk::Label& messageLabel() const { return message_; }

private:
    Look look_;
    Gtk::Label title_, message_;
};

}  // namespace orlen
