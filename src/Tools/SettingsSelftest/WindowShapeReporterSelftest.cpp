#include "SettingsSelftest/WindowShapeReporterSelftest.hpp"

#include <cmath>
#include <limits>

namespace orlen {

std::vector<std::string> WindowShapeReporterSelftest::selftest() {
    std::vector<std::string> failures;
    if (pt(780) != "780") failures.push_back("window shape: an ordinary width did not print");
    if (pt(0) != "0") failures.push_back("window shape: zero did not print");
    if (pt(std::numeric_limits<double>::infinity()) != "unbounded")
        failures.push_back("window shape: an infinite size did not print as unbounded");
    if (pt(std::numeric_limits<double>::quiet_NaN()) != "unbounded")
        failures.push_back("window shape: a size that is not a number did not print as unbounded");
    if (pt(1'000'000) != "unbounded") failures.push_back("window shape: a million did not print as unbounded");
    return failures;
}

}  // namespace orlen
