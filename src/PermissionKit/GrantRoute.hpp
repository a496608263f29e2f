#pragma once
// The route a device grant takes: the access helper's fixed verb for one
// family ("pointer-access" or "remote-access") run as root through pkexec,
// which asks the person for an administrator's password in the desktop's own
// prompt. The rule the helper installs tags the device "uaccess", so the
// active seat's user gets the ACL at once: no new login, never a group.
//
// One run at a time; the run never blocks the main loop (pkexec is started
// and waited for on a worker of GLib's pool, and the end comes back to the
// main loop), and its state is published with a sentence for the grant card. After the helper succeeds the session's reading is asked
// again until it reads true or the probe window ends, since udev applies the
// ACL a moment after the trigger.
//
// Before pkexec is started, the helper and every folder up to "/" must be
// root's and writable by no one else: a helper that another account could
// replace would be run as root with the person's password. Otherwise the
// route stops at `unsafeInstall`, and `manualCommand` spells out the files
// themselves for a terminal.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/MainQueue.hpp"
#include "Platform/Published.hpp"

namespace qx {

class GrantRoute : public orlen::Observable {
public:
    enum class Verb { install, remove };
    enum class State {
        idle,
        awaitingPassword,
        checking,
        granted,
        removed,
        ruleButNoAccess,
        dismissed,
        noAgent,
        notAuthorised,
        noUinput,
        noUdev,
        failed,
        unsafeInstall,
    };

    // What one verb family installs, for the terminal's form without the helper.
    struct Family {
        struct File {
            std::string path;  // absolute, on the running system
            std::string content;
        };
        std::string name;  // the helper's first argument
        std::vector<File> files;
        // The system commands that follow writing (or removing) the files.
        std::vector<std::string> afterInstall;
        std::vector<std::string> afterRemove;

        // The phone trackpad's virtual pointer (uinput).
        static Family pointer();
        // The Apple TV remotes' raw nodes and their hwdb entries.
        static Family remote();
    };

    struct Paths {
        std::filesystem::path pkexec;  // the system's pkexec
        std::filesystem::path helper;  // <prefix>/libexec/orlen-player/orlen-access-helper
    };

    struct Options {
        // How long the reading is asked again after the helper succeeded, and how often.
        double probeWindow = 2.0;
        double probeStep = 0.05;
    };

    // `probe`: the session's reading of this family's grant.
    GrantRoute(Family family, Paths paths, std::function<bool()> probe, Options options);
    ~GrantRoute() override;
    GrantRoute(const GrantRoute&) = delete;
    GrantRoute& operator=(const GrantRoute&) = delete;

    // Starts a run of `verb`: the run's number. While a run is going, a
    // second start starts nothing and answers the running one's number.
    int start(Verb verb);
    bool running() const { return running_; }
    // The verb of the last run started.
    Verb lastVerb() const { return verb_; }

    orlen::Published<State> state{this, State::idle};
    // The helper's (or pkexec's) exit status of the last run that ended; 128
    // plus the signal that ended it; -1 when no pkexec could run.
    int exitCode() const { return exitCode_; }
    std::string sentence() const { return sentence(state.get(), exitCode_); }

    // The command a person can run in a terminal instead: the helper through
    // sudo when it is installed safely, else the files written with tee and
    // the system commands that follow.
    std::string manualCommand(Verb verb) const;

    // The grant card's sentence for `state`; `code` names a failure's status.
    static std::string sentence(State state, int code);
    // How a run that ended with `status` and wrote `errors` ends. Pure.
    static State afterExit(int status, std::string_view errors, Verb verb);
    // The helper and every folder above it (the path as given and with its
    // links resolved) belong to root and are writable by no one else.
    static bool safeInstall(const std::filesystem::path& helper);
    // `text` as one word for the shell: in single quotes, each ' as '\''.
    static std::string shellQuoted(std::string_view text);

    const Family& family() const { return family_; }

private:
    void finished(int status, const std::string& errors);
    // Reads the grant once; true while the window is still open.
    bool checkAccess();

    Family family_;
    Paths paths_;
    std::function<bool()> probe_;
    Options options_;
    int run_ = 0;
    bool running_ = false;
    Verb verb_ = Verb::install;
    int exitCode_ = 0;
    double checkUntil_ = 0;
    orlen::ScopedTimer checkTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
