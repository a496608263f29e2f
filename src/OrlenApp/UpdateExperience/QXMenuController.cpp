/*
 * Keeps the update menus in step with the preference store and opens the Help targets. Activating
 * a switch writes the store, and menuNeedsUpdate() then copies the store back into the action
 * states; store observers and the file watch lead to the same copy. Callbacks that may arrive on
 * other threads or late are posted to the main loop, holding a weak reference to alive_ that they
 * check before touching the controller. Status lines take a similar path to retitleStatus().
 */
#include "UpdateExperience/QXMenuController.hpp"

#include <glib.h>

#include "Platform/FolderMonitor.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "UpdateExperience/HelpAddresses.hpp"
#include "UpdateExperience/QXStandard.hpp"
#include "UpdaterService/QXUpdateService.hpp"

namespace qx {

namespace {
Glib::RefPtr<Gio::SimpleAction> plain(const char* name, std::function<void()> run) {
    auto action = Gio::SimpleAction::create(name);
    action->signal_activate().connect([run = std::move(run)](const Glib::VariantBase&) { run(); });
    return action;
}
}  // namespace

QXMenuController::QXMenuController(Parts parts)
    : updater_(parts.updater),
      store_(parts.updater.store()),
      openURI_(std::move(parts.openURI)),
      helpTargets_(std::move(parts.helpTargets)) {
    g_weak_ref_init(&statusMenu_, nullptr);
    updater_.wrapOnStatus([life = std::weak_ptr<bool>(alive_), this](std::function<void(const std::string&)> before) {
        // The wrapper can outlive the controller, so the earlier hook runs regardless, and only
        // the posted part, which touches members, depends on life.
        return [life, this, before = std::move(before)](const std::string& line) {
            before(line);
            orlen::MainQueue::post([life, this, line] {
                if (!life.expired()) retitleStatus(line);
            });
        };
    });
    // The store's observers run on the writing thread; the states are set on the main loop.
    storeToken_ = store_.observe("", [life = std::weak_ptr<bool>(alive_), this](const std::string&, const auto&) {
        orlen::MainQueue::post([life, this] {
            if (!life.expired()) menuNeedsUpdate();
        });
    });
    watchStoreFile();
}

QXMenuController::~QXMenuController() {
    *alive_ = false;
    // Both sources of change are stopped before the actions they would update are taken away.
    fileWatch_.reset();
    storeToken_.reset();
    if (actions_) {
        for (auto& [which, action] : switches_) actions_->remove_action(action->get_name());
        if (checkNow_) actions_->remove_action(checkNow_->get_name());
    }
    g_weak_ref_clear(&statusMenu_);
}

void QXMenuController::watchStoreFile() {
    const auto file = store_.file();
    if (store_.mode() != orlen::Defaults::Mode::File) return;
    // The folder the store's first write would make, made now so it can be watched.
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Whether the folder exists decides here, not the error from creating it. Without a folder
    // there is nothing to watch, and the controller works on without following other processes.
    if (!std::filesystem::is_directory(file.parent_path(), ec)) return;
    const std::string name = file.filename().string();
    fileWatch_ = std::make_unique<orlen::FolderMonitor>(
        file.parent_path(), "qx.update.prefs", [life = std::weak_ptr<bool>(alive_), this, name](const std::string& changed) {
            // The monitor covers the whole folder, so changes to neighbouring files are dropped by
            // name.
            if (changed != name) return;
            orlen::MainQueue::post([life, this] {
                if (!life.expired()) store_.takeFileChanges();
            });
        });
    if (!fileWatch_->watching()) {
        orlen::Log::line("[QXUpdate] the update switches do not follow other processes' writes of " + file.string());
        fileWatch_.reset();
    }
}

bool QXMenuController::hasFeed() const { return !updater_.feedBase().empty(); }

void QXMenuController::installActions(const Glib::RefPtr<Gio::ActionMap>& actions) {
    actions_ = actions;
    const bool fed = hasFeed();
    for (auto which : QXUpdateSwitches::all) {
        auto action = Gio::SimpleAction::create_bool(QXUpdateSwitches::actionName(which),
                                                     QXUpdateSwitches::value(store_, which));
        action->set_enabled(fed);
        // GIO flips a boolean action by itself only when no activate handler is connected, so with
        // this one an activation goes through toggle() alone. track_object ends the connection
        // with the controller, even if someone still holds the action.
        action->signal_activate().connect(
            sigc::track_object([this, which](const Glib::VariantBase&) { toggle(which); }, *this));
        // A state asked for is written as asked; the store then decides what shows.
        action->signal_change_state().connect(sigc::track_object([this, which](const Glib::VariantBase& wanted) {
            // With a change-state handler connected, GIO leaves the state alone, so the visible
            // state changes only in menuNeedsUpdate().
            QXUpdateSwitches::set(store_, which, Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(wanted).get());
            menuNeedsUpdate();
        }, *this));
        actions_->add_action(action);
        switches_[which] = action;
    }
    checkNow_ = plain(QXStandard::checkNowAction, [this] { checkNow(); });
    actions_->add_action(checkNow_);
}

Glib::RefPtr<Gio::SimpleAction> QXMenuController::action(QXUpdateSwitch which) const {
    auto it = switches_.find(which);
    return it == switches_.end() ? Glib::RefPtr<Gio::SimpleAction>() : it->second;
}

void QXMenuController::toggle(QXUpdateSwitch which) {
    QXUpdateSwitches::toggle(store_, which);
    menuNeedsUpdate();
}

// set_state() does not emit change-state, so copying the store into the actions cannot loop back
// into a write. Equal states are skipped, which spares the actions' listeners a needless
// notification.
void QXMenuController::menuNeedsUpdate() {
    for (auto& [which, action] : switches_) {
        const bool on = QXUpdateSwitches::value(store_, which);
        auto state = Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(action->get_state_variant()).get();
        if (state != on) action->set_state(Glib::Variant<bool>::create(on));
    }
}

void QXMenuController::checkNow() { updater_.checkNow(true); }
void QXMenuController::updToggleMaster() { toggle(QXUpdateSwitch::master); }
void QXMenuController::updToggleCheck() { toggle(QXUpdateSwitch::check); }
void QXMenuController::updToggleDownload() { toggle(QXUpdateSwitch::download); }
void QXMenuController::updToggleInstall() { toggle(QXUpdateSwitch::install); }
void QXMenuController::updToggleSilent() { toggle(QXUpdateSwitch::silent); }

bool QXMenuController::isValidURL(const std::string& text) {
    // The scheme is required: a bare path such as "help/index" fails, and open() then does
    // nothing.
    return !text.empty() && g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr);
}

