/*
 * Shows what the mesh is doing in one line of text with a small mark, and above it, when needed, a
 * row asking about the local network. The mesh coordinator holds all the state: the buttons write
 * to it or call it, and its change signal makes the bar read everything again. The wording comes
 * from functions that depend only on their arguments, so the texts can be checked without a
 * window. The bar adds and removes the question row itself, so the row never has to take itself
 * away.
 */
#include "MainWindow/MeshStatusBar.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include "MainWindow/MainWindowStyle.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

namespace {

void styleWith(Gtk::Widget& widget, const std::string& css) { MainWindowStyle::styleWidget(widget, css); }

// Uses the alpha() function of GTK's CSS, which lets the palette's hex form be kept and only the
// strength be varied.
std::string cssAlpha(const RGB& colour, double alpha) {
    return "alpha(" + colour.cssHex() + ", " + std::to_string(alpha) + ")";
}

// A filled circle of 6 x 6 in `colour`.
Gtk::Widget* dot(const RGB& colour) {
    auto* d = Gtk::make_managed<Gtk::Box>();
    d->set_size_request(6, 6);
    d->set_valign(Gtk::Align::CENTER);
    // The radius of 3px is half the side of 6px, which turns the square box into a circle.
    styleWith(*d, "box { min-width: 6px; min-height: 6px; border-radius: 3px; background-color: " +
                      colour.cssHex() + "; }");
    return d;
}

}  // namespace

MeshStatusText::Status MeshStatusText::status(const MeshCoordinator::Status& status) {
    using S = MeshCoordinator::Status;
    // The visitor picks its branch by type at compile time. The last branch takes whatever is left
    // over, so a new kind of status needs its own branch above it unless it carries a message and
    // means that sharing has not begun.
    return std::visit(
        [](const auto& s) -> Status {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, S::Idle>) {
                return {Mark::none, "Starting up\u2026"};
            } else if constexpr (std::is_same_v<T, S::Indexing>) {
                return {Mark::spinner, "Reading " + s.folder + "\u2026"};
            } else if constexpr (std::is_same_v<T, S::Enriching>) {
                // With 3 done out of 40 this reads "Looking up titles and artwork, 3 of 40" and an
                // ellipsis. The mark stays the same while the count goes up, which update() makes
                // use of.
                return {Mark::spinner, "Looking up titles and artwork, " + std::to_string(s.done) + " of " +
                                           std::to_string(s.total) + "\u2026"};
            } else if constexpr (std::is_same_v<T, S::Serving>) {
                return {Mark::onlineDot, "Sharing " + std::to_string(s.items) + " of your own " +
                                             (s.items == 1 ? "film" : "films")};
            } else {
                return {Mark::offlineDot, "Not sharing yet: " + s.message};
            }
        },
        status.value);
}

std::string MeshStatusText::family(bool localNetworkAsked, const std::optional<double>& lastSweep) {
    // The question about the network comes first: a sweep time is looked at only once it has been
    // asked.
    if (!localNetworkAsked) return "family not looked for yet";
    if (!lastSweep) return "looking for family\u2026";
    return "family checked just now";
}

LocalNetworkRow::LocalNetworkRow(MeshCoordinator& mesh, const Palette& palette)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12), mesh_(mesh) {
    add_css_class("orlen-local-network-row");
    styleWith(*this, "box { padding: 10px 16px; background-color: " + palette.background.cssHex() +
                         "; border-top: 1px solid " + cssAlpha(palette.textSecondary, 0.2) + "; }");

    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name("network-wireless-symbolic");
    symbol->set_pixel_size(18);
    symbol->set_valign(Gtk::Align::CENTER);
    styleWith(*symbol, "image { color: " + palette.accentText.cssHex() + "; }");
    append(*symbol);

    auto* words = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    // The text takes the spare width, which pushes both buttons to the far end of the row.
    words->set_hexpand(true);
    words->set_valign(Gtk::Align::CENTER);
    auto* heading = Gtk::make_managed<Gtk::Label>(title);
    heading->set_halign(Gtk::Align::START);
    heading->set_xalign(0);
    styleWith(*heading, "label { font-size: 13px; font-weight: 600; color: " + palette.textPrimary.cssHex() + "; }");
    auto* text = Gtk::make_managed<Gtk::Label>(explanation);
    text->set_halign(Gtk::Align::START);
    text->set_xalign(0);
    text->set_wrap(true);
    text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text->set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
    text->set_max_width_chars(90);
    styleWith(*text, "label { font-size: 11.5px; color: " + palette.textSecondary.cssHex() + "; }");
    words->append(*heading);
    words->append(*text);
    append(*words);

    // An empty box widens the space before the buttons: 12 of row spacing, 8 for the box and 12
    // again make 32 pixels, against 12 between the buttons themselves.
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_size_request(8, -1);
    append(*gap);

    notNow_ = Gtk::make_managed<Gtk::Button>("Not now");
    notNow_->set_valign(Gtk::Align::CENTER);
    notNow_->set_tooltip_text(notNowTip);
    // Only sets the flag; the bar's update() removes the row when it finds it set.
    notNow_->signal_clicked().connect([this] { mesh_.localNetworkLater = true; });
    append(*notNow_);

    continue_ = Gtk::make_managed<Gtk::Button>("Continue");
    continue_->set_valign(Gtk::Align::CENTER);
    continue_->add_css_class("suggested-action");
    styleWith(*continue_, "button { background: " + palette.accent.cssHex() + "; color: " +
                              palette.onAccent.cssHex() + "; }");
    continue_->signal_clicked().connect([this] { mesh_.allowLocalNetwork(); });
    append(*continue_);

    // Return runs "Continue" while the row is in a window.
    signal_map().connect([this] { onRoot(); });
    signal_unmap().connect([this] {
        auto* window = dynamic_cast<Gtk::Window*>(get_root());
        // The default is taken back only if it is still this button, so a default that something
        // else has set since is kept.
        if (window && window->get_default_widget() == continue_) window->unset_default_widget();
    });
}

