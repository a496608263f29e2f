// An update end to end: a sealed install folder in a temporary home runs the
// tests' application (the updater's service and flow, no GTK); a background
// check finds a newer build on a TLS feed of the tests' own, downloads and
// proves it, starts a private copy of the rehearsal build of the swap helper
// and quits; the helper swaps the folders and relaunches the new build, whose
// start counts the swap as taken.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "Core/Base64.hpp"
#include "Core/Bytes.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/Seal.hpp"
#include "support/FakeService.hpp"
#include "support/FileBytes.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace {
namespace fs = std::filesystem;
namespace test = orlen::test;

qx::Seal::KeyPair e2ePublisher() {
    std::string text = test::slurp(test::sourceDir() / "tests/QXUSwapHelper/test-publisher-key");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    auto seed = orlen::Base64::decode(text);
    auto pair = seed ? qx::Seal::KeyPair::fromSeed(orlen::textOf(*seed)) : std::nullopt;
    if (!pair) throw std::runtime_error("the test publisher key does not read");
    return *pair;
}

std::vector<std::string> recorded(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}
int countOf(const std::vector<std::string>& all, const std::string& needle) {
    int n = 0;
    for (auto& l : all) n += l.find(needle) != std::string::npos;
    return n;
}

// The arguments of a running process, from /proc/<pid>/cmdline.
std::vector<std::string> commandLineOf(pid_t pid) {
    std::string bytes = test::slurp("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> out;
    for (std::size_t at = 0; at < bytes.size();) {
        auto end = bytes.find('\0', at);
        if (end == std::string::npos) end = bytes.size();
        out.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

class EndToEndBed {
public:
    EndToEndBed() : top_(fs::canonical(test::freshFolder("update-e2e"))), ca_(test::TestCA::make(top_ / "ca")), server_(&ca_) {
        fs::create_directories(home() / ".local/opt");
        fs::create_directories(run());
        fs::permissions(run(), fs::perms(0700));
        makeApp(installed(), "1.3.9", "139");
        const fs::path release = top_ / "release";
        makeApp(release / "Orlen Test", "1.4.0", "140");
        const fs::path archive = top_ / "update.tar.zst";
        EXPECT_EQ(test::run({"/bin/tar", "--zstd", "-cf", archive.string(), "-C", release.string(), "."}).status, 0);
        const std::string bytes = test::slurp(archive);
        const std::string signature = orlen::Base64::encode(orlen::asBytes(*qx::Seal::sign(key_, bytes)));
        server_.route("/dl/update.tar.zst", test::FakeReply{200, {}, bytes});
        server_.route("/orlen-player/appcast.json",
                      test::FakeReply::json(R"({"version":"1.4.0","build":140,"url":")" + server_.origin() +
                                            R"(/dl/update.tar.zst","sha256":")" + orlen::Sha256::hex(bytes) +
                                            R"(","signature":")" + signature + "\"}"));
    }

    fs::path home() const { return top_ / "home"; }
    fs::path run() const { return top_ / "run"; }
    fs::path installed() const { return home() / ".local/opt/Orlen Test"; }
    fs::path record() const { return top_ / "record"; }
    fs::path log() const { return home() / ".local/state/Orlen Test/Logs/updater.log"; }
    fs::path pauses() const { return top_ / "pauses"; }
    std::string program() const { return "qxe-" + std::to_string(::getpid()); }

    void makeApp(const fs::path& at, const std::string& version, const std::string& build) {
        qx::BundleIdentity identity{"com.example.orlen", "Orlen Test", version, build, program()};
        test::writeFile(at / qx::BundleIdentity::kRelativePath, identity.json());
        fs::create_directories(at / "bin");
        fs::copy_file(test::binaryDir() / "tests/qxu-update-test-app", at / "bin" / program());
        // The install-folder rule looks for the standard program too; the
        // bundle names its own, so scans by program name see only this test's.
        fs::copy_file(test::binaryDir() / "tests/qxu-update-test-app", at / qx::BundleIdentity::kExecutable);
        test::writeFile(at / ("share/sentinel-" + build), build + "\n");
        ASSERT_FALSE(qx::Seal::seal(at.string(), key_));
    }

    std::map<std::string, std::string> env() const {
        return {{"HOME", home().string()},
                {"XDG_CACHE_HOME", (home() / ".cache").string()},
                {"XDG_STATE_HOME", (home() / ".local/state").string()},
                {"XDG_DATA_HOME", (home() / ".local/share").string()},
                {"XDG_RUNTIME_DIR", run().string()},
                {"QXU_E2E_FEED", server_.origin()},
                {"QXU_E2E_CA", ca_.certificate()},
                {"QXU_E2E_KEY", qx::Seal::keyText(key_.publicKey)},
                {"QXU_E2E_HELPER", (test::binaryDir() / "tests/qxu-swap-rehearsal").string()},
                {"QXU_E2E_RECORD", record().string()},
                {"QXU_COPY_WAIT", "2"}};
    }

    // Starts the installed application with `extra` in its environment.
    pid_t start(const std::map<std::string, std::string>& extra = {}) {
        auto all = env();
        for (auto& [k, v] : extra) all[k] = v;
        std::vector<std::string> text;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            const std::string name = kv.substr(0, kv.find('='));
            if (!all.contains(name) && !name.starts_with("QX") && name != "INVOCATION_ID") text.push_back(kv);
        }
        for (auto& [k, v] : all) text.push_back(k + "=" + v);
        const std::string exe = (installed() / "bin" / program()).string();
        std::vector<char*> envs;
        for (auto& t : text) envs.push_back(t.data());
        envs.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            char* args[] = {const_cast<char*>(exe.c_str()), nullptr};
            ::execve(exe.c_str(), args, envs.data());
            ::_exit(127);
        }
        app_ = pid;
        return pid;
    }
    // The application's exit status (-1 when it did not end).
    int waitApp() {
        int status = 0;
        if (!test::pollFor([&] { return ::waitpid(app_, &status, WNOHANG) == app_; }, 120)) return -1;
        app_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The swap helper's pid once its private copy runs, else -1.
    pid_t helper() const {
        for (auto& e : fs::directory_iterator("/proc")) {
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::error_code ec;
            auto exe = fs::read_symlink(e.path() / "exe", ec);
            if (!ec && exe.string().starts_with((run() / "qxu-swap.orlen-player.").string())) return std::stoi(name);
        }
        return -1;
    }
    std::vector<std::string> privateFolders() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(run())) out.push_back(e.path().filename().string());
        return out;
    }
    std::string installedVersion() const {
        auto id = qx::BundleIdentity::read(installed().string());
        return id ? id->version : "";
    }
    ~EndToEndBed() {
        if (app_ > 0) {
            ::kill(app_, SIGKILL);
            ::waitpid(app_, nullptr, 0);
        }
    }

