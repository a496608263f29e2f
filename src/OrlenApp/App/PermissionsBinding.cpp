#include "App/PermissionsBinding.hpp"

#include <gtkmm/image.h>

#include <algorithm>
#include <array>

#include "MediaControl/ControlLog.hpp"
#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "MediaShell/Palette.hpp"
#include "PermissionKit/QXSurvivalCore.hpp"
#include "Platform/Log.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/Seal.hpp"
#include "Updater/QXUpdate.hpp"
#include "UpdaterService/QXUpdateService.hpp"

namespace orlen {

namespace {

constexpr std::array<std::string_view, 4> kWizardTools = {"--permission-lint", "--permission-check",
                                                          "--permission-windowshot", "--permission-repair-legacy"};

// The access helper beside this copy: under its install prefix, or, for a
// build tree, beside the folder that holds the program.
std::filesystem::path accessHelperOf(const AppIdentity& identity) {
    std::filesystem::path prefix = identity.installPrefix;
    if (prefix.empty())
        prefix = std::filesystem::path(identity.resolvedPath.value_or(identity.bundlePath)).parent_path().parent_path();
    return prefix / "libexec/orlen-player/orlen-access-helper";
}

}  // namespace

PermissionWizardFacts::PermissionWizardFacts(const std::vector<std::string>& arguments, bool testMachine)
    : cliQuestion_(std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
          return std::find(kWizardTools.begin(), kWizardTools.end(), a) != kWizardTools.end();
      })),
      testMachine_(testMachine) {}

void PermissionWizardFacts::configured(qx::QXWizardProduct product, std::string priorReason) {
    product_ = std::move(product);
    prior_ = std::move(priorReason);
}

PermissionWizardStandIn::PermissionWizardStandIn(std::vector<std::string> arguments,
                                                 std::function<void(const std::string&)> log, Memory memory)
    : arguments_(std::move(arguments)), log_(std::move(log)), memory_(memory) {}

void PermissionWizardStandIn::configure(const qx::QXWizardProduct& product, const qx::QXWizardBrand&,
                                        const std::vector<qx::QXPermission>& permissions, bool writeState) {
    // Every reading of a configured permission goes through the forced-reading switch.
    permissions_.clear();
    for (const auto& p : permissions) {
        auto probe = p.probe();
        qx::QXForcedWindowSwitch& forced = memory_.forced;
        permissions_.push_back(p.replacingProbe(
            [probe, &forced, id = p.id()] { return forced.reading(probe && probe(), id); }));
    }
    // What this launch may believe about grants from before it started.
    std::vector<std::string> ids;
    for (const auto& p : permissions) ids.push_back(p.id());
    std::optional<std::vector<std::string>> mirror;
    if (auto held = memory_.store.value(qx::QXPermissionState::mirrorKeyPrefix + product.slug);
        held && held->is_array() && std::all_of(held->begin(), held->end(), [](const auto& v) { return v.is_string(); }))
        mirror = held->get<std::vector<std::string>>();
    const std::string launchedKey = launchedInstalledKeyPrefix + product.slug;
    const auto prior = qx::QXSurvivalCore::prior(memory_.state.recordBytes(), memory_.identity.bundleID,
                                                 memory_.identity.ownTeamID, memory_.store.boolOr(launchedKey, false),
                                                 ids, mirror);
    memory_.facts.configured(product, prior.reason);
    memory_.state.setStoredHeldOnce(prior.stored);
    if (memory_.facts.isCLIQuestion()) return;
    memory_.actHook.startIfTestMachine();
    const AppIdentity& me = memory_.identity;
    // A gate, so judged with links resolved too: a link into a build tree is no installed copy.
    if (qx::QXSurvivalCore::mayWriteRecord(me.bundlePath, me.resolvedPath, me.arguments, me.home))
        memory_.store.set(launchedKey, true);
    // The skip marks come with the wizard's screens; none is set yet.
    if (writeState) memory_.state.write(permissions_, {});
}

void PermissionWizardStandIn::present(bool) { tell(wizardMissingLine, wizardTold_); }

bool PermissionWizardStandIn::isToolRun() const {
    for (std::size_t i = 1; i < arguments_.size(); ++i)
        if (arguments_[i].rfind("--", 0) == 0) return true;
    return false;
}

