#pragma once
// The log of the parts a user of this build misses: a scene, a Settings pane,
// a menu action's owner or a start-up step the root has nothing for. Each
// says once "ORLEN_NOT_BUILT: <name> is not part of this build" and the
// caller does nothing in its place. Every launch service is a subsystem's
// own (LaunchServices holds a reference to each), so none of them comes here.
#include <array>
#include <set>
#include <string>
#include <string_view>

namespace orlen {

// The subsystems a user of this build misses, by the names the README's "Not
// built yet" list gives them (a test holds the two to the same names).
// Every subsystem is built: the list is empty.
inline constexpr std::array<std::string_view, 0> notBuiltSubsystems{};

class NotBuiltLog {
public:
    // Says once that `name` is not part of this build.
    void tell(const std::string& name);

    // The names that have said so.
    const std::set<std::string>& told() const { return told_; }

    // "is" for a name of one thing, "are" for a plural one ("the Sonos rooms",
    // "the update card and toast"); a name that starts with a verb's -ing
    // form ("Checking for updates") is one thing.
    static std::string_view verb(std::string_view name);

private:
    std::set<std::string> told_;
};

}  // namespace orlen
