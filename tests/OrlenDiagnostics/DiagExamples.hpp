#pragma once
// The example report the tests share: a user-requested report from a
// 25-minute session of version 2.3.1 (412) on a "Mac14,2" running 15.1.0,
// with two playback errors, one launch and four channel openings.
#include "OrlenDiagnostics/DiagnosticsBundle.hpp"

namespace orlen::test {

inline constexpr const char* exampleBytes =
    R"({"app":"orlen-player","app_build":"412","app_version":"2.3.1","failures":{"playback-error":2},)"
    R"("hardware_model":"Mac14,2","os_version":"15.1.0","reason":"user-request","schema":1,)"
    R"("session_length":"under-1h","usage":{"app-launch":{"count":1},"channel-open":{"count":4,"durations":[1,2,1,0,0]}}})";

inline DiagIdentity exampleIdentity() { return {"2.3.1", "412", "15.1.0", "Mac14,2"}; }

inline DiagnosticsBundle::Usage exampleUsage() {
    return {{UsageEvent::appLaunch, {1, std::nullopt}},
            {UsageEvent::channelOpen, {4, std::vector<std::int64_t>{1, 2, 1, 0, 0}}}};
}

inline DiagnosticsBundle exampleBundle() {
    return DiagnosticsBundle::make(exampleIdentity(), DiagReason::userRequest, SessionLength::bucket(25 * 60),
                                   {{FailureName::playbackError, 2}}, exampleUsage(), DiagSabotage{})
        .value();
}

}  // namespace orlen::test
