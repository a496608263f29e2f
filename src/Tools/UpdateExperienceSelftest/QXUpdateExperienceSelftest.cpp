/*
 * Tests the update experience on the live object, first its decision to hold an install and then
 * the menu it inserts. The first half drives the in-use snapshot and the silent switch, and a
 * guard puts both back on every way out. The second half lends the application a probe menu bar,
 * lets ensureMenu work on it and returns the real one before looking at the result. It needs the
 * application object to exist.
 */
#include "UpdateExperienceSelftest/QXUpdateExperienceSelftest.hpp"

#include <giomm/menu.h>

#include "Platform/Defaults.hpp"
#include "UpdateExperience/QXStandard.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"

namespace qx {

namespace {

// Every item of `menu` titled exactly `title`.
std::vector<int> itemsTitled(const Gio::MenuModel& menu, const std::string& title) {
    // Returns every match and not just the first, so the caller can notice an item inserted twice.
    std::vector<int> found;
    for (int i = 0; i < menu.get_n_items(); ++i)
        if (QXStandard::label(menu, i) == title) found.push_back(i);
    return found;
}

// Follows section links but not submenu links, so a title inside a nested submenu is found only
// when that submenu is passed in.
bool anyTitleBegins(const Gio::MenuModel& menu, const std::string& prefix) {
    for (int i = 0; i < menu.get_n_items(); ++i) {
        if (QXStandard::label(menu, i).starts_with(prefix)) return true;
        // The submenu keeps its switches in sections.
        if (auto section = menu.get_item_link(i, Gio::MenuModel::Link::SECTION))
            if (anyTitleBegins(*section, prefix)) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> QXUpdateExperienceSelftest::selftest(QXUpdateExperience& experience) {
    std::vector<std::string> failures;
    if (!experience.adopted_) failures.push_back("adopt() was never called, so none of the hooks below are wired");
    // The last card was for 2.0, so 2.1 must not count as shown; otherwise a card for a new
    // version would be withheld.
    if (QXUpdateExperience::alreadyShown(std::string("2.0"), "2.1"))
        failures.push_back("control: a new version's card was refused");

    auto& store = experience.parts_.updater.store();
    // Put back whatever happens below.
    struct Restore {
        QXUpdateExperience& self;
        orlen::Defaults& store;
        std::optional<orlen::Defaults::Value> silent;
        bool snapshot;
        ~Restore() {
            // An empty optional means the switch had no value before the test, so the key is
            // removed again and no value is left in its place.
            if (silent)
                store.set(orlen::UpdaterServiceSettings::silentWhenActive.key(), *silent);
            else
                orlen::UpdaterServiceSettings::silentWhenActive.remove(store);
            self.setInUseSnapshot(snapshot);
        }
    } restore{experience, store, orlen::UpdaterServiceSettings::silentWhenActive.value(store),
              experience.inUseSnapshot()};

    // holdApplies must be true only with the app in use and the silent switch off. The three cases
    // below cover that pair, then turn silent on, then take the use away.
    orlen::UpdaterServiceSettings::silentWhenActive.write(store, false);
    experience.setInUseSnapshot(true);
    if (!experience.parts_.updater.shouldDeferInstall())
        failures.push_back("in use, but shouldDeferInstall reads false (hook not wired to the snapshot)");
    if (!experience.holdApplies())
        failures.push_back("in use with silent off, but the install would not hold for the card");
    orlen::UpdaterServiceSettings::silentWhenActive.write(store, true);
    if (experience.holdApplies())
        failures.push_back("the silent switch is on, but the install still holds for the card");
    orlen::UpdaterServiceSettings::silentWhenActive.write(store, false);
    experience.setInUseSnapshot(false);
    if (experience.holdApplies()) failures.push_back("nobody is using the app, but the install still holds");

    // The menu checks need a menu bar to swap, so the run stops here; the guard above still
    // restores the switch and the snapshot.
    if (!experience.parts_.application) {
        failures.push_back("the application object does not exist yet; create it before the selftest");
        return failures;
    }
    auto probe = Gio::Menu::create();
    auto app = Gio::Menu::create();
    app->append("About Probe");
    probe->append_submenu("App", app);
    auto remembered = experience.parts_.application->get_menubar();
    // The menu bar and this flag are outside the guard's care, so they are remembered here and put
    // back by hand after the two calls.
    const bool rememberedAdd = experience.addMenu_;
    experience.parts_.application->set_menubar(probe);
    experience.addMenu_ = true;
    // Called twice on purpose: the second call must find the submenu already there, and the count
    // below has to be exactly 1.
    experience.ensureMenu();
    experience.ensureMenu();
    experience.parts_.application->set_menubar(remembered);
    experience.addMenu_ = rememberedAdd;

    auto updates = itemsTitled(*app, QXStandard::softwareUpdateTitle);
    if (updates.size() != 1)
        failures.push_back("Software Update submenu inserted " + std::to_string(updates.size()) +
                           " times, wanted exactly 1");
    Glib::RefPtr<Gio::MenuModel> submenu;
    // Without a match the submenu stays null, and both switch checks below then report a failure
    // instead of reading through it.
    if (!updates.empty()) submenu = app->get_item_link(updates.front(), Gio::MenuModel::Link::SUBMENU);
    if (!submenu || !anyTitleBegins(*submenu, "Automatically install updates"))
        failures.push_back("no 'Automatically install updates' switch");
    if (!submenu || !anyTitleBegins(*submenu, "Install updates silently"))
        failures.push_back("no 'Install updates silently' switch");
    // Searches the app menu and its sections only, so an item that sits inside the Software Update
    // submenu does not satisfy it.
    if (!anyTitleBegins(*app, "Check for Update")) failures.push_back("no Check for Updates item");
    return failures;
}

}  // namespace qx