void QXMenuController::open(const std::optional<std::string>& url) {
    if (!url || !isValidURL(*url) || !openURI_) return;
    openURI_(*url);
}

QXMenuController::HelpTargets QXMenuController::helpTargets() const {
    // Without a callback the addresses are all none, so the Help openers and contactSupport()
    // quietly do nothing.
    return helpTargets_ ? helpTargets_() : HelpTargets{};
}

void QXMenuController::openHelp() { open(helpTargets().website); }
void QXMenuController::openReleaseNotes() { open(helpTargets().releaseNotes); }
void QXMenuController::openWebsite() { open(helpTargets().website); }

std::string QXMenuController::supportSubject(const std::string& appName, const std::string& version, std::int64_t build) {
    // For "Orlen Player", "1.4" and 27 this gives "Orlen Player support (v1.4 (27))"; the caller
    // escapes its spaces.
    return appName + " support (v" + version + " (" + std::to_string(build) + "))";
}

std::string QXMenuController::queryEncoded(const std::string& text) { return HelpAddresses::queryEncoded(text); }

void QXMenuController::contactSupport() {
    const HelpTargets targets = helpTargets();
    if (!targets.supportEmail || !openURI_) return;
    const auto v = updater_.currentVersion();
    openURI_("mailto:" + *targets.supportEmail + "?subject=" +
             queryEncoded(supportSubject(targets.appName, v.version, v.build)));
}

void QXMenuController::attachStatusItem(const Glib::RefPtr<Gio::Menu>& menu, int index) {
    // Only a weak reference is kept, so the controller does not prolong the menu's life; a null
    // menu clears an earlier attachment.
    g_weak_ref_set(&statusMenu_, menu ? menu->gobj() : nullptr);
    statusIndex_ = index;
}

void QXMenuController::detachStatusItem() {
    g_weak_ref_set(&statusMenu_, nullptr);
    statusIndex_ = -1;
}

void QXMenuController::retitleStatus(const std::string& line) {
    auto* held = static_cast<GMenu*>(g_weak_ref_get(&statusMenu_));
    if (!held) return;
    auto menu = Glib::wrap(held);  // takes the reference g_weak_ref_get gave
    // The menu may have lost items since it was attached, so the index is checked at each use.
    if (statusIndex_ < 0 || statusIndex_ >= menu->get_n_items()) return;
    // A GMenu copies items on insertion, so a label cannot be edited in place. The item is rebuilt
    // from the model with its action and other attributes, relabelled, then swapped in at the same
    // index, which stays right for the next status line.
    auto item = Glib::wrap(g_menu_item_new_from_model(G_MENU_MODEL(menu->gobj()), statusIndex_));
    item->set_label(statusPrefix + line);
    menu->remove(statusIndex_);
    menu->insert_item(statusIndex_, item);
}

}  // namespace qx
