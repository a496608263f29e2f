/*
 * Builds the row of playback controls and keeps it in step with the shell and music states. Clicks
 * and keyboard chords only change those states or call their actions; refresh() then reads
 * everything back and sets symbols, colours, labels and the "Next" line. It runs once at
 * construction and again on each change signal from either state. The chords sit on the root
 * widget while the row is mapped, so attaching and detaching follow map and unmap.
 */
#include "MusicViews/MusicTransport.hpp"

#include <gtkmm/separator.h>

#include "MediaShell/TextStyle.hpp"
#include "MusicViews/MusicPieces.hpp"

namespace orlen {

namespace {

Glib::RefPtr<Gtk::Shortcut> chord(const char* keys, std::function<void()> run) {
    return Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(keys),
                                 Gtk::CallbackAction::create([run](Gtk::Widget&, const Glib::VariantBase&) {
                                     run();
                                     // Returning true marks the key press as handled, so it goes
                                     // no further.
                                     return true;
                                 }));
}

}  // namespace

MusicTransport::MusicTransport(ShellState& state, MusicState& music, const Palette& palette)
    : Glib::ObjectBase("OrlenMusicTransport"),
      Gtk::Box(Gtk::Orientation::HORIZONTAL, 14),
      state_(state),
      music_(music),
      palette_(palette),
      previous_(Gtk::make_managed<SymbolButton>("backward.fill", 14, palette.textPrimary)),
      playPause_(Gtk::make_managed<SymbolButton>("play.fill", 18, palette.textPrimary)),
      next_(Gtk::make_managed<SymbolButton>("forward.fill", 14, palette.textPrimary)),
      shuffle_(Gtk::make_managed<SymbolButton>("shuffle", 14, palette.textSecondary)),
      repeat_(Gtk::make_managed<SymbolButton>("repeat", 14, palette.textSecondary)) {
    set_valign(Gtk::Align::CENTER);
    previous_->setAccessibleLabel("Previous track");
    next_->setAccessibleLabel("Next track");
    previous_->signal_clicked().connect([this] { music_.previous(); });
    // The symbol is left alone here, since refresh() derives it from isPlaying, whoever changed
    // it.
    playPause_->signal_clicked().connect([this] { state_.isPlaying = !state_.isPlaying.get(); });
    next_->signal_clicked().connect([this] { music_.next(); });
    shuffle_->signal_clicked().connect([this] { music_.setShuffle(!music_.shuffle.get()); });
    repeat_->signal_clicked().connect([this] {
        using R = MusicState::Repeat;
        const auto mode = music_.repeatMode.get();
        // Each click moves one step round the cycle: off, all, one, off.
        music_.repeatMode = mode == R::off ? R(R::all) : mode == R::all ? R(R::one) : R(R::off);
    });
    auto* rule = Gtk::make_managed<PaintedBox>();
    rule->set_size_request(1, 18);
    rule->set_valign(Gtk::Align::CENTER);
    rule->setColor(palette.textSecondary, 0.35);
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{previous_, playPause_, next_, rule, shuffle_, repeat_}) {
        w->set_valign(Gtk::Align::CENTER);
        append(*w);
    }
    upNext_.set_ellipsize(Pango::EllipsizeMode::END);
    upNext_.set_single_line_mode(true);
    // Caps the width the label asks for, so a long title is cut with an ellipsis instead of
    // stretching the row.
    upNext_.set_max_width_chars(28);
    upNext_.set_valign(Gtk::Align::CENTER);
    append(upNext_);

    keys_ = Gtk::ShortcutController::create();
    // Global scope lets the chords work wherever the keyboard focus is in the window, not just
    // inside this row.
    keys_->set_scope(Gtk::ShortcutScope::GLOBAL);
    keys_->add_shortcut(chord("<Control>bracketleft", [this] { music_.previous(); }));
    keys_->add_shortcut(chord("<Control>bracketright", [this] { music_.next(); }));
    signal_map().connect([this] { attachKeys(); });
    signal_unmap().connect([this] { detachKeys(); });

    shellChanged_ = state_.changed.connect([this] { refresh(); });
    musicChanged_ = music_.changed.connect([this] { refresh(); });
    // The play, shuffle and repeat buttons have no accessible label until this first refresh.
    refresh();
}

// Both states are held by reference and may outlive the row. Their handlers and the chords capture
// `this`, so they are all unhooked before the members go.
MusicTransport::~MusicTransport() {
    shellChanged_.disconnect();
    musicChanged_.disconnect();
    detachKeys();
}

// Detaching first keeps the controller on one root at most, even if the row is mapped again under
// another one. Without a root nothing is attached.
void MusicTransport::attachKeys() {
    detachKeys();
    auto* root = dynamic_cast<Gtk::Widget*>(get_root());
    if (!root) return;
    root->add_controller(keys_);
    keysOn_ = root;
}

void MusicTransport::detachKeys() {
    if (!keysOn_) return;
    // The remembered widget is used rather than get_root(), which may no longer answer the root
    // the keys were added to. Clearing it makes a second call harmless, as when the destructor
    // follows an unmap.
    keysOn_->remove_controller(keys_);
    keysOn_ = nullptr;
}

std::string MusicTransport::nextText(const std::vector<AlbumTrack>& upNext) {
    return upNext.empty() ? std::string() : "Next: " + upNext.front().title();
}

// Lists the first titles, at most `tooltipTitles` of them, one per line with no trailing line
// break.
std::string MusicTransport::nextTooltip(const std::vector<AlbumTrack>& upNext) {
    std::string out;
    for (std::size_t i = 0; i < upNext.size() && i < tooltipTitles; ++i) {
        if (i) out += "\n";
        out += upNext[i].title();
    }
    return out;
}

void MusicTransport::refresh() {
    const bool playing = state_.isPlaying.get();
    const std::string pp = playing ? "pause.fill" : "play.fill";
    // This button's colour never changes, so an unchanged symbol needs no new set. Shuffle and
    // repeat are set each time because their colour carries the state.
    if (playPause_->symbol() != pp) playPause_->setSymbol(pp, palette_.textPrimary);
    playPause_->setAccessibleLabel(playing ? "Pause" : "Play");

    const bool shuffle = music_.shuffle.get();
    shuffle_->setSymbol("shuffle", shuffle ? palette_.accentText : palette_.textSecondary);
    shuffle_->setAccessibleLabel(shuffle ? "Shuffle on" : "Shuffle off");

    using R = MusicState::Repeat;
    const auto mode = music_.repeatMode.get();
    // Off and all share one symbol and differ only in colour; repeating one track has its own
    // symbol.
    repeat_->setSymbol(mode == R::one ? "repeat.1" : "repeat", mode == R::off ? palette_.textSecondary
                                                                              : palette_.accentText);
    repeat_->setAccessibleLabel("Repeat " + std::string(mode.rawValue()));

    const auto upNext = music_.upNext();
    // With nothing queued the label is hidden, so it leaves no gap in the row.
    upNext_.set_visible(!upNext.empty());
    upNext_.set_text(nextText(upNext));
    upNext_.set_tooltip_text(nextTooltip(upNext));
    TextStyles::apply(upNext_, TextStyle::caption, palette_.textSecondary);
}

}  // namespace orlen