void LocalNetworkRow::onRoot() {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    // The root may be missing or something other than a window, and then there is no default
    // button to set.
    if (!window) return;
    window->set_default_widget(*continue_);
    // With the keyboard nowhere else (or on the row), Return is "Continue".
    MainQueue::post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock()) return;
        auto* w = dynamic_cast<Gtk::Window*>(get_root());
        if (!w) return;
        auto* focus = w->get_focus();
        // Focus that sits elsewhere, in a search field for example, is left where it is, so the
        // row's arrival does not interrupt typing.
        if (!focus || focus == this || focus->is_ancestor(*this)) continue_->grab_focus();
    });
}

// The palette is chosen once from the scheme and written into each widget's own rules, so an
// existing bar does not change its colours.
MeshStatusBar::MeshStatusBar(MeshCoordinator& mesh, bool dark)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), mesh_(mesh), palette_(Palette::forScheme(dark)) {
    add_css_class("orlen-mesh-status");
    set_hexpand(true);

    line_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    styleWith(*line_, "box { padding: 7px 16px; background-color: " + palette_.surface.cssHex() + "; }");
    markSlot_ = Gtk::make_managed<Gtk::Box>();
    markSlot_->set_valign(Gtk::Align::CENTER);
    line_->append(*markSlot_);

    // The three strengths rank the captions: full for the status and the family text, 0.75 for the
    // credit and 0.5 for the separator.
    auto caption = [this](Gtk::Label& label, double alpha) {
        label.set_valign(Gtk::Align::CENTER);
        styleWith(label, "label { font-size: 11px; color: " + cssAlpha(palette_.textSecondary, alpha) + "; }");
    };
    status_ = Gtk::make_managed<Gtk::Label>();
    caption(*status_, 1);
    line_->append(*status_);

    // Takes the spare width, so the status stays at the left while the credit and the family text
    // sit at the right.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    line_->append(*spacer);

    credit_ = Gtk::make_managed<Gtk::Label>(TMDB::attribution);
    // In a narrow window the credit is the label that gives way, cut at its end; the tooltip still
    // carries it whole.
    credit_->set_ellipsize(Pango::EllipsizeMode::END);
    credit_->set_single_line_mode(true);
    credit_->set_tooltip_text(TMDB::attribution);
    caption(*credit_, 0.75);
    line_->append(*credit_);

    auto* separator = Gtk::make_managed<Gtk::Label>("\u00b7");
    caption(*separator, 0.5);
    line_->append(*separator);

    family_ = Gtk::make_managed<Gtk::Label>();
    caption(*family_, 1);
    line_->append(*family_);

    append(*line_);
    changed_ = mesh_.changed.connect([this] { update(); });
    // Fills the labels and the mark from the present state, since the signal only reports later
    // changes.
    update();
}

// The coordinator is borrowed and may outlive the bar, so its signal is cut here.
MeshStatusBar::~MeshStatusBar() { changed_.disconnect(); }

void MeshStatusBar::update() {
    // The question shows only while it has been neither asked nor put off; either flag is enough
    // to take the row away.
    bool ask = !mesh_.localNetworkAsked.get() && !mesh_.localNetworkLater.get();
    // Comparing the wish with the row that exists makes repeated updates harmless: the row is
    // built once and keeps its focus while other parts of the state change.
    if (ask && !row_) {
        row_ = Gtk::make_managed<LocalNetworkRow>(mesh_, palette_);
        prepend(*row_);
    } else if (!ask && row_) {
        remove(*row_);
        // The row is a managed widget and goes when it is removed, so the pointer is cleared and a
        // later question builds a new one.
        row_ = nullptr;
    }

    auto status = MeshStatusText::status(mesh_.status.get());
    // The mark is rebuilt only when its kind changes. A spinner made anew at each step of a count
    // would start its turn over every time.
    if (markKind_ != status.mark) {
        if (mark_) markSlot_->remove(*mark_);
        mark_ = nullptr;
        switch (status.mark) {
            case MeshStatusText::Mark::none: break;
            case MeshStatusText::Mark::spinner: {
                auto* spinner = Gtk::make_managed<Gtk::Spinner>();
                // The status text beside it says what is going on.
                g_object_set(spinner->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
                spinner->set_size_request(12, 12);
                spinner->start();
                mark_ = spinner;
                break;
            }
            case MeshStatusText::Mark::onlineDot: mark_ = dot(palette_.online); break;
            case MeshStatusText::Mark::offlineDot: mark_ = dot(palette_.offline); break;
        }
        if (mark_) markSlot_->append(*mark_);
        // A hidden slot takes no spacing in the box, so without a mark the text starts at the
        // line's padding and not 8 pixels further in.
        markSlot_->set_visible(mark_ != nullptr);
        markKind_ = status.mark;
    }
    // The texts are set at every update, outside the check on the mark, because a count or a
    // folder can change while the mark stays the same.
    status_->set_text(status.text);
    family_->set_text(MeshStatusText::family(mesh_.localNetworkAsked.get(), mesh_.lastSweep.get()));
}

}  // namespace orlen
