#pragma once
// This process as the system sees it: its id and user, the program it runs,
// how it was started, and the exit that runs nothing more.
#include <optional>
#include <string>
#include <vector>

#include "Platform/FileStatus.hpp"

namespace orlen {

struct Process {
    static int id();
    // The process that started this one (1 once it is gone).
    static int parentID();
    // The real and the effective user.
    static unsigned userID();
    static unsigned effectiveUserID();
    // The groups this process holds beside its effective group, ascending.
    static std::vector<unsigned> supplementaryGroups();

    // The program file this process runs (/proc/self/exe): its path as the
    // kernel reports it (" (deleted)" appended once the file is gone), and the
    // file itself.
    static std::optional<std::string> executablePath();
    static std::optional<FileStatus> executableStatus();
    // The file name the program was started through (exec's argument, as
    // given: possibly relative); empty when unknown.
    static std::string launchName();
    // The arguments this process was started with, as the kernel keeps them.
    static std::vector<std::string> launchArguments();

    // Starts this program afresh in this process (same id): the program file
    // it runs, with the arguments it was started with and `environment`
    // ("NAME=value" strings). Returns only when that fails, with the errno.
    static int startAgain(const std::vector<std::string>& environment);

    // Ends the process at once with `status`: no exit handlers, no static
    // destructors, no flushing of standard streams (a program built with the
    // leak checker still has its leak check made first).
    [[noreturn]] static void exitNow(int status);
    // Ends this process at once as SIGKILL would from outside: nothing of it
    // runs afterwards (what a cut-off rehearsal needs).
    [[noreturn]] static void killNow();

    // Asks process `pid` to end (SIGTERM): 0, else the errno (ESRCH when
    // there is no such process).
    static int terminate(int pid);
    // Ends process `pid` at once (SIGKILL): 0, else the errno.
    static int kill(int pid);
    // The start of process `pid` as the kernel records it (clock ticks since
    // boot, the stat record's 22nd field): with the pid, it names one process
    // for good. nullopt when there is no such process.
    static std::optional<std::string> startTime(int pid);
};

// While it lives, the calling thread meets file modes as any account does:
// the three effective capabilities that pass over modes and owners
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER) are set aside, so that
// for root too a file of mode 000 no longer opens. They stay permitted and
// come back when it ends. Threads started meanwhile inherit the reduced set;
// a program started through exec has the system's usual ones.
class ModeOverridesSetAside {
public:
    ModeOverridesSetAside();
    ~ModeOverridesSetAside();
    ModeOverridesSetAside(const ModeOverridesSetAside&) = delete;
    ModeOverridesSetAside& operator=(const ModeOverridesSetAside&) = delete;
    // Whether none of the three is effective now.
    bool holds() const { return holds_; }

private:
    unsigned taken_ = 0;
    bool holds_ = false;
};

}  // namespace orlen
