#pragma once
// The shared install lock a running copy holds so the swap helper never
// replaces an installation in use. The lock is held from when it is taken
// until the hold is dropped or the process ends (the kernel lets go then).
// Taking it never blocks the caller: while an install holds the lock, a
// thread waits beside it and takes the hold once the install lets go.
#include <memory>
#include <optional>
#include <string>

namespace qx {

class InstallHold {
public:
    enum class State { idle, beingTaken, held };

    InstallHold();
    // Lets go of the lock; a thread still waiting for it lets go of what it gets.
    ~InstallHold();
    InstallHold(const InstallHold&) = delete;
    InstallHold& operator=(const InstallHold&) = delete;

    // Holds the lock of the install folder `bundle` (a previous copy kept
    // beside one included) in the lock folder `root`. Answers the lock's path
    // when it is held or being taken; nullopt when nothing is held: not an
    // install folder, a hold already taken or under way, or a lock folder or
    // file that cannot be used (each said in the updater log).
    std::optional<std::string> take(const std::string& bundle, const std::string& root);
    State state() const;

    // What the hold shares with a thread waiting for the lock.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace qx
