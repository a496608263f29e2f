/*
 * Checks how anyAvailable reads a JSON answer: false, true, or no value when the JSON is not an
 * object.
 */
#include "ChannelsSelftest/ProtectedVideoSelftest.hpp"

namespace orlen {

std::vector<std::string> ProtectedVideoSelftest::selftest() {
    std::vector<std::string> failures;
    // An empty optional also differs from false, so an answer that could not be read fails here
    // too.
    if (anyAvailable(std::string(R"({"com.widevine.alpha":false,"com.apple.fps":false})")) != false)
        failures.push_back("protected video: none available");
    if (anyAvailable(std::string(R"({"com.widevine.alpha":true})")) != true)
        failures.push_back("protected video: widevine available");
    if (anyAvailable(std::string("[true]")).has_value()) failures.push_back("protected video: not an object");
    return failures;
}

}  // namespace orlen
