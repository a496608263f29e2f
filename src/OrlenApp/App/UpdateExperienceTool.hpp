#pragma once
// "--selftest-update-experience": the application object (no window), the
// updater's service over the run's preference stores, and the update
// experience adopted as the launch adopts it; then its self-test. Prints a
// "FAIL " line per failure and the summary; the exit status.
#include <iosfwd>

namespace orlen {

struct EntryServices;

struct UpdateExperienceTool {
    static int run(EntryServices& services, std::ostream& out);
};

}  // namespace orlen
