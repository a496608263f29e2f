#include "PermissionKit/QXLegacyRepairRun.hpp"

#include <algorithm>
#include <future>
#include <memory>

#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"

namespace qx {

namespace {

using Repair = QXLegacyIdentityRepair;

bool has(const std::vector<std::string>& arguments, const std::string& flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : std::string()) + parts[i];
    return out;
}

bool isScreen(const QXPermission& permission) {
    return Repair::tccService(permission.settingsURL()) == std::optional<std::string>("ScreenCapture");
}

// No screen permission reads granted (an empty list counts as none).
bool noneReadsOn(const std::vector<QXPermission>& screens) {
    return std::none_of(screens.begin(), screens.end(), [](const QXPermission& p) { return p.probe() && p.probe()(); });
}

}  // namespace

QXLegacyRepairRun::QXLegacyRepairRun(Services services) : s_(std::move(services)) {}

std::string QXLegacyRepairRun::reportLine(const Repair::Plan& plan, const std::string& ownID) {
    return "legacy repair: " + std::to_string(plan.copies.size()) + " old cop" + Repair::copyWord(plan.copies.size()) +
           " found; plan: " + (plan.isEmpty() ? std::string("nothing to do") : joined(plan.lines(ownID), " | "));
}

std::string QXLegacyRepairRun::headerLine(bool dryRun, const std::string& ownID,
                                          const std::vector<std::string>& legacyIDs, bool dumpRead,
                                          const std::vector<QXOwnedBundleFolder>& folders,
                                          const std::filesystem::path& home) {
    std::vector<std::string> owned;
    for (const QXOwnedBundleFolder& folder : folders)
        owned.push_back(folder.resolvedPath(home).string() + " (" +
                        std::string(QXOwnedBundleFolder::rawValue(folder.disposition)) + ")");
    return std::string("legacy repair (") + (dryRun ? "dry run, nothing changed" : "apply") + "): own id " + ownID +
           "; legacy ids: " + (legacyIDs.empty() ? std::string("none declared") : joined(legacyIDs, ", ")) +
           "; LaunchServices dump: " + (dumpRead ? "read" : "NOT READ") +
           "; owned folders: " + (owned.empty() ? std::string("none declared") : joined(owned, ", "));
}

std::optional<bool> QXLegacyRepairRun::freshScreenOff(const std::vector<std::string>& screenOffIDs, bool haveCallback,
                                                      const std::optional<QXFreshCopy::Readings>& answer) {
    if (screenOffIDs.empty()) return false;
    if (!haveCallback || !answer) return std::nullopt;
    if (answer->empty()) return false;
    for (const std::string& id : screenOffIDs) {
        auto it = answer->find(id);
        if (it == answer->end() || it->second) return false;
    }
    return true;
}

std::vector<std::string> QXLegacyRepairRun::displayNames(const QXWizardProduct& product) const {
    std::vector<std::string> names{product.bundleDisplayName(s_.where.dataFolders)};
    if (product.name != names[0]) names.push_back(product.name);
    return names;
}

void QXLegacyRepairRun::report(const std::string& line) {
    orlen::Log::line("QXPermissionWizard: " + line);
    if (s_.onDecision) orlen::MainQueue::post([hook = s_.onDecision, line] { hook(line); });
}

