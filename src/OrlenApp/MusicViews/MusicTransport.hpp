#pragma once
// The music controls of the now-playing bar: previous, play or pause, next, a
// rule, shuffle, repeat (off, all, one in turn) and "Next: " with the title
// that follows, its tooltip the next eight titles. It holds no state: every
// control reads and writes the shell state and the music state and follows
// both on every change. Ctrl+[ and Ctrl+] act as previous and next while
// the row is mapped, through a shortcut controller on its window.
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/shortcutcontroller.h>

#include "Library/PanePieces.hpp"
#include "MediaShell/MusicState.hpp"
#include "MediaShell/Palette.hpp"

namespace orlen {

class MusicTransport : public Gtk::Box {
public:
    static constexpr std::size_t tooltipTitles = 8;

    MusicTransport(ShellState& state, MusicState& music, const Palette& palette);
    ~MusicTransport() override;

    // Every control follows the states again.
    void refresh();

    // The up-next preview and its tooltip; empty texts when nothing follows.
    static std::string nextText(const std::vector<AlbumTrack>& upNext);
    static std::string nextTooltip(const std::vector<AlbumTrack>& upNext);

    SymbolButton& previousButton() { return *previous_; }
    SymbolButton& playPauseButton() { return *playPause_; }
    SymbolButton& nextButton() { return *next_; }
    SymbolButton& shuffleButton() { return *shuffle_; }
    SymbolButton& repeatButton() { return *repeat_; }
    // Hidden while nothing follows.
    const Gtk::Label& nextLabel() const { return upNext_; }

private:
    void attachKeys();
    void detachKeys();

    ShellState& state_;
    MusicState& music_;
    Palette palette_;
    SymbolButton *previous_, *playPause_, *next_, *shuffle_, *repeat_;
    Gtk::Label upNext_;
    Glib::RefPtr<Gtk::ShortcutController> keys_;
    Gtk::Widget* keysOn_ = nullptr;
    sigc::connection shellChanged_, musicChanged_;
};

}  // namespace orlen
