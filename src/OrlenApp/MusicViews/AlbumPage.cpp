/*
 * Builds an album's page once, from a copy of the album and palette, then keeps just its track
 * rows changing. The constructor lays out the header and a first batch of rows, and mapping the
 * page starts the frame hook that appends the rest. Rows are created neutral, so each build is
 * followed by `refresh`, which marks the current track from the music and shell state. Both states
 * are held by reference and must outlive the page.
 */
#include "MusicViews/AlbumPage.hpp"

#include <algorithm>

#include <glibmm/main.h>
#include <gtk/gtk.h>

#include "Home/SymbolView.hpp"
#include "MediaShell/Pluralize.hpp"
#include "MediaShell/TextStyle.hpp"
#include "MusicViews/MusicRules.hpp"

namespace orlen {

namespace {

// A capsule button of a symbol and a word, at least 96 wide.
Gtk::Widget* capsule(const std::string& symbol, const std::string& word, RGB ink, RGB fill, double fillAlpha,
                     std::optional<RGB> outline) {
    // Managed: the button that takes the capsule as its child owns it from then on.
    auto* back = Gtk::make_managed<RoundedBox>(Gtk::Orientation::HORIZONTAL, 6);
    back->setFill(fill, fillAlpha);
    if (outline) back->setOutline(*outline, 0.35);
    back->set_size_request(96, -1);
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    inner->set_margin_top(8);
    inner->set_margin_bottom(8);
    inner->set_margin_start(14);
    inner->set_margin_end(14);
    inner->set_halign(Gtk::Align::CENTER);
    auto* glyph = Gtk::make_managed<SymbolView>(symbol, 13, ink);
    glyph->set_valign(Gtk::Align::CENTER);
    inner->append(*glyph);
    auto* label = Gtk::make_managed<Gtk::Label>(word);
    TextStyles::apply(*label, 13, Pango::Weight::SEMIBOLD, ink);
    inner->append(*label);
    back->append(*inner);
    return back;
}

}  // namespace

// `album` is moved into `album_` before the body runs, so the body reads the member. The cover's
// look is, in order: radius 12, glyph 40 at full alpha, no outline, a shadow, 220 square.
AlbumPage::AlbumPage(ShellState& state, MusicState& music, AlbumGroup album, const Palette& palette,
                     ArtworkLoader* loader)
    : Glib::ObjectBase("OrlenAlbumPage"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 20),
      state_(state),
      music_(music),
      album_(std::move(album)),
      palette_(palette),
      back_(Gtk::make_managed<SymbolButton>("chevron.left", 14, palette.accentText)),
      art_(loader, AlbumArtwork::Look{12, 40, 1, false, true, 220}) {
    set_margin_top(18);
    set_margin_bottom(18);
    set_hexpand(true);

    // Header.
    header_.set_margin_start(18);
    header_.set_margin_end(18);
    header_.set_valign(Gtk::Align::START);
    back_->setAccessibleLabel("Back to albums");
    back_->set_margin_top(6);
    back_->set_valign(Gtk::Align::START);
    // Just clears the shared state; the page does not take itself down.
    back_->signal_clicked().connect([this] { music_.openAlbum = std::nullopt; });
    header_.append(*back_);
    art_.setPalette(palette);
    // The look's fixed side of 220 lets the cover ask for its picture here, without waiting for an
    // allocation.
    art_.setArtwork(album_.artworkURL());
    art_.set_valign(Gtk::Align::START);
    header_.append(art_);

    title_.set_text(album_.title());
    title_.set_wrap(true);
    title_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title_.set_xalign(0);
    // Keeps a long title's natural width tiny, so it wraps in the room that hexpand gives it
    // instead of widening the page.
    title_.set_max_width_chars(1);
    title_.set_hexpand(true);
    TextStyles::apply(title_, 26, Pango::Weight::BOLD, palette.textPrimary);
    texts_.append(title_);

    auto* byline = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    artist_.set_text(album_.artist());
    artist_.set_ellipsize(Pango::EllipsizeMode::END);
    artist_.set_xalign(0);
    TextStyles::apply(artist_, 16, Pango::Weight::MEDIUM, palette.accentText);
    byline->append(artist_);
    // Without a year the label stays empty and outside the page.
    if (album_.year()) {
        year_.set_text("\u00b7 " + std::to_string(*album_.year()));
        TextStyles::apply(year_, 15, Pango::Weight::NORMAL, palette.textSecondary);
        byline->append(year_);
    }
    texts_.append(*byline);

    auto* source = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    // Ends in "from" because the peer's name follows as a label of its own, with the cloud glyph
    // between them when there is one.
    count_.set_text(Pluralize::tracks(std::int64_t(album_.tracks().size())) + " \u00b7 from");
    TextStyles::apply(count_, TextStyle::callout, palette.textSecondary);
    source->append(count_);
    cloud_ = state_.model.isCloud(album_.peer());
    if (cloud_) {
        auto* glyph = Gtk::make_managed<SymbolView>("cloud.fill", 11, palette.textSecondary);
        glyph->set_valign(Gtk::Align::CENTER);
        source->append(*glyph);
    }
    peer_.set_text(album_.peer());
    TextStyles::apply(peer_, TextStyle::callout, palette.textSecondary);
    source->append(peer_);
    texts_.append(*source);

    if (album_.provisional()) {
        note_.set_text("Named from its folder for now; the files' own tags are still being read.");
        note_.set_wrap(true);
        note_.set_xalign(0);
        note_.set_max_width_chars(1);
        note_.set_hexpand(true);
        TextStyles::apply(note_, TextStyle::caption, palette.textSecondary);
        texts_.append(note_);
    }

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    buttons->set_halign(Gtk::Align::START);
    buttons->set_margin_top(8);
    makePlain(play_);
    play_.set_child(*capsule("play.fill", "Play", palette.onAccent, palette.accent, 1, std::nullopt));
    // The capsules' words are children of their boxes: GTK 4.8 does not name the buttons after them.
    MusicLabel::set(play_, "Play");
    play_.signal_clicked().connect([this] { music_.play(album_); });
    makePlain(shuffle_);
    shuffle_.set_child(
        *capsule("shuffle", "Shuffle", palette.textPrimary, palette.textPrimary, 0.08, palette.textSecondary));
    MusicLabel::set(shuffle_, "Shuffle");
    shuffle_.signal_clicked().connect([this] {
        // Shuffle stays on afterwards; the Play button's handler does not touch it.
        music_.setShuffle(true);
        music_.play(album_);
    });
    buttons->append(play_);
    buttons->append(shuffle_);
    texts_.append(*buttons);
    texts_.set_hexpand(true);
    header_.append(texts_);
    append(header_);

    // Track list.
    list_.set_margin_start(18);
    list_.set_margin_end(18);
    // Built before the page is mapped, so the first frame already has rows to show.
    buildRows(firstRows);
    append(list_);

    shellChanged_ = state_.changed.connect([this] { refresh(); });
    musicChanged_ = music_.changed.connect([this] { refresh(); });
    refresh();
    signal_map().connect([this] { followFrames(true); });
    signal_unmap().connect([this] { followFrames(false); });
}

AlbumPage::~AlbumPage() {
    followFrames(false);
    // The handlers capture `this`, and a sigc connection does not disconnect when it is destroyed,
    // so a later change would reach a dead page.
    shellChanged_.disconnect();
    musicChanged_.disconnect();
}

// `count` is a total, not an increment: building resumes after the rows already there and stops at
// the album's end. With 40 tracks and 32 rows, a count of 48 adds the last 8.
void AlbumPage::buildRows(std::size_t count) {
    const auto& tracks = album_.tracks();
    const std::size_t end = std::min(count, tracks.size());
    if (rows_.size() >= end) return;
    const bool discs = DiscHeadings::hasDiscs(tracks);
    for (std::size_t p = rows_.size(); p < end; ++p) {
        const AlbumTrack& t = tracks[p];
        if (discs) {
            // Asked with the whole album and the absolute position, so where a batch begins does
            // not affect the headings.
            if (auto disc = DiscHeadings::headingAt(tracks, p)) {
                auto* heading = Gtk::make_managed<Gtk::Label>("Disc " + std::to_string(*disc));
                heading->set_xalign(0);
                heading->set_hexpand(true);
                heading->set_margin_start(18);
                heading->set_margin_end(18);
                heading->set_margin_top(p == 0 ? 0 : 10);
                heading->set_margin_bottom(4);
                TextStyles::apply(*heading, TextStyle::caption, Pango::Weight::SEMIBOLD, palette_.textSecondary);
                headings_.push_back(heading);
                list_.append(*heading);
            }
        }
        // The number is the place in the whole album and does not restart under a disc heading:
        // position 10 gives 11. The click handler keeps its own copy of the track.
        auto* row = Gtk::make_managed<TrackRow>(t, int(p) + 1, false, false, palette_,
                                                [this, t] { music_.play(album_, t); });
        // `rows_` merely points at the row; `list_` owns it. Its order must match the tracks,
        // since its size is the next position to build.
        rows_.push_back(row);
        list_.append(*row);
        auto* divider = Gtk::make_managed<PaintedBox>();
        divider->set_size_request(-1, 1);
        divider->setColor(palette_.textSecondary, 0.1);
        divider->set_margin_start(62);
        list_.append(*divider);
    }
}

void AlbumPage::followFrames(bool on) {
    // Any earlier hook goes first, so repeated calls do not stack. Unmapping halts the building
    // midway, and the next mapping picks it up from the rows built so far.
    frames_.stop();
    if (!on || complete()) return;
    // After each painted frame the next batch is built and lays out in the
    // frame it asks for.
    const bool shown = frames_.start(*this, Glib::PRIORITY_HIGH_IDLE, [this] {
        // Stopping from inside the work is fine, as the hook runs a copy of it. For 40 tracks the
        // rows go 16, 32, 40, and the run after that ends the hook.
        if (complete()) return followFrames(false);
        buildRows(rows_.size() + firstRows);
        refresh();
    });
    if (!shown) {
        // Drawn without a frame clock (rendered off screen): every row now.
        buildRows(album_.tracks().size());
        refresh();
        return;
    }
    // The clock may be idle, and without a painted frame the first batch would not be triggered.
    frames_.requestFrame();
}

void AlbumPage::refresh() {
    const auto current = music_.current();
    const bool playing = state_.isPlaying.get();
    for (auto* row : rows_) {
        // Matched by id, so no current track clears the mark on all rows, and a paused one stays
        // current without showing as playing.
        const bool isCurrent = current && current->id() == row->track().id();
        row->update(isCurrent, isCurrent && playing, palette_);
    }
}

}  // namespace orlen
