#include "PermissionKit/GrantRoute.hpp"
#include "Core/CompilerAlarms.hpp"

#include <gio/gio.h>

#include "AccessHelper/PointerAccessRules.hpp"
#include "AccessHelper/RemoteAccessRules.hpp"
#include "Platform/FileStatus.hpp"

namespace qx {

namespace {

namespace fs = std::filesystem;

struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using SubprocessRef = std::unique_ptr<GSubprocess, Unref>;

// One run: what the worker is given and what it leaves for the main loop.
struct Run {
    GrantRoute* route;
    std::shared_ptr<bool> alive;
    std::vector<std::string> argv;
    bool started = false;
    int status = 128;
    std::string errors;
};

// On a worker of GLib's pool: starting a program waits for its exec, and the
// run waits for the person at the password prompt; neither may hold the main loop.
void runOnWorker(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* run = static_cast<Run*>(data);
    std::vector<const char*> argv;
    for (const auto& a : run->argv) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    SubprocessRef process(g_subprocess_newv(
        argv.data(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE), &error));
    if (process) {
        run->started = true;
        GBytes* err = nullptr;
        if (g_subprocess_communicate(process.get(), nullptr, nullptr, nullptr, &err, &error)) {
            if (err) {
                gsize size = 0;
                const auto* bytes = static_cast<const char*>(g_bytes_get_data(err, &size));
                run->errors.assign(bytes ? bytes : "", size);
                g_bytes_unref(err);
            }
        } else {
            g_subprocess_wait(process.get(), nullptr, nullptr);
        }
        if (g_subprocess_get_if_exited(process.get()))
            run->status = g_subprocess_get_exit_status(process.get());
        else if (g_subprocess_get_if_signaled(process.get()))
            run->status = 128 + g_subprocess_get_term_sig(process.get());
    }
    g_clear_error(&error);
    g_task_return_boolean(task, TRUE);
}

double now() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

bool rootsAlone(const orlen::FileStatus& s) { return s.owner == 0 && (s.mode & 022) == 0; }

// Each entry from `path` up to "/" (links not followed): a link's own bits
// mean nothing, only who owns it; everything else is root's alone.
bool chainIsRoots(const fs::path& path) {
    for (fs::path at = path;; at = at.parent_path()) {
        auto s = orlen::FileStatus::ofEntry(at);
        if (!s) return false;
        if (s->type == orlen::FileStatus::Type::link ? s->owner != 0 : !rootsAlone(*s)) return false;
        if (at == at.root_path()) return true;
    }
}

std::string lines(const std::string& content) {
    std::string words;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        words += " " + GrantRoute::shellQuoted(std::string_view(content).substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace

GrantRoute::Family GrantRoute::Family::pointer() {
    using R = orlen::PointerAccessRules;
    const std::string reload = "udevadm control --reload";
    const std::string trigger = "udevadm trigger --action=change --sysname-match=uinput";
    return {"pointer-access",
            {{std::string("/") + R::rulesPath, R::udevRules()}, {std::string("/") + R::modulesPath, R::modules()}},
            {"modprobe uinput", reload, trigger},
            {reload, trigger}};
// g++ 12 misreads the standard library's inlined string copies above as
// writing past their buffers, and reports it where the temporaries go, at
// the function's end (a known false alarm of its bounds checks; the code is
// sound).
ORLEN_STRING_COPY_ALARMS_OFF
}
ORLEN_STRING_COPY_ALARMS_ON

GrantRoute::Family GrantRoute::Family::remote() {
    using R = orlen::RemoteAccessRules;
    const std::string after = "systemd-hwdb update";
    const std::string reload = "udevadm control --reload";
    const std::string trigger = "udevadm trigger --action=change --subsystem-match=hidraw --subsystem-match=input";
    return {"remote-access",
            {{std::string("/") + R::rulesPath, R::udevRules()}, {std::string("/") + R::hwdbPath, R::hwdb()}},
            {after, reload, trigger},
            {after, reload, trigger}};
// g++ 12 misreads the standard library's inlined string copies above as
// writing past their buffers, and reports it where the temporaries go, at
// the function's end (a known false alarm of its bounds checks; the code is
// sound).
ORLEN_STRING_COPY_ALARMS_OFF
}
ORLEN_STRING_COPY_ALARMS_ON

GrantRoute::GrantRoute(Family family, Paths paths, std::function<bool()> probe, Options options)
    : family_(std::move(family)), paths_(std::move(paths)), probe_(std::move(probe)), options_(options) {}

GrantRoute::~GrantRoute() { *alive_ = false; }

std::string GrantRoute::shellQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool GrantRoute::safeInstall(const fs::path& helper) {
    if (!helper.is_absolute()) return false;
    std::error_code ec;
    const auto resolved = fs::canonical(helper, ec);
    if (ec) return false;
    auto file = orlen::FileStatus::ofEntry(resolved);
    if (!file || !file->isRegular() || (file->mode & 0100) == 0) return false;
    return chainIsRoots(helper.lexically_normal()) && chainIsRoots(resolved);
}

std::string GrantRoute::sentence(State state, int code) {
    switch (state) {
        case State::idle: return "";
        case State::awaitingPassword: return "Type your password in the prompt that just opened.";
        case State::checking: return "Checking access…";
        case State::granted: return "Access is on.";
        case State::removed: return "Access is off.";
        case State::ruleButNoAccess: return "The rule is installed, but this session has no access.";
        case State::dismissed: return "The password prompt was closed. Press Allow to try again.";
        case State::noAgent: return "No password prompt could open. Copy the command and run it in a terminal.";
        case State::notAuthorised: return "That account may not change device access. Ask an administrator.";
        case State::noUinput: return "This system's kernel has no virtual pointer (uinput).";
        case State::noUdev: return "This system runs no device manager (udev), so device access cannot change.";
        case State::failed: return "Device access could not be changed (code " + std::to_string(code) + ").";
        case State::unsafeInstall:
            return "The access helper is not installed safely, so no password prompt opens. Copy the command and "
                   "run it in a terminal.";
    }
    return "";
}

GrantRoute::State GrantRoute::afterExit(int status, std::string_view errors, Verb verb) {
    switch (status) {
        case 0: return verb == Verb::install ? State::checking : State::removed;
        case 3: return State::noUinput;
        case 4: return State::noUdev;
        // pkexec's own answers: the prompt was closed; no agent, or not allowed.
        case 126: return State::dismissed;
        case 127:
            return errors.find("No authentication agent found") != std::string_view::npos ? State::noAgent
                                                                                          : State::notAuthorised;
        default: return State::failed;
    }
}

std::string GrantRoute::manualCommand(Verb verb) const {
    const char* word = verb == Verb::install ? "install" : "remove";
    if (safeInstall(paths_.helper))
        return "sudo " + shellQuoted(paths_.helper.string()) + " " + family_.name + " " + word;
    std::string command;
    auto then = [&](const std::string& step) { command += (command.empty() ? "" : " && ") + step; };
    if (verb == Verb::install) {
        std::string folders;
        for (const auto& f : family_.files) folders += " " + shellQuoted(fs::path(f.path).parent_path().string());
        then("sudo mkdir -p" + folders);
        for (const auto& f : family_.files)
            then("printf '%s\\n'" + lines(f.content) + " | sudo tee " + shellQuoted(f.path) + " >/dev/null");
    } else {
        std::string files;
        for (const auto& f : family_.files) files += " " + shellQuoted(f.path);
        then("sudo rm -f" + files);
    }
    for (const auto& step : verb == Verb::install ? family_.afterInstall : family_.afterRemove) then("sudo " + step);
    return command;
}

int GrantRoute::start(Verb verb) {
    if (running_) return run_;
    ++run_;
    verb_ = verb;
    exitCode_ = 0;
    if (!safeInstall(paths_.helper)) {
        state = State::unsafeInstall;
        return run_;
    }
    if (!g_file_test(paths_.pkexec.c_str(), G_FILE_TEST_IS_EXECUTABLE)) {
        exitCode_ = -1;
        state = State::noAgent;
        return run_;
    }
    running_ = true;
    state = State::awaitingPassword;
    auto* run = new Run{this,
                        alive_,
                        {paths_.pkexec.string(), "--disable-internal-agent", paths_.helper.string(), family_.name,
                         verb == Verb::install ? "install" : "remove"},
                        false,
                        128,
                        {}};
    // The task's callback runs on the main loop, which start() was called on.
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            auto* run = static_cast<Run*>(g_task_get_task_data(G_TASK(result)));
            if (!*run->alive) return;
            run->route->finished(run->started ? run->status : -1, run->errors);
        },
        nullptr);
    g_task_set_task_data(task, run, [](gpointer data) { delete static_cast<Run*>(data); });
    g_task_run_in_thread(task, runOnWorker);
    g_object_unref(task);
    return run_;
}

void GrantRoute::finished(int status, const std::string& errors) {
    exitCode_ = status;
    // Not started (-1): no pkexec could run, so nothing can ask for the password.
    const State next = status == -1 ? State::noAgent : afterExit(status, errors, verb_);
    state = next;
    if (next != State::checking) {
        running_ = false;
        return;
    }
    checkUntil_ = now() + options_.probeWindow;
    if (checkAccess()) checkTimer_ = orlen::MainQueue::every(options_.probeStep, [this] { return checkAccess(); });
}

bool GrantRoute::checkAccess() {
    const bool access = probe_();
    if (!access && now() < checkUntil_) return true;
    running_ = false;
    state = access ? State::granted : State::ruleButNoAccess;
    return false;
}

}  // namespace qx
