/*
 * Turns the shell's state into a flat list of row descriptions, builds one list row for each, and
 * keeps the list's selection in step with the state's selected peer. A change in the state leads
 * to refresh, which works out the descriptions again, rebuilds the widgets only when they differ,
 * and then puts the selection right. In the other direction, a click on a row writes the peer back
 * to the state. The `selecting_` flag separates the two directions: while it is set, selection
 * signals come from this code and are ignored.
 */
#include "Library/FamilySidebar.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include "MediaShell/Pluralize.hpp"
#include "MediaShell/TextStyle.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"

namespace orlen {

namespace {

void installSidebarStyle() {
    // The heading rule names one more class than the plain row rule, so its padding wins on
    // heading rows.
    qx::QXDisplayStyle::install(gdk_display_get_default(), "orlen-family",
                                "list.orlen-family { background: none; }\n"
                                "list.orlen-family > row { padding: 5px 12px; }\n"
                                "list.orlen-family > row.orlen-family-header { padding: 12px 12px 2px 12px; }\n");
}

Gtk::Label* sidebarLabel(const std::string& text, TextStyle style, const RGB& color) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->set_xalign(0);
    l->set_ellipsize(Pango::EllipsizeMode::END);
    TextStyles::apply(*l, style, color);
    return l;
}

}  // namespace

// Computes the rows from the state without touching a widget. With two family peers, no cloud
// peers and an attention count of 0 it gives five rows: two headings, "All libraries" at index 1,
// and the peers at 3 and 4.
std::vector<FamilySidebar::Row> FamilySidebar::rowsOf(ShellState& state) {
    using K = Row::Kind;
    std::vector<Row> rows;
    // The row's text is the peer's name unchanged, because the selection code uses it as the key
    // for `selectedPeer`.
    auto peer = [&state](K kind, const LibraryViewModel::PeerStatus& s) {
        return Row{kind, s.name, s.reachable ? Pluralize::items(state.counts(s.name)) : "offline", s.reachable};
    };
    rows.push_back({K::header, "Everyone", "", true});
    rows.push_back({K::everyone, "All libraries", "", true});
    rows.push_back({K::header, "Family", "", true});
    for (const auto& s : state.model.familyPeers()) rows.push_back(peer(K::family, s));
    auto cloud = state.model.cloudPeers();
    if (!cloud.empty()) {
        rows.push_back({K::header, "Cloud", "", true});
        for (const auto& s : cloud) rows.push_back(peer(K::cloud, s));
    }
    if (state.attentionCount.get() >= 1) {
        rows.push_back({K::header, "Needs your eye", "", true});
        rows.push_back({K::attention, Pluralize::items(state.attentionCount.get()), "", true});
    }
    return rows;
}

// Glib::ObjectBase is a virtual base, so the most derived class has to initialise it; naming it
// here is what gives the widget its own GType.
FamilySidebar::FamilySidebar(ShellState& state, const Palette& palette)
    : Glib::ObjectBase("OrlenFamilySidebar"), PaintedBox(Gtk::Orientation::VERTICAL), state_(state), palette_(palette) {
    installSidebarStyle();
    list_.add_css_class("orlen-family");
    list_.add_css_class("navigation-sidebar");
    list_.set_selection_mode(Gtk::SelectionMode::SINGLE);
    list_.signal_row_selected().connect([this](Gtk::ListBoxRow* row) {
        // The list also emits this signal with a null row when its selection is cleared; that must
        // not be read as a choice of "All libraries".
        if (selecting_ || !row) return;
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            if (widgets_[i] != row) continue;
            std::optional<std::string> value;
            // For the "All libraries" row the value stays empty, which is how the state says that
            // no single peer is selected.
            if (rows_[i].kind == Row::Kind::family || rows_[i].kind == Row::Kind::cloud) value = rows_[i].text;
            if (state_.selectedPeer.get() != value) state_.selectedPeer = value;
        }
    });
    scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroll_.set_vexpand(true);
    scroll_.set_child(list_);
    scroll_.add_css_class("orlen-pane-scroll");
    append(scroll_);
    changed_ = state_.changed.connect([this] { refresh(); });
    refresh();
}

// The connected lambda holds `this`, and a sigc::connection does not disconnect when it is
// destroyed, so it has to be done by hand.
FamilySidebar::~FamilySidebar() { changed_.disconnect(); }

void FamilySidebar::setPalette(const Palette& palette) {
    if (palette == palette_) return;
    palette_ = palette;
    // The row descriptions carry no colours, so after a palette change they would compare equal
    // and the old widgets would stay; clearing the flag forces the rebuild.
    built_ = false;
    refresh();
}

