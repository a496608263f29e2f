#pragma once
// The strip at the foot of the library pane while something plays: a 38 px
// square on `accent` with the artwork (or the kind's glyph), the title, "from
// <source>" and where playback resumed, and the control: the music transport
// while the item is the music queue's current track, else a play/pause button
// that flips the shell's `isPlaying`. It reads everything from the shell state
// on every change.
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "MediaShell/ArtworkLoader.hpp"
#include "Library/LibraryGrid.hpp"
#include "Library/PanePieces.hpp"

namespace orlen {

class NowPlayingBar : public PaintedBox {
public:
    static constexpr int square = 38;

    // "from <peer>", then " · resumed at M:SS" when `startAt` is above 0.
    static std::string subtitle(const std::optional<UnifiedItem>& item, double startAt);
    // The transport shows for the queue's current track only.
    static bool showsTransport(const ShellState& state);

    NowPlayingBar(ShellState& state, const Palette& palette, ArtworkLoader* loader, MusicViews music = {});
    ~NowPlayingBar() override;

    void setPalette(const Palette& palette);
    void refresh();

    const Gtk::Label& titleLabel() const { return title_; }
    const Gtk::Label& subtitleLabel() const { return subtitle_; }
    // The glyph the square shows, empty while a picture shows.
    const std::string& glyph() const { return glyph_; }
    bool showsPicture() const { return bool(texture_); }
    // Null while the transport stands in its place.
    SymbolButton* playPause() const { return playPause_; }
    Gtk::Widget* transport() const { return transport_; }

private:
    class Square;
    void loadArtwork(const std::optional<std::string>& url);

    ShellState& state_;
    Palette palette_;
    ArtworkLoader* loader_;
    MusicViews music_;
    Square* square_;
    Gtk::Box text_{Gtk::Orientation::VERTICAL, 1};
    Gtk::Label title_, subtitle_;
    Gtk::Box control_;
    SymbolButton* playPause_ = nullptr;
    Gtk::Widget* transport_ = nullptr;
    std::string glyph_;
    std::optional<std::string> url_;
    bool failed_ = false;
    Glib::RefPtr<Gdk::Texture> texture_;
    std::unique_ptr<ArtworkLoader::Ticket> ticket_;
    sigc::connection changed_;
};

}  // namespace orlen
