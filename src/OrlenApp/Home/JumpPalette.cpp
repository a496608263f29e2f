/*
 * Builds the launcher's rows, runs them by id and opens a JumpView over the main window. rows()
 * makes a fresh list for each opening or lookup, and show() hands it to one view reused between
 * openings, which calls back for dismissal, the library search and the jump shortcut test. panel_
 * is set while the view is on screen; kept_ outlasts it and may be followed only while keptLife_
 * has not expired. close() undoes what show() set up, then hands the keyboard back from the main
 * queue.
 */
#include "Home/JumpPalette.hpp"

#include <set>

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/overlay.h>
#include <gtkmm/root.h>
#include <gtkmm/window.h>

#include "ChannelKeys/JumpRanking.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/JumpView.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

JumpPalette::JumpPalette(ChannelState& channels, ChannelPresence& presence, ShellState& shell,
                         ShortcutStore& shortcuts, Owners owners)
    : JumpPalette(channels, presence, shell, shortcuts, std::move(owners), Setup{}) {}

JumpPalette::JumpPalette(ChannelState& channels, ChannelPresence& presence, ShellState& shell,
                         ShortcutStore& shortcuts, Owners owners, Setup setup)
    : channels_(channels),
      presence_(presence),
      shell_(shell),
      shortcuts_(shortcuts),
      owners_(std::move(owners)),
      setup_(std::move(setup)) {}

JumpPalette::~JumpPalette() {
    *life_ = false;
    close();
    dropKept();
}

// The pointer is followed only if the view still lives, since the window may have taken it along.
// The members are emptied before remove_overlay(), which can destroy the view at once.
void JumpPalette::dropKept() {
    JumpView* view = keptLife_.expired() ? nullptr : kept_;
    kept_ = nullptr;
    keptLife_.reset();
    if (!view) return;
    if (auto* overlay = dynamic_cast<Gtk::Overlay*>(view->get_parent())) overlay->remove_overlay(*view);
}

JumpView* JumpPalette::viewIn(Gtk::Overlay& layer, std::vector<Row> rows, const std::string& query) {
    // The order of the tests matters: get_parent() may be asked only once the view is known to
    // live. A view sitting in a different layer fails the last test and is replaced.
    if (kept_ && !keptLife_.expired() && kept_->get_parent() == &layer) {
        kept_->reset(std::move(rows), query);
        return kept_;
    }
    dropKept();
    JumpView::Actions actions;
    actions.searchLibrary = [this](const std::string& text) { searchLibrary(text); };
    actions.dismiss = [this] { close(); };
    actions.used = owners_.searchUsed;
    // Asked at each key press against the store's current combos, so a shortcut changed since the
    // view was made works in the kept view too. A key that forms no combo is never the chord.
    actions.isJumpChord = [this](unsigned keyval, unsigned modifiers) {
        auto chord = KeyCombo::fromEvent(keyval, modifiers);
        if (!chord) return false;
        for (const auto& c : shortcuts_.combos(ShortcutAction::jump))
            if (c == *chord) return true;
        return false;
    };
    auto* view = Gtk::make_managed<JumpView>(std::move(rows), std::move(actions), query);
    view->set_halign(Gtk::Align::CENTER);
    view->set_valign(Gtk::Align::CENTER);
    layer.add_overlay(*view);
    kept_ = view;
    keptLife_ = view->life();
    return view;
}

