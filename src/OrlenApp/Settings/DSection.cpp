/*
 * Builds one settings section in either of two shapes, chosen once from the context's density.
 * Dense sections put bare rows in a plain box above a separator; the others put a heading over a
 * list box whose colours follow the scheme. The constructor sets up the containers first and then
 * passes its rows through add(), so rows added later get the same treatment.
 */
#include "Settings/DSection.hpp"

#include <gtkmm/listboxrow.h>
#include <gtkmm/separator.h>

#include "Settings/SettingsKitStyle.hpp"

namespace orlen {

namespace {

// The group's fill and its hairline edge in the scheme's palette.
std::string groupSheet(bool dark) {
    // The rule can select everything because a provider added to one widget's style context styles
    // that widget alone, not the rows inside.
    const Palette& p = Palette::forScheme(dark);
    return "* { background-color: " + p.surface.cssHex() + "; border: 1px solid " + p.textPrimary.cssRGBA(0.12) +
           "; }";
}

}  // namespace

DSection::DSection(const SettingsContext& context, std::string title, const std::vector<Gtk::Widget*>& rows)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6),
      title_(std::move(title)),
      plain_(Gtk::Orientation::VERTICAL, denseSpacing),
      dense_(context.density == SettingsDensity::dense) {
    SettingsKitStyle::install(*this);
    if (dense_) {
        // The separator comes after the box, so rows that add() appends later still land above it.
        append(plain_);
        append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
        set_spacing(denseSpacing);
    } else {
        heading_.set_text(title_);
        heading_.set_xalign(0);
        heading_.add_css_class(SettingsKitStyle::sectionTitle);
        heading_.set_visible(!title_.empty());
        append(heading_);
        group_.set_selection_mode(Gtk::SelectionMode::NONE);
        // The list has a spoken name even when no title is drawn.
        gtk_accessible_update_property(GTK_ACCESSIBLE(group_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       title_.empty() ? "Settings" : title_.c_str(), -1);
        group_.set_show_separators(true);
        group_.add_css_class(SettingsKitStyle::group);
        // The rows are clipped to the group's rounded corners.
        group_.set_overflow(Gtk::Overflow::HIDDEN);
        SettingsKitStyle::followCss(group_, context.appearance, "orlen-settings-group", groupSheet);
        append(group_);
    }
    for (auto* row : rows)
        if (row) add(*row);
}

void DSection::add(Gtk::Widget& row) {
    if (dense_) {
        plain_.append(row);
        return;
    }
    auto* holder = Gtk::make_managed<Gtk::ListBoxRow>();
    // Only groups the row's look: assistive technology reads the row itself.
    g_object_set(holder->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    holder->set_activatable(false);
    holder->set_focusable(false);
    holder->set_child(row);
    // The grouped row comes and goes with what it holds.
    holder->set_visible(row.get_visible());
    // Without this, a hidden row would leave its holder's padding and separator behind.
    row.property_visible().signal_changed().connect([holder, &row] { holder->set_visible(row.get_visible()); });
    group_.append(*holder);
}

// The dense look never appends the heading, yet the label's own visible flag stays true, so the
// density has to be tested too.
bool DSection::titleShown() const { return !dense_ && heading_.get_visible(); }

}  // namespace orlen
