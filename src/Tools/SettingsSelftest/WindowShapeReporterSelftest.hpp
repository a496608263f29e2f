#pragma once
// The self-test of WindowShapeReporter: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "Settings/WindowShapeReporter.hpp"

namespace orlen {

struct WindowShapeReporterSelftest : WindowShapeReporter {
    // The number format's checks; one message per failure.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
