#include "App/PermissionsBinding.hpp"

#include <gtkmm/image.h>

#include "MediaControl/ControlLog.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/Log.hpp"

namespace orlen {

PermissionWizardStandIn::PermissionWizardStandIn(std::vector<std::string> arguments,
                                                 std::function<void(const std::string&)> log)
    : arguments_(std::move(arguments)), log_(std::move(log)) {}

void PermissionWizardStandIn::configure(const qx::QXWizardProduct&, const qx::QXWizardBrand&,
                                        const std::vector<qx::QXPermission>& permissions, bool) {
    permissions_ = permissions;
}

void PermissionWizardStandIn::present(bool) { tell(wizardMissingLine, wizardTold_); }

bool PermissionWizardStandIn::isToolRun() const {
    for (std::size_t i = 1; i < arguments_.size(); ++i)
        if (arguments_[i].rfind("--", 0) == 0) return true;
    return false;
}

void PermissionWizardStandIn::emitDecision(const std::string& line) { Log::line("QXPermissionWizard: " + line); }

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
                                                           std::vector<std::string> arguments) {
    Setup setup;
    setup.environment = environment;
    setup.arguments = std::move(arguments);
    setup.mark = [](bool) -> qx::QXView {
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name("orlen-player");
        image->set_pixel_size(26);
        return static_cast<Gtk::Widget*>(image);
    };
    setup.log = [](const std::string& line) { ControlLog::note(line); };
    return setup;
}

PermissionsBinding::PermissionsBinding(Setup setup)
    : device_(setup.environment, setup.device),
      login_(setup.login),
      wizard_(setup.arguments, setup.log),
      probes_(qx::QXPermissionProbes::Services{device_, login_, wizard_, wizard_}),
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
