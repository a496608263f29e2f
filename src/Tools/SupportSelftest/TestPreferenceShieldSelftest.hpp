#pragma once
// The command-line self-test of the test-instance preference shield
// ("--selftest-pref-shield"), and the two views of a domain it compares.
#include <optional>
#include <string>

#include "Platform/PreferenceStores.hpp"
#include "Support/TestPreferenceShield.hpp"

namespace orlen {

struct TestPreferenceShieldSelftest : TestPreferenceShield {
    // The checks, their lines and the summary on standard output; 0 when
    // every check held, else 1 (3 when the suites could not be opened). Runs
    // on the standard store of `stores` and two suites beside it.
    static int selftestCLI(PreferenceStores& stores);

    // Another process's view of a domain: a child process copies the domain
    // file `stores` use (a missing file is an empty domain); nullopt when the
    // child could not run, failed, took longer than 10 s or left something
    // that is not a JSON object.
    static std::optional<Domain> exported(const PreferenceStores& stores, const std::string& domain);
    // The file's own view of a domain.
    struct FileView {
        bool exists = false;
        std::optional<Domain> contents;  // nullopt when present but unreadable
    };
    static FileView onDisk(const PreferenceStores& stores, const std::string& domain);
};

}  // namespace orlen