std::vector<JumpPalette::Row> JumpPalette::rows() const {
    std::vector<Row> list;
    ChannelState* channels = &channels_;
    ChannelPresence* presence = &presence_;
    list.push_back({"home", "Home", "All channels", "house", [channels, presence] {
                        channels->showingChannels = true;
                        channels->home();
                        presence->refresh();
                    }});
    list.push_back({"library", "Library", "Your family's films and shows", "books.vertical",
                    [channels] { channels->showingChannels = false; }});
    std::set<std::string> onHome;
    for (const auto& c : presence_.visible()) {
        onHome.insert(c.id);
        list.push_back({"ch-" + c.id, c.name, "Channel", "play.tv", [channels, c] { channels->open(c); }});
    }
    // The rest of the catalogue and the user's sites: they open without
    // joining the home screen.
    for (const auto& c : presence_.channels())
        if (!onHome.contains(c.id))
            list.push_back({"ch-" + c.id, c.name, "Channel, not in your sidebar", "play.tv",
                            [channels, c] { channels->open(c); }});
    if (owners_.televisionActive) {
        // The state is read once, so title and action agree: a row built while television mode is
        // on reads "Bring Orlen Back from the Big Screen" and calls exit, even if the mode has
        // changed by the time it runs.
        const bool on = owners_.televisionActive();
        auto enter = owners_.enterTelevision, exit = owners_.exitTelevision;
        list.push_back({"tv", on ? "Bring Orlen Back from the Big Screen" : "Move Orlen to the Big Screen",
                        shortcuts_.primary(ShortcutAction::bigScreen).display(), "tv", [on, enter, exit] {
                            if (on && exit) exit();
                            if (!on && enter) enter();
                        }});
    }
    // Send-to (AirPlay) has no counterpart here, as in the menus.
    auto fullScreen = owners_.toggleFullScreen;
    list.push_back({"fullscreen", "Full Screen On or Off", shortcuts_.primary(ShortcutAction::toggleFullScreen).display(),
                    "arrow.up.left.and.arrow.down.right", [fullScreen] {
                        if (fullScreen) fullScreen();
                    }});
    auto reload = owners_.reloadChannel;
    list.push_back({"reload", "Reload the Channel", shortcuts_.primary(ShortcutAction::reloadChannel).display(),
                    "arrow.clockwise", [reload] {
                        if (reload) reload();
                    }});

    // The first row with an id wins. If presence_.channels() lists a hidden channel "a" twice,
    // "ch-a" is added twice above, as onHome holds the visible channels alone; insert() reports
    // false for the second and it is dropped.
    std::set<std::string> seen;
    std::vector<Row> unique;
    for (auto& row : list)
        if (seen.insert(row.id).second) unique.push_back(std::move(row));
    return unique;
}

std::vector<std::string> JumpPalette::rowIDs() const {
    std::vector<std::string> ids;
    for (const auto& row : rows()) ids.push_back(row.id);
    return ids;
}

bool JumpPalette::run(const std::string& rowID) {
    auto list = rows();
    for (auto& row : list)
        if (row.id == rowID) {
            if (panel_) close();
            if (row.run) row.run();
            return true;
        }
    return false;
}

std::vector<JumpPalette::Row> JumpPalette::filter(const std::vector<Row>& rows, const std::string& query) {
    std::vector<JumpRanking::Row> pairs;
    pairs.reserve(rows.size());
    for (const auto& row : rows) pairs.push_back({row.title, row.detail});
    std::vector<Row> out;
    for (int i : JumpRanking::rank(pairs, query)) out.push_back(rows[static_cast<size_t>(i)]);
    return out;
}

std::string JumpPalette::probeReport(unsigned long windowNumber, const std::vector<Row>& rows,
                                     const std::string& query) {
    // Up to three titles joined by bars: matches A, B, C and D give "top=A | B | C", and no match
    // gives "top=". The rows count is of the whole list, not of the matches.
    std::string top;
    auto matches = filter(rows, query);
    for (size_t i = 0; i < matches.size() && i < 3; ++i) top += (i ? " | " : "") + matches[i].title;
    return "windowNumber=" + std::to_string(windowNumber) + "\nrows=" + std::to_string(rows.size()) + "\ntop=" + top +
           "\nstate=done\n";
}

void JumpPalette::searchLibrary(const std::string& text) {
    channels_.showingChannels = false;
    shell_.search = text;
}

void JumpPalette::toggle() {
    if (panel_)
        close();
    else
        show(rows());
}

void JumpPalette::probe(std::string query) { probeQuery_ = std::move(query); }