void FamilySidebar::refresh() {
    setColor(palette_.surface);
    auto rows = rowsOf(state_);
    // Captions are part of the comparison, so a changed item count or a peer going offline
    // rebuilds the list, while a change that touches no row keeps the widgets.
    if (!built_ || rows != rows_) {
        rows_ = std::move(rows);
        rebuild();
    }
    // Needed even when the rows are the same, since the selected peer can change alone, and a
    // rebuilt list starts with nothing selected.
    select();
}

void FamilySidebar::rebuild() {
    built_ = true;
    // At this point `rows_` is new and `widgets_` still old, so their indexes do not match; a
    // selection signal handled now could pick the wrong peer.
    selecting_ = true;
    while (auto* child = list_.get_first_child()) list_.remove(*child);
    // The list owned the managed rows, so these pointers are stale once the rows have been
    // removed.
    widgets_.clear();
    const Palette& p = palette_;
    for (const auto& r : rows_) {
        auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
        switch (r.kind) {
        case Row::Kind::header: {
            row->set_selectable(false);
            row->set_activatable(false);
            row->add_css_class("orlen-family-header");
            row->set_child(*sidebarLabel(r.text, TextStyle::caption, p.textSecondary));
            break;
        }
        case Row::Kind::everyone: {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            box->append(*Gtk::make_managed<SymbolView>("square.stack.3d.up", 14, p.textPrimary));
            box->append(*sidebarLabel(r.text, TextStyle::body, p.textPrimary));
            row->set_child(*box);
            break;
        }
        case Row::Kind::family:
        case Row::Kind::cloud: {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            const RGB& mark = r.reachable ? p.online : p.offline;
            if (r.kind == Row::Kind::family) {
                auto* dot = Gtk::make_managed<Dot>(7);
                dot->setColor(mark);
                box->append(*dot);
            } else {
                box->append(*Gtk::make_managed<SymbolView>("cloud.fill", 10, mark));
            }
            auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
            lines->append(*sidebarLabel(r.text, TextStyle::body, p.textPrimary));
            lines->append(*sidebarLabel(r.caption, TextStyle::caption, p.textSecondary));
            box->append(*lines);
            row->set_child(*box);
            // Dimmed by opacity and not made insensitive, since an insensitive row could not be
            // selected.
            row->set_opacity(r.reachable ? 1.0 : offlineOpacity);
            break;
        }
        case Row::Kind::attention: {
            // The button inside takes the click, so the row itself stays out of selection and
            // `selectedPeer` is left alone.
            row->set_selectable(false);
            row->set_activatable(false);
            auto* button = Gtk::make_managed<Gtk::Button>();
            makePlain(*button);
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            box->append(*Gtk::make_managed<SymbolView>("text.badge.questionmark", 13, p.accentText));
            box->append(*sidebarLabel(r.text, TextStyle::callout, p.accentText));
            auto* spacer = Gtk::make_managed<Gtk::Box>();
            spacer->set_hexpand(true);
            box->append(*spacer);
            box->append(*Gtk::make_managed<SymbolView>("chevron.right", 9, p.accentText));
            button->set_child(*box);
            button->set_tooltip_text("Films and music we could not name or illustrate, and what to do about each");
            button->signal_clicked().connect([this] { state_.actions.openAttention(); });
            row->set_child(*button);
            break;
        }
        }
        list_.append(*row);
        // Headings are added too, so that `widgets_[i]` belongs to `rows_[i]`; the selection code
        // relies on these equal indexes.
        widgets_.push_back(row);
    }
    selecting_ = false;
}

void FamilySidebar::select() {
    const auto& peer = state_.selectedPeer.get();
    Gtk::ListBoxRow* want = nullptr;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& r = rows_[i];
        // The kind is checked as well as the text, because a peer could be named "Family" or
        // "Cloud" and would otherwise match the heading.
        if ((!peer && r.kind == Row::Kind::everyone) ||
            (peer && (r.kind == Row::Kind::family || r.kind == Row::Kind::cloud) && r.text == *peer)) {
            want = widgets_[i];
            break;
        }
    }
    // When the user's own click led here, the row is already selected and nothing is left to do.
    if (list_.get_selected_row() == want) return;
    selecting_ = true;
    if (want)
        list_.select_row(*want);
    else
        list_.unselect_all();
    // If the selected peer has no row, the list shows no selection, but the state keeps its peer,
    // so the row is selected again should it come back.
    selecting_ = false;
}

Gtk::ListBoxRow* FamilySidebar::rowWidget(std::size_t i) const { return i < widgets_.size() ? widgets_[i] : nullptr; }

std::optional<std::size_t> FamilySidebar::selectedIndex() const {
    auto* row = list_.get_selected_row();
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        if (widgets_[i] == row) return i;
    return std::nullopt;
}

}  // namespace orlen
