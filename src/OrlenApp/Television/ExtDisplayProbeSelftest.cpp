/*
 * Counts failures in the verdict rules and in the host's screen list, logs them with a PASS or
 * FAIL line, and writes a count to a small file in the run's folder.
 */
#include "Television/ExtDisplayProbe.hpp"

#include <algorithm>
#include <string>

#include "Platform/AtomicFile.hpp"

namespace orlen {

int ExtDisplayProbe::selftest() {
    auto failures = DisplayVerdict::selftest();
    auto list = host_.screens();
    if (list.empty()) failures.emplace_back("no screens enumerated at all");
    // An empty list also satisfies none_of, so zero screens add two failures: this one and the one
    // above.
    if (std::none_of(list.begin(), list.end(), [](const Screen& s) { return s.builtin; }))
        failures.emplace_back("no display reported itself built-in (roster cannot label a leg)");
    for (const auto& f : failures) log("EXTDISPLAY SELFTEST FAIL: " + f);
    std::string described;
    for (const auto& s : list) described += (described.empty() ? "" : ", ") + s.describes();
    log(std::string("EXTDISPLAY SELFTEST: ") + (failures.empty() ? "PASS" : "FAIL") + " (" +
        std::to_string(list.size()) + " screens: " + described + ")");
    return static_cast<int>(failures.size());
}

bool ExtDisplayProbe::writeSelftest(int fails) const {
    // AtomicFile::write yields a value only on failure, hence the negation.
    return !AtomicFile::write(host_.folder / selftestName, "fails=" + std::to_string(fails) + "\nstate=done\n", 0600)
                .has_value();
}

}  // namespace orlen
