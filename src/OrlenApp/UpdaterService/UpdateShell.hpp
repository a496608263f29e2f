#pragma once
// What the update's hand-over needs of the application shell: the composition
// root implements it over its own quit path and life-cycle news. Main thread.
namespace qx {

class UpdateShell {
public:
    virtual ~UpdateShell() = default;
    // Ends every modal session and transient dialog, so no sheet holds the quit.
    virtual void endModalSessions() = 0;
    // The shell's own quit (its delegate may refuse or put it off).
    virtual void quit() = 0;
    // The will-terminate news, so every shut-down observer still runs.
    virtual void willTerminate() = 0;
    // Ends the process with `status`.
    virtual void exit(int status) = 0;
};

}  // namespace qx