private:
    fs::path top_;
    test::TestCA ca_;
    test::FakeService server_;
    qx::Seal::KeyPair key_ = e2ePublisher();
    pid_t app_ = -1;
};

}  // namespace

TEST(UpdateEndToEnd, ABackgroundCheckLandsTheNewBuildAndItsNextStartCountsIt) {
    EndToEndBed bed;
    const pid_t app = bed.start();
    pid_t helper = -1;
    ASSERT_TRUE(test::pollFor([&] { return (helper = bed.helper()) > 0; })) << "no swap helper ran";
    const auto argv = commandLineOf(helper);
    ASSERT_EQ(argv.size(), 25u);
    const std::string dest = bed.installed().string();
    std::vector<std::string> want{"install",       "--pid",     std::to_string(app), "--wait", "180",
                                  "--staged",      "",          "--dest",            dest,     "--final",
                                  dest,            "--app-id",  "com.example.orlen", "--staged-id",
                                  "com.example.orlen", "--team", argv[17],          "--relaunch",
                                  "background",    "--log",     bed.log().string(),  "--cleanup",
                                  "--pid-start",   argv[24]};
    want[6] = argv[7];
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), want);
    EXPECT_TRUE(argv[7].ends_with("/.cache/Orlen Player/QXUpdate/QXUpdate-orlen-player-1.4.0-140/Orlen Test"))
        << argv[7];
    EXPECT_EQ(argv[17].size(), 10u) << "the publisher key's id";
    EXPECT_TRUE(argv[24].find('.') != std::string::npos) << "the start time as seconds.microseconds";

    EXPECT_EQ(bed.waitApp(), 0);
    auto first = recorded(bed.record());
    EXPECT_EQ(countOf(first, "quit"), 1) << "the application quit through its shell";
    EXPECT_EQ(countOf(first, "will terminate"), 0);

    // The relaunched build starts, finds the swap took, checks and ends.
    ASSERT_TRUE(test::pollFor([&] { return countOf(recorded(bed.record()), "done") == 1; }, 120));
    auto all = recorded(bed.record());
    EXPECT_EQ(countOf(all, "just updated 1.4.0"), 1);
    ASSERT_EQ(countOf(all, "start "), 2);
    EXPECT_EQ(countOf(all, "background=1"), 1) << "relaunched in the background";
    EXPECT_EQ(bed.installedVersion(), "1.4.0");
    EXPECT_TRUE(fs::exists(bed.installed() / "share/sentinel-140"));
    EXPECT_TRUE(test::pollFor([&] { return bed.privateFolders().empty(); })) << "the helper's folder stays";
    // Beside the install folder only its lock and gate files stay: no swap
    // record, previous copy or incoming copy; and the staging is gone.
    std::vector<std::string> beside;
    EXPECT_TRUE(test::pollFor([&] {
        beside.clear();
        for (auto& e : fs::directory_iterator(bed.installed().parent_path())) {
            const std::string name = e.path().filename();
            if (!name.ends_with(".qxu-lock") && !name.ends_with(".qxu-gate")) beside.push_back(name);
        }
        return beside == std::vector<std::string>{"Orlen Test"};
    })) << testing::PrintToString(beside);
    EXPECT_FALSE(fs::exists(argv[7]));
    const auto log = recorded(bed.log());
    EXPECT_GT(countOf(log, " app: "), 0);
    EXPECT_GT(countOf(log, " shim: "), 0);
}

