// The self-test's fourth group: the run's own copy of the helper program
// (so that its child processes carry a name of their own and never mix with
// another self-test's), and the rule that an install folder a process runs
// from is never moved, whichever spelling of its path the process was
// started through.
#include <filesystem>
#include <system_error>

#include "Platform/Process.hpp"
#include "Platform/ProcStatus.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/RunningCopies.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"

namespace qx {

namespace fs = std::filesystem;

void SelfTest::copyScenarios() {
    // D0: the helper copy.
    {
        const std::string copy = scratch("qxusw-" + std::to_string(orlen::Process::id()));
        std::error_code ec;
        fs::copy_file(program_, copy, fs::copy_options::none, ec);
        if (!ec) fs::permissions(copy, fs::perms(0755), ec);
        if (ec || program_.empty()) {
            fail("NOT MEASURED: the helper could not be copied to this run's own name (" + copy +
                 "), so this run was not kept apart from another selftest of a helper named " +
                 SwapPaths::lastPart(program_));
        } else {
            helperCopy_ = copy;
        }
    }

    // D1: a copy of the application runs from S.old.
    const std::string old = apps("S.old");
    bundle(old, "s.app", "1.0", "1", helperCopy());
    restoreCopySigned_ = sign(old);
    if (!restoreCopySigned_) {
        fail("NOT MEASURED: codesign could not sign the test bundle, so the restore controls did not run");
        return;
    }
    const std::string exe = "/bin/" + SwapPaths::lastPart(helperCopy());
    std::vector<std::string> spellings{scratch("AppsLink/S.old") + exe};
    if (old.rfind("/private/var/", 0) == 0) spellings.push_back(old.substr(std::string("/private").size()) + exe);
    std::vector<std::pair<std::string, int>> started;
    for (const auto& spelling : spellings) {
        const int pid = start({spelling, "--sleep", "20"});
        if (pid < 0)
            fail("NOT MEASURED: could not start a process from the test bundle through " + spelling);
        else
            started.emplace_back(spelling, pid);
    }
    if (started.empty()) return;
    pause(0.4);
    for (const auto& [spelling, pid] : started)
        if (auto path = orlen::ProcStatus::executablePath(pid))
            note("a copy started as " + spelling + " reads in the kernel as " + *path);

    if (!runningFrom(run_, old)) fail("decoy: a process running from the copy was not seen");
    if (!runningFrom(run_, scratch("AppsLink/S.old")))
        fail("decoy: a process was not seen through the copy's symlinked parent");
    const std::string dataVolume = "/System/Volumes/Data" + old;
    if (kind(dataVolume) == Kind::realFolder && !runningFrom(run_, dataVolume))
        fail("decoy: a process running from the copy was not seen through the Data volume's spelling of its folder");
    if (restore("S.old", "S", "s.app", std::nullopt) != Outcome::refused || kind(apps("S")) != Kind::missing)
        fail("decoy: a copy a process runs from was moved");
    for (const auto& [spelling, pid] : started) stop(pid);
}

}  // namespace qx
