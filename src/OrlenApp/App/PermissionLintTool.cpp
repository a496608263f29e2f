#include "App/PermissionLintTool.hpp"

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <iostream>

#include "App/PermissionsBinding.hpp"
#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "PermissionKitSelftest/QXChecklistSelftest.hpp"
#include "PermissionKitSelftest/QXPermissionSpecLintSelftest.hpp"
#include "PermissionKit/QXLintTool.hpp"
#include "PermissionKit/QXPermissionSpecLint.hpp"
#include "PermissionKitSelftest/QXStaleSelftest.hpp"
#include "PermissionKitSelftest/QXSurvivalCoreSelftest.hpp"
#include "PermissionKit/QXSurvivalCore.hpp"
#include "Permissions/PermissionToolWizard.hpp"
#include "Permissions/QXDragCompanion.hpp"
#include "PermissionsSelftest/QXDragCompanionSelftest.hpp"
#include "PermissionsSelftest/QXDragHelperSelftest.hpp"
#include "Permissions/WizardPaint.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/Process.hpp"

namespace orlen {

namespace {

// $TMPDIR when it names a folder, else /tmp.
std::filesystem::path scratchFolder(const EnvMap& environment) {
    auto it = environment.find("TMPDIR");
    if (it != environment.end() && !it->second.empty() && std::filesystem::is_directory(it->second)) return it->second;
    return "/tmp";
}

// The application's permission layer as the demos drive it.
class DemoBindings final : public PermissionDemoLayer {
public:
    DemoBindings(EntryServices& services, NotificationCenter& center, std::function<void()> quit)
        : binding_(setup(services, center, std::move(quit)), PermissionToolWizard::storeOf(services),
                   services.preferences.standardStore()) {}

    void configure(bool writeState) override { binding_.configure(writeState); }
    qx::QXPermissionProbes& probes() override { return binding_.probes(); }
    qx::QXPermissionWizard& wizard() override { return binding_.wizard(); }
    qx::QXPermissionWizardWindow& window() override { return binding_.window(); }
    qx::QXPermissionDragHelper& helper() override { return binding_.helper(); }

private:
    static PermissionsBinding::Setup setup(EntryServices& services, NotificationCenter& center,
                                           std::function<void()> quit) {
        PermissionWizardHost::Hooks hooks{std::move(quit), [] { return std::optional<std::string>(); }};
        auto setup = PermissionsBinding::Setup::system(services.environment, Process::launchArguments(), nullptr,
                                                       std::move(hooks));
        setup.notifications = &center;
        return setup;
    }

    PermissionsBinding binding_;
};

}  // namespace

PermissionDemoTool::MakeLayer PermissionLintTool::demoLayers(EntryServices& services) {
    return [&services](NotificationCenter& center,
                       std::function<void()> quit) -> std::unique_ptr<PermissionDemoLayer> {
        return std::make_unique<DemoBindings>(services, center, std::move(quit));
    };
}

int PermissionLintTool::run(const std::vector<std::string>& arguments, EntryServices& services) {
    const bool selftest =
        std::find(arguments.begin() + 1, arguments.end(), qx::QXLintTool::selftestFlag) != arguments.end();
    const bool testMachine =
        AppIdentity::isVirtualMachine() && OrlenEnvPolicy::isEphemeralInstance(services.environment);
    // The self-tests run on fixtures: the catalogue is not configured for them.
    PermissionToolWizard tool(services, testMachine, !selftest);
    const std::filesystem::path images = tool.identity.installPrefix.empty()
                                             ? std::filesystem::path()
                                             : tool.identity.installPrefix / AppIdentity::dataFolder / "images";
    qx::QXChecklistFit fit;
    bool helperPassed = true;
    const std::filesystem::path helper = PermissionToolWizard::accessHelperOf(tool.identity);
    qx::QXLintTool::Services lint{
        .permissionCount = [&] { return tool.wizard.permissions().size(); },
        .findings = [&] { return qx::QXPermissionSpecLint::check(tool.wizard.permissions(), images); },
        .collision = [&] { return tool.state.defaultFileHeldByAnotherWriter(); },
        .recordPath = [&] { return tool.state.fileURL(); },
        .selftests =
            {
                [] { return qx::QXPermissionSpecLintSelftest::selftest(std::cout, std::cerr); },
                [&] {
                    qx::QXStaleSelftest stale({.state = tool.state,
                                               .scratch = scratchFolder(services.environment),
                                               .pid = Process::id(),
                                               .arguments = tool.identity.arguments,
                                               .bundlePath = tool.identity.bundlePath,
                                               .now = tool.clock->wall(),
                                               .out = std::cout,
                                               .decision = [](const std::string& line) { Log::line(line); }});
                    return stale.run();
                },
                [&] { return helperPassed = qx::QXDragHelperSelftest::selftest(std::cout, helper); },
                // Handed the helper's result: the helper's cases run once.
                [&] { return qx::QXDragCompanionSelftest::selftest(std::cout, helperPassed); },
                [] { return qx::QXSurvivalCoreSelftest::selftest(); },
                [&] {
                    qx::QXChecklistSelftest checklist(&qx::wizardTextHeight, fit);
                    return checklist.run(std::cout);
                },
            },
        .checklistDemo =
            [&] { return PermissionDemoTool::checklist(services, demoLayers(services), std::cout, std::cerr); },
        .dragDemo =
            [&](const std::string& pane) {
                return PermissionDemoTool::drag(pane, arguments, services, demoLayers(services),
                                                PermissionDemoTool::sessionIdle(services.environment), std::cout,
                                                std::cerr);
            },
        .out = std::cout,
        .err = std::cerr};
    // The measuring cases need the toolkit's fonts; without a display they
    // still run with the font map Pango finds on its own.
    if (selftest && gtk_init_check()) Gtk::init_gtkmm_internals();
    return qx::QXLintTool::run(arguments, lint);
}

}  // namespace orlen
