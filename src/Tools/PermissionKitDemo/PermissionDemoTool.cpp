#include "PermissionKitDemo/PermissionDemoTool.hpp"

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <ostream>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "PermissionKitDemo/QXChecklistDemo.hpp"
#include "PermissionKitDemo/QXDragDemo.hpp"
#include "PermissionKit/QXWizardStyle.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXPermissionWizard.hpp"
#include "Permissions/QXPermissionDragHelper.hpp"
#include "Permissions/QXPermissionWizardWindow.hpp"
#include "Permissions/WizardPaint.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/Process.hpp"
#include "Platform/SessionIdle.hpp"

namespace orlen {

namespace {

bool testMachine(const EnvMap& environment) {
    return AppIdentity::isVirtualMachine() && OrlenEnvPolicy::isEphemeralInstance(environment);
}

// Where the demo's lines go: standard output, and a file when one is open.
struct Lines {
    std::ostream& out;
    std::unique_ptr<std::ofstream> file;
    void operator()(const std::string& line) {
        out << line << "\n";
        out.flush();
        if (file && *file) {
            *file << line << "\n";
            file->flush();
        }
    }
};

// The main loop a demo runs until its end sets the status.
struct DemoLoop {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int status = 0;
    ~DemoLoop() { g_main_loop_unref(loop); }
    void end(int with) {
        status = with;
        g_main_loop_quit(loop);
    }
    int run() {
        g_main_loop_run(loop);
        return status;
    }
};

// The application's permission layer; the wizard's quit ends the demo's loop.
std::unique_ptr<PermissionDemoLayer> binding(const PermissionDemoTool::MakeLayer& make, NotificationCenter& center,
                                             DemoLoop& loop) {
    return make(center, [&loop] { loop.end(loop.status); });
}

bool display(std::ostream& err) {
    if (gtk_is_initialized() || gtk_init_check()) {
        Gtk::init_gtkmm_internals();
        return true;
    }
    err << "permission-lint: NOT MEASURED (no display for the demo)\n";
    err.flush();
    return false;
}

// The system's name and version as os-release gives it, with the kernel's release.
std::string systemVersion() {
    std::string name;
    std::ifstream release("/etc/os-release");
    for (std::string line; std::getline(release, line);)
        if (line.starts_with("PRETTY_NAME=")) {
            name = line.substr(12);
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        }
    std::string kernel;
    std::getline(std::ifstream("/proc/sys/kernel/osrelease") >> std::ws, kernel);
    if (name.empty()) name = "Linux";
    return kernel.empty() ? name : name + " (kernel " + kernel + ")";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int PermissionDemoTool::checklist(EntryServices& services, const MakeLayer& layer, std::ostream& out,
                                  std::ostream& err) {
    using Demo = qx::QXChecklistDemo;
    const auto& env = services.environment;
    const std::string model = AppIdentity::hardwareModel();
    if (!testMachine(env)) {
        out << Demo::refusal(Demo::notTestMachine, model) << "\n";
        out.flush();
        return 9;
    }
    if (qx::QXWizardStyles::current(env, services.preferences.standardStore()) != qx::QXWizardStyle::checklist) {
        out << Demo::refusal(Demo::wrongStyle) << "\n";
        out.flush();
        return 2;
    }
    const auto marker = qx::QXChecklistDemoMarker::inRuntimeFolder(env);
    if (!marker) {
        out << Demo::refusal(Demo::noRuntimeFolder) << "\n";
        out.flush();
        return 2;
    }
    if (!display(err)) return 2;
    marker->remove();

    NotificationCenter center;
    DemoLoop loop;
    auto permissions = binding(layer, center, loop);
    permissions->configure(false);
    auto& wizard = permissions->wizard();
    if (!wizard.brand()) return 2;
    const auto copies = Demo::demoCopies(wizard.permissions(), [&marker] { return marker->read(); });
    wizard.configure(wizard.product(), *wizard.brand(), copies, false);
    std::vector<std::string> ids;
    for (const auto& p : copies) ids.push_back(p.id());

    wizard.present(true);
    const auto start = std::chrono::steady_clock::now();
    out << Demo::startLine(ids, model) << "\n";
    out.flush();
    std::vector<ScopedTimer> timers;
    for (const auto& step : Demo::plan(ids.size())) {
        timers.emplace_back(MainQueue::after(step.at, [&, step] {
            out << Demo::stepLine(secondsSince(start)) << "\n";
            out.flush();
            switch (step.kind) {
                case Demo::Kind::act: center.post(Demo::act, nlohmann::json::object(), ids[step.index]); break;
                case Demo::Kind::mark:
                    if (auto failure = marker->write({ids.begin(), ids.begin() + long(step.index) + 1}))
                        err << "checklist demo: the marker was not written: " << *failure << "\n";
                    break;
                case Demo::Kind::exit: loop.end(0); break;
            }
        }));
    }
    const int status = loop.run();
    timers.clear();
    permissions->window().close();
    marker->remove();
    return status;
}

std::optional<double> PermissionDemoTool::sessionIdle(const EnvMap& environment) {
    if (auto session = SessionIdle::forSession(environment); session && session->available())
        return session->secondsSinceInput();
    return std::nullopt;
}

int PermissionDemoTool::drag(const std::string& paneName, const std::vector<std::string>& arguments,
                             EntryServices& services, const MakeLayer& layer, std::optional<double> idle,
                             std::ostream& out, std::ostream& err) {
    using Demo = qx::QXDragDemo;
    const auto& env = services.environment;
    Lines lines{out, nullptr};
    if (auto folder = Demo::outFolder(arguments)) {
        auto file = std::make_unique<std::ofstream>(std::filesystem::path(*folder) / Demo::outputName,
                                                    std::ios::out | std::ios::trunc);
        if (*file) lines.file = std::move(file);
    }
    if (!Demo::allowed(env, idle)) {
        lines(Demo::refusal(idle));
        return 9;
    }
    const auto pane = qx::QXDragPanes::fromRawValue(paneName);
    if (!pane) {
        lines(Demo::unknownPane(paneName));
        return 2;
    }
    const int length = Demo::runLength(arguments);
    if (!display(err)) return 2;

    NotificationCenter center;
    DemoLoop loop;
    auto permissions = binding(layer, center, loop);
    permissions->configure(false);
    auto& probes = permissions->probes();
    auto reading = [&probes, p = *pane] {
        switch (p) {
            case qx::QXDragPane::accessibility: return probes.accessibility();
            case qx::QXDragPane::screenRecording: return probes.screenRecording();
            case qx::QXDragPane::fullDiskAccess: return probes.fullDiskAccess();
            case qx::QXDragPane::inputMonitoring: return probes.remoteAccess();
        }
        return false;
    };
    const bool grantedAtStart = reading();
    const std::string os = systemVersion();
    lines(Demo::startLine(paneName, std::string(qx::QXDragPanes::title(*pane)), os,
                          AppIdentity::ofThisProcess(Process::launchArguments(), env, {}).bundlePath, grantedAtStart));

    // The card stands in the wizard's window: the window comes first.
    auto& wizard = permissions->wizard();
    wizard.present(false);
    auto& helper = permissions->helper();
    qx::QXPermissionDragHelper::Presentation presentation;
    presentation.pane = *pane;
    presentation.mode = qx::QXDragMode::add;
    presentation.appName = wizard.product().name;
    presentation.openSettings = true;
    if (!grantedAtStart) presentation.probe = reading;
    presentation.onGranted = [&] {
        lines(Demo::grantedLine());
        loop.end(0);
    };
    helper.present(std::move(presentation));

    Demo::Tally tally;
    int t = 0;
    int status = 3;
    auto ticker = MainQueue::every(1.0, [&] {
        Demo::Tick tick;
        tick.t = ++t;
        const auto windows = qx::QXPermissionDragHelper::onScreenWindows();
        for (const auto& w : windows)
            tick.authDialog = tick.authDialog || qx::QXPermissionDragHelper::authOwnerNames().contains(w.owner);
        tick.front = windows.empty() ? "?" : windows.front().owner;
        if (auto* panel = helper.panel(); panel && helper.onScreen() && panel->get_mapped() && panel->get_opacity() > 0) {
            auto* root = panel->get_root();
            graphene_rect_t bounds;
            if (root && gtk_widget_compute_bounds(GTK_WIDGET(panel->gobj()), GTK_WIDGET(root->gobj()), &bounds))
                tick.panel = qx::QXRowFrame{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
        }
        tick.granted = reading();
        tally.add(tick);
        lines(Demo::tickLine(tick));
        if (t < length) return true;
        const auto verdict = Demo::verdict(grantedAtStart, tally);
        status = verdict.status;
        lines(Demo::doneLine(tally, reading(), verdict.text));
        helper.hide();
        loop.end(status);
        return false;
    });
    const int ended = loop.run();
    ScopedTimer stop(std::move(ticker));
    helper.hide();
    permissions->window().close();
    return ended;
}

}  // namespace orlen
