#include "SupportSelftest/LocalNetworkFlagSelftest.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "ChannelKeys/LocalNetworkAdoption.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Process.hpp"
#include "Support/SupportSettings.hpp"

namespace orlen {

int LocalNetworkFlagSelftest::selftest(const std::function<void(const std::string&)>& out,
                               const std::filesystem::path& scratchParent, int pid) {
    int failures = 0;
    for (const auto& line : LocalNetworkAdoption::checks()) {
        if (line.starts_with("FAIL ")) ++failures;
        out(line);
    }

    std::string domain = suitePrefix + std::to_string(pid);
    std::error_code error;
    auto folder = scratchParent / domain;
    bool opened = std::filesystem::create_directories(folder, error) && !error;
    if (!opened) {
        out("NOT MEASURED the defaults-suite checks (no suite)");
        ++failures;
    } else {
        {
            Defaults suite(domain, folder, Defaults::Mode::File);
            auto check = [&](bool pass, const char* text) {
                if (!pass) ++failures;
                out(std::string(pass ? "PASS " : "FAIL ") + text);
            };
            LocalNetworkFlag::adoptEarlierInstall(suite);
            check(!LocalNetworkFlag::answered(suite), "CONTROL adopting on an empty store leaves the row to show");
            SupportSettings::meshPort.write(suite, 52671);
            LocalNetworkFlag::adoptEarlierInstall(suite);
            check(LocalNetworkFlag::answered(suite), "CONTROL adopting after a remembered mesh port records the answer");
            suite.removePersistentDomain(domain);
            suite.synchronize();
        }
        std::filesystem::remove_all(folder, error);
    }

    // The checker can fail: the wrong claim that a new computer counts as an
    // earlier install is refused.
    if (!LocalNetworkAdoption::adopts(false, std::nullopt, std::nullopt)) {
        out("FAIL GUARD (expected FAIL) a new computer counted as an earlier install");
        out("PASS GUARD the checker can fail");
    } else {
        out("FAIL GUARD the checker cannot fail");
        ++failures;
    }

    out(failures == 0 ? std::string("local-network: every control passes, every decoy is refused")
                       : "local-network: " + std::to_string(failures) + " failure(s)");
    return failures == 0 ? 0 : 1;
}

int LocalNetworkFlagSelftest::selftest() {
    // The temporary folder as the environment names it: one that cannot be
    // written is reported, never swapped for another.
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path parent = tmp && *tmp ? tmp : "/tmp";
    return selftest([](const std::string& line) { std::cout << line << '\n' << std::flush; }, parent, Process::id());
}

}  // namespace orlen
