/*
 * Runs the display verdict cases and two checks on the screens the probe's host lists, then logs
 * each failure ahead of one summary line that describes the screens. The failure count is
 * returned, and writeSelftest stores the count it is given in a small file.
 */
#include "TelevisionSelftest/ExtDisplayProbeSelftest.hpp"
#include "Core/CompilerAlarms.hpp"

#include <algorithm>
#include <string>

#include "ChannelKeysSelftest/DisplayVerdictSelftest.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen {

int ExtDisplayProbeSelftest::selftest(const ExtDisplayProbe& probe) {
    const ExtDisplayProbe::Host& host = probe.host();
    auto failures = DisplayVerdictSelftest::selftest();
    auto list = host.screens();
    if (list.empty()) failures.emplace_back("no screens enumerated at all");
    // none_of is true for an empty list as well, so a host without screens adds two failures, this
    // one and the one above.
    if (std::none_of(list.begin(), list.end(), [](const ExtDisplayProbe::Screen& s) { return s.builtin; }))
        failures.emplace_back("no display reported itself built-in (roster cannot label a leg)");
    for (const auto& f : failures) host.log("EXTDISPLAY SELFTEST FAIL: " + f);
    std::string described;
    for (const auto& s : list) described += (described.empty() ? "" : ", ") + s.describes();
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    host.log(std::string("EXTDISPLAY SELFTEST: ") + (failures.empty() ? "PASS" : "FAIL") + " (" +
             std::to_string(list.size()) + " screens: " + described + ")");
ORLEN_STRING_COPY_ALARMS_ON
    return static_cast<int>(failures.size());
}

// AtomicFile::write answers with a value on failure, so an empty answer becomes true here. Mode
// 0600 limits the file to its owner.
bool ExtDisplayProbeSelftest::writeSelftest(const ExtDisplayProbe& probe, int fails) {
    return !AtomicFile::write(probe.host().folder / selftestName, "fails=" + std::to_string(fails) + "\nstate=done\n",
                              0600)
                .has_value();
}

}  // namespace orlen
