/*
 * Runs fixed environments through the rule that picks a sealed, production or local-service
 * account rail, and fixed strings through the local origin filter behind it. The cases share
 * nothing but the failure list, so they can be reordered, and an empty result means every
 * expectation held.
 */
#include "ChannelKeysSelftest/AccountRailSelftest.hpp"

namespace orlen {

std::vector<std::string> AccountRailSelftest::selftest() {
    std::vector<std::string> failures;
    auto expect = [&](bool ok, const std::string& line) {
        if (!ok) failures.push_back(line);
    };
    expect(decide({{"ORLEN_PROBE_X", "1"}}, false) == sealed(), "a probe instance reached the account");
    expect(decide({{"ORLEN_VERIFY_X", "1"}}, false) == sealed(), "a verify instance reached the account");
    expect(decide({{"ORLEN_SUPPORT_DIR", ""}}, false) == production(), "an empty support override sealed the account");
    expect(decide({{"ORLEN_SUPPORT_DIR", "/tmp/s"}}, false) == sealed(), "a throwaway support folder reached the account");
    expect(decide({{"ORLEN_ACCOUNT_HUB", "http://localhost:8080/"}}, true) == localService("http://localhost:8080"),
           "a development build ignored its local account service");
    expect(decide({{"ORLEN_ACCOUNT_HUB", "http://localhost:8080/"}}, false) == production(),
           "a shipped build followed ORLEN_ACCOUNT_HUB");
    // Needs both variables: once the https origin is refused, ORLEN_VERIFY_X must still be
    // consulted, and it seals the rail.
    expect(decide({{"ORLEN_ACCOUNT_HUB", "https://localhost/"}, {"ORLEN_VERIFY_X", "1"}}, true) == sealed(),
           "a refused local origin did not fall through to the test-instance rule");
    expect(localOrigin("http://[::1]:3000") == std::optional<std::string>("http://[::1]:3000"),
           "the IPv6 loopback lost its brackets");
    for (const char* bad : {"https://localhost", "http://localhost/?", "http://localhost/#f", "http://u@localhost",
                            "http://localhost/api", "http://172.32.0.1", "http://192.169.0.1", "http://8.8.8.8"})
        expect(!localOrigin(bad), std::string("accepted ") + bad);
    for (const char* good : {"http://10.1.2.3", "http://172.16.0.1", "http://192.168.1.20", "http://127.5.5.5"})
        expect(localOrigin(good) == std::optional<std::string>(good), std::string("refused ") + good);
    expect(!sealed().opensGate() && production().opensGate() && localService("http://localhost").opensGate(),
           "only the sealed rail may keep the gate shut");
    return failures;
}

}  // namespace orlen