void QXLegacyRepairRun::runIfNeeded(const QXWizardProduct& product, const std::vector<QXPermission>& permissions) {
    if (product.legacyBundleIdentifiers.empty() || ranThisLaunch_ || s_.isCLIQuestion() || s_.ownID.empty()) return;
    std::vector<std::string> screenOffIDs;
    bool outstanding = false;
    for (const QXPermission& permission : permissions) {
        if (permission.probe() && permission.probe()()) continue;
        outstanding = true;
        if (isScreen(permission)) screenOffIDs.push_back(permission.id());
    }
    if (!outstanding) return;
    ranThisLaunch_ = true;

    std::vector<QXPermission> screens;
    std::copy_if(permissions.begin(), permissions.end(), std::back_inserter(screens), isScreen);
    struct Inputs {
        std::vector<std::string> legacyIDs, displayNames, services, screenOffIDs;
        std::vector<QXOwnedBundleFolder> folders;
        std::vector<QXPermission> screens;
        std::string slug;
    };
    auto in = std::make_shared<Inputs>(Inputs{product.legacyBundleIdentifiers, displayNames(product),
                                              Repair::services(permissions), screenOffIDs,
                                              product.ownedBundleFolders, screens, product.slug});
    queue_.post([this, in] {
        auto fresh = [&]() -> std::optional<bool> {
            if (in->screenOffIDs.empty()) return false;
            return freshScreenOff(in->screenOffIDs, bool(s_.freshGrants),
                                  s_.freshGrants ? s_.freshGrants() : std::nullopt);
        };
        const auto dump = QXLegacyRepairActions::dumpText();
        const auto copies = Repair::discover(in->legacyIDs, in->displayNames, s_.ownID, s_.ownPath, dump, s_.where);
        const auto owned =
            Repair::discoverOwned(in->folders, in->legacyIDs, in->displayNames, s_.ownID, s_.ownPath, s_.home);
        const auto plan = Repair::plan(in->legacyIDs, copies, in->services, fresh(), s_.actions.stubDone(in->slug),
                                       owned, privacyDatabase);
        report(reportLine(plan, s_.ownID));
        if (plan.isEmpty()) return;
        auto recheck = [&] {
            // The probes are read on the main loop.
            auto readsOff = std::make_shared<std::promise<bool>>();
            auto answer = readsOff->get_future();
            orlen::MainQueue::post([readsOff, screens = in->screens] { readsOff->set_value(noneReadsOn(screens)); });
            return answer.get() && fresh().value_or(false);
        };
        auto cleared = s_.actions.apply(plan, s_.ownID, in->slug, recheck, [this](const std::string& l) { report(l); });
        orlen::MainQueue::post([&status = s_.status, cleared] {
            auto all = status.clearedServices.get();
            all.insert(cleared.begin(), cleared.end());
            status.clearedServices = all;
        });
    });
}

int QXLegacyRepairRun::runCLI(const std::vector<std::string>& arguments) {
    if (has(arguments, "--selftest")) {
        if (!s_.selftest) {
            s_.out << "legacy repair selftest: NOT MEASURED (no self-test in this run)\n";
            return 2;
        }
        return s_.selftest() ? 0 : 1;
    }
    const QXWizardProduct product = s_.product();
    const std::vector<QXPermission> permissions = s_.permissions();
    if (s_.ownID.empty()) {
        s_.out << noBundleIDLine << "\n";
        return 2;
    }
    if (permissions.empty()) {
        s_.out << notConfiguredLine << "\n";
        return 2;
    }
    const bool dryRun = has(arguments, "--dry-run"), apply = has(arguments, "--apply");
    if (dryRun == apply) {
        s_.out << usageLine << "\n";
        return 2;
    }
    const auto names = displayNames(product);
    const auto& legacy = product.legacyBundleIdentifiers;
    const auto dump = QXLegacyRepairActions::dumpText();
    const auto copies = Repair::discover(legacy, names, s_.ownID, s_.ownPath, dump, s_.where);
    const auto owned = Repair::discoverOwned(product.ownedBundleFolders, legacy, names, s_.ownID, s_.ownPath, s_.home);
    std::vector<QXPermission> screens;
    std::copy_if(permissions.begin(), permissions.end(), std::back_inserter(screens), isScreen);
    std::optional<bool> screenOff;
    if (apply) screenOff = !screens.empty() && noneReadsOn(screens);
    const auto plan = Repair::plan(legacy, copies, Repair::services(permissions), screenOff,
                                   s_.actions.stubDone(product.slug), owned, privacyDatabase);
    s_.out << headerLine(dryRun, s_.ownID, legacy, dump.has_value(), product.ownedBundleFolders, s_.home) << "\n";
    const auto lines = plan.lines(s_.ownID);
    for (const std::string& line : lines) s_.out << "  " << line << "\n";
    if (lines.empty()) s_.out << "  nothing to do\n";
    s_.out << "  " << copies.size() << " cop" << Repair::copyWord(copies.size()) << " found\n";
    if (dryRun) {
        s_.out.flush();
        return 0;
    }
    s_.actions.apply(plan, s_.ownID, product.slug, [&] { return noneReadsOn(screens); },
                     [this](const std::string& line) { s_.out << "  " << line << "\n"; });
    s_.out.flush();
    return 0;
}

}  // namespace qx
