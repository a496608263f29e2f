/*
 * Ties the pane's widgets to the shell state in both directions. The mode buttons and the search
 * entry write to the state, and its `changed` signal brings the widgets back in line, with a
 * `syncing_` flag so that an update from the state is not taken for user input. Colours travel
 * downwards: a `SchemeFollower` calls `setDark`, which picks a palette and hands it to the views
 * below. The widgets hold the state by reference, so it must outlive them.
 */
#include "Library/LibraryWindow.hpp"

#include "MediaShell/TextStyle.hpp"
#include "QXMenuKit/QXEnvironment.hpp"

namespace orlen {

namespace {
// One index ties a mode to its title and to its button in `buttons_`, so both tables must keep the
// same order; index 2 is video, "Video" and the third button.
constexpr ShellState::Mode modes[3] = {ShellState::Mode::all, ShellState::Mode::music, ShellState::Mode::video};
constexpr const char* modeTitles[3] = {"All", "Music", "Video"};
}  // namespace

// ---- ModeBar ----

ModeBar::ModeBar(ShellState& state, const Palette& palette, bool showsPicker)
    : Glib::ObjectBase("OrlenModeBar"),
      PaintedBox(Gtk::Orientation::HORIZONTAL),
      state_(state),
      palette_(palette),
      showsPicker_(showsPicker) {
    inner_.set_margin_start(18);
    inner_.set_margin_end(18);
    inner_.set_margin_top(12);
    inner_.set_margin_bottom(12);
    inner_.set_hexpand(true);
    if (showsPicker_) {
        picker_.add_css_class("linked");
        picker_.set_size_request(pickerWidth, -1);
        picker_.set_homogeneous(true);
        for (int i = 0; i < 3; ++i) {
            buttons_[i].set_label(modeTitles[i]);
            // Joining the first button's group makes the three exclusive: turning one on turns the
            // others off.
            if (i > 0) buttons_[i].set_group(buttons_[0]);
            buttons_[i].set_hexpand(true);
            buttons_[i].signal_toggled().connect([this, i] {
                // A switch toggles two buttons: going from All to Video fires for 0 (now off) and
                // 2 (now on), and just the active one may write the mode. `syncing_` drops the
                // toggles that `refresh` causes.
                if (syncing_ || !buttons_[i].get_active()) return;
                if (state_.mode.get() != modes[i]) state_.mode = modes[i];
            });
            picker_.append(buttons_[i]);
        }
        picker_.set_valign(Gtk::Align::CENTER);
        inner_.append(picker_);
    } else {
        title_.set_xalign(0);
        inner_.append(title_);
    }
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    inner_.append(*spacer);
    summary_.set_valign(Gtk::Align::CENTER);
    inner_.append(summary_);
    append(inner_);
    changed_ = state_.changed.connect([this] { refresh(); });
    refresh();
}

// The handler captures a bare `this`, which sigc cannot track, so it has to be cut before the bar
// goes.
ModeBar::~ModeBar() { changed_.disconnect(); }

void ModeBar::setPalette(const Palette& palette) {
    palette_ = palette;
    refresh();
}

Gtk::ToggleButton* ModeBar::modeButton(ShellState::Mode mode) const {
    if (!showsPicker_) return nullptr;
    for (int i = 0; i < 3; ++i)
        if (modes[i] == mode) return const_cast<Gtk::ToggleButton*>(&buttons_[i]);
    return nullptr;
}

void ModeBar::refresh() {
    setColor(palette_.surface);
    if (showsPicker_) {
        // Setting a button active emits `toggled` at once, so the flag must be up around the loop.
        // Activating the matching button is enough, as the group releases the old one.
        syncing_ = true;
        for (int i = 0; i < 3; ++i)
            if (modes[i] == state_.mode.get() && !buttons_[i].get_active()) buttons_[i].set_active(true);
        syncing_ = false;
    } else {
        const auto& peer = state_.selectedPeer.get();
        title_.set_text(peer ? *peer : "Everyone");
        TextStyles::apply(title_, 15, Pango::Weight::SEMIBOLD, palette_.textPrimary);
    }
    // The summary counts under the mode and search of the model's last
    // synchronisation; the items read brings it up to date.
    state_.items();
    summary_.set_text(state_.model.summary());
    TextStyles::apply(summary_, TextStyle::callout, palette_.textSecondary);
}

// ---- SchemeFollower ----

SchemeFollower::SchemeFollower(Gtk::Widget& widget, std::function<void(bool)> apply)
    : widget_(widget), apply_(std::move(apply)) {
    widget_.signal_map().connect([this] {
        // Dropping the old connection first leaves at most one, however often the widget is
        // mapped. The `check` that follows picks up a scheme change that happened while the widget
        // was unmapped and not listening.
        changed_.disconnect();
        changed_ = qx::QXEnvironment::appearanceOf(widget_).changed.connect([this] { check(); });
        check();
    });
    widget_.signal_unmap().connect([this] { changed_.disconnect(); });
}

SchemeFollower::~SchemeFollower() { changed_.disconnect(); }

void SchemeFollower::check() { apply_(qx::QXEnvironment::of(widget_).colorScheme() == ColorScheme::dark); }

// ---- LibraryDetail ----

LibraryDetail::LibraryDetail(ShellState& state, bool showsModePicker, ArtworkLoader* loader, MusicViews music)
    : Glib::ObjectBase("OrlenLibraryDetail"),
      PaintedBox(Gtk::Orientation::VERTICAL),
      state_(state),
      palette_(&Palette::light()),
      modeBar_(state, *palette_, showsModePicker),
      grid_(state, *palette_, loader, music),
      bar_(state, *palette_, loader, music),
      scheme_(*this, [this](bool dark) { setDark(dark); }) {
    append(modeBar_);
    append(divider_);
    append(grid_);
    append(barDivider_);
    append(bar_);
    // A new search or mode closes an open See All page; a new source does not.
    search_ = state_.search.willSet.connect([this](const std::string& next) {
        // `next` is the incoming text while `get()` still holds the old one, so setting the same
        // text again leaves the page open.
        if (next != state_.search.get() && state_.shelfFocus.get()) state_.shelfFocus = std::optional<ShelfID>();
    });
    mode_ = state_.mode.willSet.connect([this](const ShellState::Mode& next) {
        if (next != state_.mode.get() && state_.shelfFocus.get()) state_.shelfFocus = std::optional<ShelfID>();
    });
    changed_ = state_.changed.connect([this] { refresh(); });
    scheme_.check();
    refresh();
}

LibraryDetail::~LibraryDetail() {
    changed_.disconnect();
    search_.disconnect();
    mode_.disconnect();
}

void LibraryDetail::setDark(bool dark) {
    const Palette* next = &Palette::forScheme(dark);
    // Palettes are compared by address and the pointer is kept, so `forScheme` has to return the
    // same long-lived object for a scheme. The `color()` test lets the first call through even
    // when the scheme matches the initial light palette, as long as nothing has been painted yet.
    if (next == palette_ && color()) return;
    palette_ = next;
    modeBar_.setPalette(*palette_);
    grid_.setPalette(*palette_);
    bar_.setPalette(*palette_);
    refresh();
}

void LibraryDetail::refresh() {
    setColor(palette_->background);
    divider_.setPalette(palette_->textSecondary);
    barDivider_.setPalette(palette_->textSecondary);
    // The bar and its divider are switched by one flag, so no stray line stays behind when
    // playback ends.
    const bool playing = state_.nowPlaying.get().has_value();
    barDivider_.set_visible(playing);
    bar_.set_visible(playing);
}

// ---- LibraryWindow ----

LibraryWindow::LibraryWindow(ShellState& state, ArtworkLoader* loader, MusicViews music)
    : Gtk::Paned(Gtk::Orientation::HORIZONTAL),
      state_(state),
      sidebar_(state, Palette::light()),
      detail_(state, true, loader, std::move(music)),
      scheme_(*this, [this](bool dark) { setDark(dark); }) {
    sidebar_.set_size_request(sidebarMinimum, -1);
    set_start_child(sidebar_);
    // Extra width goes to the detail: widening the window by 100 px leaves the sidebar as it was.
    // Refusing to shrink is what makes the 210 px request a real lower limit when the divider is
    // dragged.
    set_resize_start_child(false);
    set_shrink_start_child(false);
    set_position(sidebarIdeal);

    // (The entry's own setter asks for a GtkEntry, which the search entry is not.)
    g_object_set(search_.gobj(), "placeholder-text", "Search all libraries", nullptr);
    search_.set_hexpand(true);
    search_.set_margin(8);
    // Filled before the handler below is connected, so the initial text is not sent back to the
    // state.
    search_.set_text(state_.search.get());
    // Every keystroke goes to the state at once (not after the entry's pause).
    search_.signal_changed().connect([this] {
        if (syncing_) return;
        std::string text = search_.get_text();
        if (text != state_.search.get()) state_.search = text;
    });
    searchBar_.append(search_);
    column_.append(searchBar_);
    detail_.set_vexpand(true);
    column_.append(detail_);
    set_end_child(column_);
    set_resize_end_child(true);
    set_shrink_end_child(false);
    changed_ = state_.changed.connect([this] {
        // A keystroke also comes back through here; the texts are equal by then, and leaving the
        // entry alone keeps the caret where the user is typing.
        if (std::string(search_.get_text()) == state_.search.get()) return;
        syncing_ = true;
        search_.set_text(state_.search.get());
        syncing_ = false;
    });
    scheme_.check();
}

LibraryWindow::~LibraryWindow() { changed_.disconnect(); }

void LibraryWindow::setDark(bool dark) {
    const Palette& p = Palette::forScheme(dark);
    sidebar_.setPalette(p);
    searchBar_.setColor(p.surface);
    // The detail has a follower of its own as well; whichever comes second finds the palette
    // already in place and returns early.
    detail_.setDark(dark);
}

}  // namespace orlen
