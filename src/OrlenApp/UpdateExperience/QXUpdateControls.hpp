#pragma once
// A panel of the five update switches, each with its title beside it, and
// the running version ("v" + version + " (" + build + ")") under them. The
// switches show the store's values and follow its changes; turning the master
// calls masterToggled, any other switch anyToggled. Enabling follows the
// chain: download only while checking is on, install only while checking and
// downloading are, silent only while install may change and is on (their
// values still show while they are greyed). Main thread only.
#include <map>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include "Platform/Defaults.hpp"
#include "UpdateExperience/QXUpdateSwitches.hpp"

namespace qx {

class QXUpdateService;

class QXUpdateControls : public Gtk::Box {
public:
    QXUpdateControls(QXUpdateService& updater, std::string appName);
    ~QXUpdateControls() override;

    Gtk::Switch& master() { return *switches_.at(QXUpdateSwitch::master); }
    Gtk::Switch& check() { return *switches_.at(QXUpdateSwitch::check); }
    Gtk::Switch& download() { return *switches_.at(QXUpdateSwitch::download); }
    Gtk::Switch& install() { return *switches_.at(QXUpdateSwitch::install); }
    Gtk::Switch& silent() { return *switches_.at(QXUpdateSwitch::silent); }
    Gtk::Switch& switchFor(QXUpdateSwitch which) { return *switches_.at(which); }
    Gtk::Label& status() { return status_; }
    const std::string& appName() const { return appName_; }

    // Shows every switch's value and enabling, and the version.
    void refresh();
    // fullyAutomatic := the master switch; then refresh().
    void masterToggled();
    // The four keys from the four switches; then refresh().
    void anyToggled();
    void checkNow();

private:
    QXUpdateService& updater_;
    orlen::Defaults& store_;
    std::string appName_;
    Gtk::Grid grid_;
    std::map<QXUpdateSwitch, Gtk::Switch*> switches_;
    Gtk::Label status_;
    Gtk::Button checkNow_{"Check Now"};
    bool refreshing_ = false;
    orlen::Defaults::Token token_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