// The helper killed at its exchange: the install folder stays whole, and the
// next check lands the update.
TEST(UpdateEndToEnd, AHelperKilledAtTheExchangeLeavesAWholeFolderAndTheNextCheckLands) {
    EndToEndBed bed;
    fs::create_directories(bed.pauses());
    bed.start({{"QXU_REHEARSAL_PAUSE_AT", "exchange"}, {"QXU_REHEARSAL_PAUSE_DIR", bed.pauses().string()}});
    ASSERT_TRUE(test::pollFor([&] { return fs::exists(bed.pauses() / "exchange.paused"); }));
    EXPECT_EQ(bed.waitApp(), 0);
    const pid_t helper = bed.helper();
    ASSERT_GT(helper, 0);
    const auto killedFolder = bed.privateFolders();
    ASSERT_EQ(killedFolder.size(), 1u);
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    ASSERT_TRUE(test::pollFor([&] { return bed.helper() < 0; }));
    // Paused before the exchange: the installed build is whole and untouched.
    EXPECT_EQ(bed.installedVersion(), "1.3.9");
    EXPECT_TRUE(qx::BundleIdentity::isInstallFolder(bed.installed().string()));
    EXPECT_TRUE(fs::exists(bed.installed() / "share/sentinel-139"));

    // The next start's check lands it; its helper settles what the kill left.
    fs::remove(bed.record());
    bed.start();
    EXPECT_EQ(bed.waitApp(), 0);
    ASSERT_TRUE(test::pollFor([&] { return countOf(recorded(bed.record()), "done") == 1; }, 120));
    EXPECT_EQ(bed.installedVersion(), "1.4.0");
    EXPECT_EQ(countOf(recorded(bed.record()), "just updated 1.4.0"), 1);
    // Its own folder goes; the killed helper's is swept once it is an hour old.
    EXPECT_TRUE(test::pollFor([&] { return bed.privateFolders() == killedFolder; }));
}

// A quit the application refuses: the hand-over's grace ends, the
// will-terminate observers run, the process exits 0 and the update lands.
TEST(UpdateEndToEnd, ARefusedQuitStillEndsTheProcessAndTheUpdateLands) {
    EndToEndBed bed;
    bed.start({{"QXU_E2E_REFUSE_QUIT", "1"}});
    EXPECT_EQ(bed.waitApp(), 0);
    auto first = recorded(bed.record());
    EXPECT_EQ(countOf(first, "quit refused"), 1);
    EXPECT_EQ(countOf(first, "will terminate"), 1);
    EXPECT_EQ(countOf(first, "quit"), 1) << "only the refusal: the loop never ended on its own";
    ASSERT_TRUE(test::pollFor([&] { return countOf(recorded(bed.record()), "done") == 1; }, 120));
    EXPECT_EQ(bed.installedVersion(), "1.4.0");
    const auto log = recorded(bed.log());
    EXPECT_EQ(countOf(log, "quit was refused (an unsaved document or a delegate said no); exiting so the staged update "
                           "can install"),
              1);
}
