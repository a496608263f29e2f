#pragma once
// The strip across the top of the main window in the "tabs" navigation style:
// the logo mark, the tabs "Channels" and "Library", a pill telling how many of
// the household's other computers are online (only when any is known) and a
// round badge with the user's initial. It keeps no state: the tabs follow
// `showingChannels`, the pill and badge the shell state, redrawn once per
// main-loop turn they change. Both tabs act even when already on. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

#include "Home/OrlenMarkChoice.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

class ChannelState;
class OrlenMark;
class ShellState;

class TopTabs : public Gtk::Box {
public:
    static constexpr int leadingPad = 16;  // clears no title-bar buttons here
    static constexpr int trailingPad = 16;
    static constexpr double markSize = 24;

    struct Parts {
        ShellState& shell;
        ChannelState& channels;
        Defaults& defaults;  // the mark's choice and play colour
        MarkFiles marks;
        // The user's real name as the system gives it ("Unknown" when it has none).
        std::function<std::string()> realName;
    };

    TopTabs(Parts parts, const Palette& palette);
    ~TopTabs() override;

    // The pill's text ("2 of 3 family online"), none when no peer is known.
    static std::optional<std::string> pillText(std::size_t online, std::size_t peers);

    Gtk::Button& channelsTab() { return *channels_; }
    Gtk::Button& libraryTab() { return *library_; }
    bool channelsOn() const;
    // The pill as drawn: shown, its text and its dot's colour.
    bool pillShown() const;
    std::string pillLabel() const;
    RGB pillDot() const { return dot_; }
    std::string badgeText() const;
    OrlenMark& mark() { return *mark_; }

    // Reads the state again now (it also does so once per change it reads).
    void update();

private:
    Gtk::Button* tab(const std::string& title, std::function<void()> action);
    void styleTab(Gtk::Button& tab, bool on);
    void scheduleUpdate();

    Parts parts_;
    Palette palette_;
    std::string styleName_;
    Glib::RefPtr<Gtk::CssProvider> css_;
    Glib::RefPtr<Gdk::Display> display_;
    OrlenMark* mark_ = nullptr;
    Gtk::Button* channels_ = nullptr;
    Gtk::Button* library_ = nullptr;
    Gtk::Box pill_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Box dotBox_;
    Gtk::Label pillLabel_;
    Gtk::Box badge_;
    Gtk::Label badgeLabel_;
    RGB dot_;
    bool queued_ = false;
    std::vector<sigc::connection> connections_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace orlen