// The rise comes from a bottom margin of 24 % of the layer's height, since centring halves it: a
// layer 1000 high gives a margin of 240 and lifts the view by 120.
void JumpPalette::show(std::vector<Row> rows) {
    if (panel_) return;
    Gtk::Overlay* layer = owners_.layer ? owners_.layer() : nullptr;
    if (!layer) return;

    const bool probing = probeQuery_.has_value();
    const std::string query = probeQuery_.value_or("");

    // The rows are copied here, not moved, because the probe's report below reads them again. The
    // blank query of an ordinary opening also clears what was typed last time.
    JumpView* view = viewIn(*layer, rows, query);
    // Centred, then raised by 12 % of the window's height.
    view->set_margin_bottom(static_cast<int>(0.24 * layer->get_height() + 0.5));
    view->set_visible(true);
    panel_ = view;
    layer_ = layer;
    // If the view is destroyed while open, this forgets it, so that a later close() does not reach
    // into it.
    watch_.push_back(view->signal_destroy().connect(sigc::track_object([this, view] {
        if (panel_ == view) {
            panel_ = nullptr;
            layer_ = nullptr;
            for (auto& c : watch_) c.disconnect();
            watch_.clear();
            focus_.reset();
        }
    }, *this)));

    if (probing) {
        // The probe's palette takes no focus and stays until the instance ends.
        const unsigned long number = owners_.windowNumber ? owners_.windowNumber() : 0;
        const auto path = setup_.reportFolder / reportName;
        // The report is put together now, from the rows at opening; the timer's callback holds
        // copies and does not touch the palette.
        probeTimer_ = MainQueue::after(setup_.probeDelay, [path, tag = setup_.probeTag,
                                                           report = probeReport(number, rows, query)] {
            if (auto failure = AtomicFile::write(path, report, 0600))
                Log::line(tag + ": could not write " + path.string() + ": " + *failure);
        });
        return;
    }

    // Losing the keyboard closes the palette: the focus moving elsewhere in
    // the window, or the window turning inactive.
    focus_ = Gtk::EventControllerFocus::create();
    watch_.push_back(focus_->signal_leave().connect([this, view] {
        // The check is put off until the focus has settled. By then the palette may be destroyed,
        // hence the weak pointer, or closed, hence the comparison with panel_.
        MainQueue::post([this, view, life = std::weak_ptr<bool>(life_)] {
            if (life.expired() || panel_ != view) return;
            if (!view->holdsFocus()) close();
        });
    }));
    view->add_controller(focus_);
    if (auto* window = dynamic_cast<Gtk::Window*>(layer->get_root())) {
        watch_.push_back(window->property_is_active().signal_changed().connect(sigc::track_object([this, window] {
            if (!window->is_active()) close();
        }, *this)));
    }
    // Where the keys go back to when the palette closes (held weakly).
    if (auto* window = dynamic_cast<Gtk::Window*>(layer->get_root()); window && window->get_focus()) {
        // Recorded before the field takes the focus, or it would name the field itself. The
        // deleter clears the weak reference before freeing it, as GLib keeps track of its address.
        prior_ = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* w) {
            g_weak_ref_clear(w);
            delete w;
        });
        g_weak_ref_init(prior_.get(), window->get_focus()->gobj());
    }
    view->field().grab_focus();
}

void JumpPalette::close() {
    JumpView* view = panel_;
    if (!view) return;
    // The watches go before the view is hidden: hiding it moves the focus, and the leave watch
    // would ask for another close.
    for (auto& c : watch_) c.disconnect();
    watch_.clear();
    if (focus_) view->remove_controller(focus_);
    focus_.reset();
    probeTimer_ = ScopedTimer{};
    panel_ = nullptr;
    layer_ = nullptr;
    // Gone at once for the user, kept (hidden) for the next opening. The keys
    // go back once the event or signal that closed it (often the palette's
    // own) has finished with it.
    view->set_visible(false);
    auto prior = std::move(prior_);
    prior_.reset();
    // Two lifetimes are watched apart: `life` for the view, `palette` for this object. panel_ is
    // read only while the palette lives; if it is gone but the view is not, the keyboard can still
    // be given back.
    MainQueue::post([this, view, life = view->life(), palette = std::weak_ptr<bool>(life_), prior] {
        if (life.expired()) return;
        // Opened again meanwhile: the keys stay with it.
        if (!palette.expired() && panel_ == view) return;
        // The keys go back where they were, unless the user put them elsewhere.
        GtkWidget* now = nullptr;
        if (auto* root = view->get_root()) now = gtk_root_get_focus(root->gobj());
        if (prior && (!now || now == GTK_WIDGET(view->gobj()) || gtk_widget_is_ancestor(now, GTK_WIDGET(view->gobj())))) {
            // g_weak_ref_get() gives null once the widget is gone, otherwise a reference of our
            // own, which the unref below returns.
            if (auto* back = static_cast<GtkWidget*>(g_weak_ref_get(prior.get()))) {
                if (gtk_widget_get_mapped(back) && gtk_widget_get_root(back) == GTK_ROOT(view->get_root()->gobj()))
                    gtk_widget_grab_focus(back);
                g_object_unref(back);
            }
        }
    });
}

}  // namespace orlen