void PermissionWizardStandIn::emitDecision(const std::string& line) {
    Log::line("QXPermissionWizard: " + line);
    std::map<std::string, bool> readings;
    for (const auto& p : permissions_) readings[p.id()] = p.probe() && p.probe()();
    memory_.decisions.append(line, readings);
}

std::optional<std::string> PermissionWizardStandIn::permissionID(std::string_view pane) const {
    for (const auto& p : permissions_)
        if (p.settingsURL() == pane) return p.id();
    return std::nullopt;
}

void PermissionWizardStandIn::askFresh(std::string_view, std::function<void(std::optional<bool>)> done) {
    done(std::nullopt);
}

void PermissionWizardStandIn::openPane(std::string_view pane) {
    emitDecision("no pane to open on this system for " + std::string(pane));
}

void PermissionWizardStandIn::tell(const char* line, bool& told) {
    if (told) return;
    told = true;
    if (log_) log_(line);
}

PermissionsBinding::Setup PermissionsBinding::Setup::system(const EnvMap& environment,
                                                           std::vector<std::string> arguments,
                                                           GDBusConnection* sessionBus) {
    Setup setup;
    setup.environment = environment;
    // A virtual machine alone would arm the hooks on every cloud desktop.
    setup.testMachine = AppIdentity::isVirtualMachine() && OrlenEnvPolicy::isEphemeralInstance(environment);
    setup.sessionBus = sessionBus;
    setup.arguments = std::move(arguments);
    setup.mark = [](bool) -> qx::QXView {
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name("orlen-player");
        image->set_pixel_size(26);
        return static_cast<Gtk::Widget*>(image);
    };
    setup.log = [](const std::string& line) { ControlLog::note(line); };
    AppIdentity::Build build;
    // The running copy as it was launched (a swap may replace the files later).
    if (auto members = qx::BundleIdentity::members(qx::QXUpdate::mainBundlePath())) {
        build.version = members->version.value_or("");
        build.build = members->build.value_or("");
    }
    build.teamID = qx::Seal::teamOfKeys(qx::QXUpdateService::buildPublisherKeys());
    setup.identity = AppIdentity::ofThisProcess(setup.arguments, environment, std::move(build));
    setup.pkexec = "/usr/bin/pkexec";
    return setup;
}

PermissionsBinding::PermissionsBinding(Setup setup, Defaults& wizardStore)
    : device_(setup.environment, setup.device),
      login_(setup.login),
      identity_(std::move(setup.identity)),
      facts_(setup.arguments, setup.testMachine),
      state_({identity_, wizardStore, facts_, *clock_}),
      decisions_({identity_, state_, wizardStore, facts_, login_, *clock_}),
      forced_({setup.testMachine, state_, identity_, *clock_, Process::id()}),
      actHook_({.testMachine = setup.testMachine,
                .wizard = facts_,
                .state = state_,
                .forced = forced_,
                .identity = identity_,
                .clock = *clock_,
                .sessionBus = setup.sessionBus,
                .fixtures = qx::QXActHook::fixtures(wizardStore),
                .hid = device_.remoteAccess(),
                .hidPaths = setup.device.hid,
                .uinput = setup.device.uinput,
                .pid = Process::id()}),
      wizard_(setup.arguments, setup.log,
              {identity_, wizardStore, facts_, state_, decisions_, forced_, actHook_}),
      grants_({{setup.pkexec, accessHelperOf(identity_)},
               [this] { return device_.uinput().writable; },
               [this] { return device_.remoteGranted(); },
               setup.log}),
      probes_(qx::QXPermissionProbes::Services{device_, login_, wizard_, grants_}),
      permissions_(OrlenPermissions::Services{wizard_, probes_, setup.mark, setup.log, Palette::dark(), Palette::light()}) {}

PointerControl::Hooks PermissionsBinding::pointerHooks() {
    PointerControl::Hooks hooks;
    hooks.offerTrackpad = [this] { permissions_.offer(permissions_.trackpad()); };
    hooks.setUp = [this] {
        permissions_.configure(true);
        wizard_.present(true);
    };
    return hooks;
}

}  // namespace orlen
