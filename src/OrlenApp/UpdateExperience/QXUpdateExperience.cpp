/*
 * Joins the updater to the application's windows: it tells the updater whether the app is in use,
 * and shows a card or a toast when the updater reports something. adopt starts it all by
 * installing the updater's callbacks, watching windows and arming a repeating timer. Window
 * signals and the timer lead to takeInUseReading, which stores one flag under a lock for the
 * updater's queue to read. Updater events travel the other way, posted to the main thread, where
 * presentCard decides whether a card may appear and dismissCard takes it down.
 */
#include "UpdateExperience/QXUpdateExperience.hpp"

#include <filesystem>

#include <gdk/gdk.h>
#include <giomm/menu.h>

#include "Platform/AppActivation.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/Timeline.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "UpdateExperience/QXStandard.hpp"
#include "UpdateExperience/UpdateExperienceSettings.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"
#include "UpdateExperience/QXUpdateCardView.hpp"
#include "UpdateExperience/QXUpdateCardWindow.hpp"
#include "UpdateExperience/QXUpdateToastPanel.hpp"
#include "UpdaterService/QXUpdateService.hpp"

namespace qx {

namespace {

// The toolkit's own accent (Adwaita's blue), for a host that gives none.
constexpr QXColor toolkitAccent = QXColor::hex(0x3584e4);

bool minimised(Gtk::Window& window) {
    auto* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    // A window that is not yet realized has no surface, and it counts as not minimised.
    if (!surface || !GDK_IS_TOPLEVEL(surface)) return false;
    return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

// The application menu: the menu bar's first submenu.
Glib::RefPtr<Gio::Menu> applicationMenu(const Glib::RefPtr<Gio::MenuModel>& bar) {
    // The empty bar is ruled out before item 0 is asked for. A submenu that is not a Gio::Menu
    // gives null, since only that type can take inserted items.
    if (!bar || bar->get_n_items() == 0) return {};
    return std::dynamic_pointer_cast<Gio::Menu>(bar->get_item_link(0, Gio::MenuModel::Link::SUBMENU));
}

}  // namespace

QXUpdateExperience::QXUpdateExperience(Parts parts) : parts_(std::move(parts)), accent_(toolkitAccent) {}

QXUpdateExperience::~QXUpdateExperience() {
    *alive_ = false;
    // The window handlers hold a bare this without the alive_ check, so they must be cut before
    // the members go.
    for (auto& c : connections_) c.disconnect();
    refreshTimer_.cancel();
    previewTimer_.cancel();
    // Destroyed explicitly because the card window refuses ordinary close requests.
    if (cardWindow_) cardWindow_->destroy();
}

void QXUpdateExperience::adopt(std::optional<std::string> appName, std::optional<std::string> notesURL,
                               std::optional<QXColor> accent, std::function<bool()> inUse, bool addMenu) {
    // Only the first call counts; the arguments of a later one are dropped. A second pass would
    // chain the updater's callbacks onto themselves and connect the window signals twice.
    if (adopted_) return;
    adopted_ = true;
    appName_ = appName ? *appName : bundleName();
    notesURL_ = std::move(notesURL);
    if (accent) accent_ = *accent;
    extraInUse_ = std::move(inUse);
    addMenu_ = addMenu;

    // The updater reads the deferral on its queue; the snapshot is written
    // on the main thread, both under the lock.
    std::weak_ptr<bool> alive = alive_;
    // Read before the updater is given the new callbacks, so the earlier listeners can still be
    // called first from inside them.
    auto previousPending = parts_.updater.hooks()->onPendingUpdate;
    auto previousJust = parts_.updater.hooks()->onJustUpdated;
    parts_.updater.adopt(
        [this, alive] {
            if (alive.expired()) return false;
            // This runs on the updater's queue, where widgets may not be touched, so it answers
            // from the stored flag instead of looking at the windows.
            return inUseSnapshot();
        },
        [this, alive, previousPending](const std::string& version) {
            if (previousPending) previousPending(version);
            orlen::MainQueue::post([this, alive, version] {
                if (auto still = alive.lock(); still && *still) presentCard(version, false);
            });
        },
        [this, alive, previousJust](const std::string& version) {
            if (previousJust) previousJust(version);
            orlen::MainQueue::post([this, alive, version] {
                if (auto still = alive.lock(); still && *still) showToast(version);
            });
        });

    if (auto& app = parts_.application) {
        // Windows already open send no added signal, so they are watched here; later ones come
        // through the connection below.
        for (auto* window : app->get_windows()) watch(window);
        connections_.push_back(app->signal_window_added().connect([this](Gtk::Window* window) {
            watch(window);
            takeInUseReading();
        }));
        connections_.push_back(app->signal_window_removed().connect([this](Gtk::Window*) { takeInUseReading(); }));
    }

    armRefresh();

    takeInUseReading();
    // Waiting a turn lets a menu bar set just after adopt still be found. didFinishLaunching tries
    // again, and a menu that already has the submenu is left as it is.
    orlen::MainQueue::post([this, alive] {
        if (auto still = alive.lock(); still && *still) ensureMenu();
    });

    auto exactlyOne = [this](const char* name) {
        auto it = parts_.environment.find(name);
        // Only the exact text "1" turns a preview on; "true", "01" or an empty value does not.
        return it != parts_.environment.end() && it->second == "1";
    };
    if (exactlyOne(kPreviewCard))
        previewTimer_ = parts_.clock.after(previewCardAfter, [this, alive] {
            if (!alive.expired()) presentCard(previewVersion, true);
        });
    if (exactlyOne(kPreviewToast)) showToast(previewVersion);
}

// Every 30 s for the life of the object: each reading arms the next. The
// timer holds the only copy of its callback, which names no owner of itself.
void QXUpdateExperience::armRefresh() {
    std::weak_ptr<bool> alive = alive_;
    // The timer catches what no signal here reports: a change in extraInUse_'s answer is otherwise
    // seen only when some window signal happens to bring a reading.
    refreshTimer_ = parts_.clock.afterAbout(refreshEvery, [this, alive] {
        if (alive.expired()) return;
        takeInUseReading();
        armRefresh();
    });
}

void QXUpdateExperience::watch(Gtk::Window* window) {
    if (!window) return;
    auto reading = [this] { takeInUseReading(); };
    connections_.push_back(window->property_is_active().signal_changed().connect(reading));
    connections_.push_back(window->property_visible().signal_changed().connect(reading));
    connections_.push_back(window->signal_close_request().connect(
        [this] {
            takeInUseReading();
            // False lets the close go on; true would keep the window open.
            return false;
        },
        false));
    // The minimised state lives on the toplevel surface, made at realize.
    auto followSurface = [this, window] {
        auto* surface = gtk_native_get_surface(GTK_NATIVE(window->gobj()));
        if (!surface) return;
        // The toolkit owns the surface, so the wrapper takes a reference of its own; without it,
        // dropping the wrapper would release one it never held.
        auto surfaceRef = Glib::wrap(surface, true);
        connections_.push_back(
            surfaceRef->connect_property_changed("state", [this] { takeInUseReading(); }));
    };
    if (window->get_realized()) followSurface();
    // Connected even when the window is already realized, because a window realized again gets a
    // new surface that has to be followed too.
    connections_.push_back(window->signal_realize().connect(followSurface));
}

std::vector<Gtk::Window*> QXUpdateExperience::windows() const {
    if (!parts_.application) return {};
    return parts_.application->get_windows();
}

bool QXUpdateExperience::countsAsUse(Gtk::Window& window) const {
    // The card must not count as use, or it would itself help to hold back the install it offers.
    if (cardWindow_ && &window == cardWindow_.get()) return false;
    if (!window.get_visible() || !window.get_mapped() || minimised(window)) return false;
    if (!window.get_decorated()) return false;
    if (parts_.isPanel && parts_.isPanel(window)) return false;
    return true;
}

bool QXUpdateExperience::readInUse() const {
    auto all = windows();
    // An active, visible window counts whatever its kind. An undecorated window with the focus
    // therefore means in use, while the same window without it is turned away by countsAsUse in
    // the next loop.
    for (auto* window : all)
        if (window && window->is_active() && window->get_visible()) return true;
    for (auto* window : all)
        if (window && countsAsUse(*window)) return true;
    return extraInUse_ ? extraInUse_() : false;
}

void QXUpdateExperience::takeInUseReading() {
    if (!parts_.application) return;
    // The windows and extraInUse_ are read before lock_ is taken, so the updater's queue waits for
    // no more than one assignment.
    setInUseSnapshot(readInUse());
}

bool QXUpdateExperience::inUseSnapshot() const {
    std::lock_guard guard(lock_);
    return inUseSnapshot_;
}

void QXUpdateExperience::setInUseSnapshot(bool inUse) {
    std::lock_guard guard(lock_);
    inUseSnapshot_ = inUse;
}

void QXUpdateExperience::didFinishLaunching() {
    takeInUseReading();
    ensureMenu();
}

void QXUpdateExperience::willTerminate() {
    // Set before the install starts, so a card posted earlier cannot open while the application is
    // going down.
    ending_ = true;
    if (parts_.installPendingOnQuitIfAny) parts_.installPendingOnQuitIfAny();
}

bool QXUpdateExperience::alreadyShown(const std::optional<std::string>& shown, const std::string& version) {
    // The match is exact text: after "2.1" was shown, both "2.1.0" and an older "2.0" count as
    // new. Nothing stored means not shown yet.
    return shown && *shown == version;
}

QXUpdateCardView* QXUpdateExperience::card() const { return cardView_.get(); }

bool QXUpdateExperience::carriesModal(Gtk::Window& window) const {
    for (auto* other : windows())
        if (other && other != &window && other->get_visible() && other->get_modal() &&
            other->get_transient_for() == &window)
            return true;
    return false;
}

bool QXUpdateExperience::eligibleHost(Gtk::Window& window) const {
    // A modal transient is itself a sheet of another window, never a host.
    const bool isSheet = window.get_modal() && window.get_transient_for();
    // With a modal dialog open over the main window, the dialog is a sheet and the main window
    // carries one, so neither can be host. If no other window qualifies, the card stands alone.
    return countsAsUse(window) && !isSheet && !carriesModal(window);
}

void QXUpdateExperience::presentCard(const std::string& version, bool devPreview) {
    // One card at a time: a version reported while a card is up is dropped here, not queued.
    if (cardWindow_ || ending_) return;
    if (!devPreview) {
        if (!parts_.updater.hasPendingUpdate()) return;
        // The only button of a critical card installs: while live work
        // holds the install (a film on the television) no card comes; the
        // held install's retry installs once it ends.
        if (parts_.updater.mustNotInstallNow()) return;
        auto meta = parts_.updater.pendingMeta();
        if (alreadyShown(orlen::UpdateExperienceSettings::cardShownVersion.stored(parts_.standard), version) && !meta.critical) return;
        // Written only once the checks have passed, so a version turned away above can still get
        // its card later. The record lives in the preferences, so an ordinary version is offered
        // once, while a critical one comes back.
        orlen::UpdateExperienceSettings::cardShownVersion.write(parts_.standard, version);
    }

    Gtk::Window* host = nullptr;
    for (auto* window : windows())
        if (window && eligibleHost(*window)) {
            host = window;
            break;
        }

    std::weak_ptr<bool> alive = alive_;
    auto onLater = [this, alive] {
        if (!alive.expired()) dismissCard();
    };
    auto onUpdateNow = [this, alive, devPreview] {
        if (alive.expired()) return;
        // The card goes first, so it is off the screen when the install begins. A preview card
        // ends here and installs nothing.
        dismissCard();
        if (!devPreview && parts_.installPendingNow) parts_.installPendingNow();
    };
    cardView_ = std::make_unique<QXUpdateCardView>(
        QXUpdateCardView::Services{parts_.updater, notesURL_, parts_.openURI}, appName_, version, accent_,
        parts_.icon, onLater, onUpdateNow);
    // The view is made before the window, which keeps a reference to it. cardWindow_ is also set
    // before add_window below, whose signal leads to countsAsUse, where the card has to be
    // recognised.
    cardWindow_ = std::make_unique<QXUpdateCardWindow>(*cardView_, host);
    cardHost_ = host;
    if (parts_.application) parts_.application->add_window(*cardWindow_);
    // Shown without taking the focus from what the user is doing.
    cardWindow_->set_focus_visible(true);
    orlen::AppActivation::activate(G_OBJECT(cardWindow_->gobj()));
}

void QXUpdateExperience::dismissCard() {
    if (!cardWindow_) return;
    // The buttons call this from their own handlers: the window goes now,
    // its objects on a later turn.
    cardWindow_->hide();
    if (parts_.application) parts_.application->remove_window(*cardWindow_);
    struct Gone {
        std::unique_ptr<QXUpdateCardWindow> window;
        std::unique_ptr<QXUpdateCardView> view;
        // The window goes before the view because it still has the view as its child; the default
        // member order would destroy the view first.
        ~Gone() {
            window->destroy();
            window.reset();
            view.reset();
        }
    };
    auto gone = std::make_shared<Gone>();
    // Moving both out empties cardWindow_ at once, so a new card may be presented before the old
    // objects are gone.
    gone->window = std::move(cardWindow_);
    gone->view = std::move(cardView_);
    cardHost_ = nullptr;
    // The posted call holds the last reference, which keeps the button and its running callback
    // alive until the click handler has returned.
    orlen::MainQueue::post([gone]() mutable { gone.reset(); });
}

std::string QXUpdateExperience::bundleName(const std::string& bundlePath) {
    if (auto members = BundleIdentity::members(bundlePath); members && members->name && !members->name->empty())
        return *members->name;
    auto path = std::filesystem::path(bundlePath);
    // A trailing slash leaves an empty file name: "/opt/Orlen.app/" first becomes
    // "/opt/Orlen.app", and its stem is "Orlen".
    if (path.filename().empty()) path = path.parent_path();
    return path.stem().string();
}

std::string QXUpdateExperience::bundleName() const { return bundleName(parts_.bundlePath); }

void QXUpdateExperience::ensureMenu() {
    if (!addMenu_ || !parts_.application) return;
    if (auto menu = applicationMenu(parts_.application->get_menubar())) QXStandard::ensureMenu(*menu, appName_);
}

void QXUpdateExperience::showToast(const std::string& version) {
    if (parts_.toast)
        parts_.toast->show(appName_, version, notesURL_);
    else
        orlen::Log::line("[QXUpdate] " + appName_ + " updated to " + version + " (no toast in this run)");
}

bool QXUpdateExperience::holdApplies() const {
    // The silent setting wins: when it is on, the answer is false and the updater is not asked
    // whether to defer.
    return !orlen::UpdaterServiceSettings::silentWhenActive.read(parts_.updater.store()) &&
           parts_.updater.shouldDeferInstall();
}

}  // namespace qx
