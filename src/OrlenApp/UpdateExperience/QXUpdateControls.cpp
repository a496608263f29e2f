/*
 * Shows the update switches as a two-column grid kept in step with the preference store, which is
 * the only source of truth. A user's toggle writes to the store and then calls refresh, which
 * reads the values back; a change made elsewhere reaches refresh through the store's observer and
 * the main queue. The refreshing_ flag separates the two directions, so that showing a value is
 * not taken for a user's toggle.
 */
#include "UpdateExperience/QXUpdateControls.hpp"

#include "Platform/MainQueue.hpp"
#include <gtkmm/separator.h>

#include "UpdaterService/QXUpdateService.hpp"

namespace qx {

QXUpdateControls::QXUpdateControls(QXUpdateService& updater, std::string appName)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12), updater_(updater), store_(updater.store()), appName_(std::move(appName)) {
    add_css_class("qx-update-controls");
    set_margin_start(20);
    set_margin_end(20);
    set_margin_top(16);
    set_margin_bottom(16);
    grid_.set_row_spacing(10);
    grid_.set_column_spacing(16);
    int row = 0;
    for (auto which : QXUpdateSwitches::all) {
        auto* label = Gtk::make_managed<Gtk::Label>(QXUpdateSwitches::title(which, appName_));
        label->set_halign(Gtk::Align::START);
        label->set_hexpand(true);
        label->set_wrap(true);
        label->set_xalign(0);
        if (which != QXUpdateSwitch::master) label->set_margin_start(12);
        auto* toggle = Gtk::make_managed<Gtk::Switch>();
        toggle->set_valign(Gtk::Align::CENTER);
        // The title is a separate label widget, so the switch needs its own accessible name for
        // screen readers. The -1 ends the property list.
        gtk_accessible_update_property(GTK_ACCESSIBLE(toggle->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       QXUpdateSwitches::title(which, appName_).c_str(), -1);
        // This signal also fires when refresh sets a value from code; without the flag, that would
        // write back to the store in the middle of a refresh.
        toggle->property_active().signal_changed().connect([this, which] {
            if (refreshing_) return;
            if (which == QXUpdateSwitch::master)
                masterToggled();
            else
                anyToggled();
        });
        grid_.attach(*label, 0, row);
        grid_.attach(*toggle, 1, row);
        switches_[which] = toggle;
        // With the master first, it takes row 0, the line row 1, and the next switch row 2.
        ++row;
        // A line under the master, as the menu has.
        if (which == QXUpdateSwitch::master) {
            auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
            grid_.attach(*line, 0, row, 2, 1);
            ++row;
        }
    }
    append(grid_);
    auto* foot = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    status_.set_halign(Gtk::Align::START);
    status_.set_hexpand(true);
    status_.add_css_class("dim-label");
    foot->append(status_);
    checkNow_.signal_clicked().connect([this] { checkNow(); });
    foot->append(checkNow_);
    append(*foot);
    // The refresh is posted, not run inside the store's notification. If the panel is gone by
    // then, life has expired and the posted call does nothing.
    token_ = store_.observe("", [life = std::weak_ptr<bool>(alive_), this](const std::string&, const auto&) {
        orlen::MainQueue::post([life, this] {
            if (!life.expired()) refresh();
        });
    });
    refresh();
}

QXUpdateControls::~QXUpdateControls() {
    *alive_ = false;
    token_.reset();
}

void QXUpdateControls::refresh() {
    refreshing_ = true;
    for (auto which : QXUpdateSwitches::all) {
        auto* toggle = switches_.at(which);
        const bool on = QXUpdateSwitches::value(store_, which);
        if (toggle->get_active() != on) toggle->set_active(on);
        toggle->set_sensitive(QXUpdateSwitches::enabled(store_, which));
    }
    refreshing_ = false;
    // Version 2.1 with build 340 reads "v2.1 (340)".
    const auto v = updater_.currentVersion();
    status_.set_text("v" + v.version + " (" + std::to_string(v.build) + ")");
}

void QXUpdateControls::masterToggled() {
    QXUpdateSwitches::set(store_, QXUpdateSwitch::master, master().get_active());
    refresh();
}

void QXUpdateControls::anyToggled() {
    // All four values are taken from the widgets, greyed ones included, so they must already
    // mirror the store. As the observer only posts its refresh, these writes do not redraw the
    // switches halfway through.
    QXUpdateSwitches::set(store_, QXUpdateSwitch::check, check().get_active());
    QXUpdateSwitches::set(store_, QXUpdateSwitch::download, download().get_active());
    QXUpdateSwitches::set(store_, QXUpdateSwitch::install, install().get_active());
    QXUpdateSwitches::set(store_, QXUpdateSwitch::silent, silent().get_active());
    refresh();
}

void QXUpdateControls::checkNow() { updater_.checkNow(true); }

}  // namespace qx
