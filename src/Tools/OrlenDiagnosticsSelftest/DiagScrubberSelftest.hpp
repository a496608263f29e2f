#pragma once
// The report scrubber's self-check: the decoys of every rule, the byte and
// header checks, and a known-clean report that must pass.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "OrlenDiagnostics/DiagScrubber.hpp"

namespace orlen {

struct DiagScrubberSelftest {
    // The failure lines, none when every check passed; `cleanBody` with
    // `cleanHeaders` is the known-clean report.
    static std::vector<std::string> selftest(std::string_view cleanBody,
                                             const std::map<std::string, std::string>& cleanHeaders,
                                             const DiagSabotage& sabotage);
};

}  // namespace orlen
