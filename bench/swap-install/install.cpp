// bench_swap_install HELPER [FILES] [ROUNDS]: in a scratch home, an installed
// application folder and a staged update of FILES files each (sealed), the
// old copy running; starts HELPER's install, ends the old copy (SIGKILL,
// reaped at once) and times, on the boot clock, the helper's line saying the
// copy exited (the log is watched as it grows) and the exec of the reopened
// copy (which notes the boot clock first thing). The peer, in the same
// round: cp -a of the staged tree and sha256sum of its files. Medians of
// ROUNDS rounds (5 by default: the exit lands at a random point of the
// helper's 300 ms poll). With QXU_BENCH_APP_RECORD in its environment the
// program is the test application itself: it appends the boot clock to that
// file and sleeps.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/Seal.hpp"
#include "support/BenchStats.hpp"

namespace fs = std::filesystem;

namespace {

double bootNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int appMain(const char* record) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%.6f\n", bootNow());
    int fd = ::open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!::write(fd, line, static_cast<std::size_t>(n));
        ::close(fd);
    }
    for (;;) ::pause();
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void makeApp(const fs::path& at, const std::string& build, int files, const std::string& self,
             const qx::Seal::KeyPair& key) {
    qx::BundleIdentity identity{"com.example.bench", "Bench App", "1.0", build};
    fs::create_directories((at / qx::BundleIdentity::kRelativePath).parent_path());
    std::ofstream(at / qx::BundleIdentity::kRelativePath) << identity.json();
    fs::create_directories(at / "bin");
    fs::copy_file(self, at / "bin/orlen-player");
    std::string block(16384, 'x');
    for (int i = 0; i < files; ++i) {
        fs::path dir = at / "lib" / std::to_string(i % 40);
        fs::create_directories(dir);
        block[0] = static_cast<char>('a' + i % 26);
        block[1] = build[0];
        std::ofstream(dir / ("f" + std::to_string(i)), std::ios::binary) << block << i;
    }
    if (auto why = qx::Seal::seal(at.string(), key)) {
        std::fprintf(stderr, "cannot seal %s: %s\n", at.c_str(), why->c_str());
        std::exit(1);
    }
}

pid_t start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

double timed(const std::string& command) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "peer failed: %s\n", command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

int main(int argc, char** argv) {
    if (const char* record = std::getenv("QXU_BENCH_APP_RECORD")) return appMain(record);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_swap_install HELPER [FILES] [ROUNDS]\n");
        return 64;
    }
    const std::string helper = argv[1];
    const int files = argc > 2 ? std::atoi(argv[2]) : 3000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    const std::string self = fs::canonical("/proc/self/exe").string();
    const auto key = qx::Seal::KeyPair::generate();

    std::vector<double> downtime, seen, peer;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> jitter(0, 299);
    for (int round = 0; round < rounds; ++round) {
        std::string tmpl = (fs::temp_directory_path() / "bench-swap-install-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) return 1;
        const fs::path top = tmpl;
        const fs::path home = top / "home";
        const fs::path dest = home / ".local/opt/Bench App";
        const fs::path staged = home / ".cache/Orlen Player/QXUpdate/QXUpdate-bench/Bench App";
        const fs::path log = top / "updater.log", record = top / "app-record";
        makeApp(dest, "1", files, self, key);
        makeApp(staged, "2", files, self, key);

        // The peer: copy the staged tree and hash its files, page cache as warm as for the helper.
        peer.push_back(timed("cp -a " + quoted(staged) + " " + quoted(top / "peer") + " && find " + quoted(staged) +
                             " -type f -exec sha256sum {} + >/dev/null"));
        fs::remove_all(top / "peer");

        const pid_t app = start({(dest / "bin/orlen-player").string()}, {{"QXU_BENCH_APP_RECORD", (top / "old-record").string()}});
        while (!fs::exists(top / "old-record")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const pid_t run = start({helper, "install", "--pid", std::to_string(app), "--staged", staged.string(), "--dest",
                                 dest.string(), "--app-id", "com.example.bench", "--staged-id", "com.example.bench",
                                 "--relaunch", "front", "--log", log.string(), "--wait", "60"},
                                {{"HOME", home.string()}, {"QXU_COPY_WAIT", "2"}, {"QXU_BENCH_APP_RECORD", record.string()}});
        // Let the helper reach its wait for the old copy, then end that copy
        // at a random moment of the wait's 300 ms poll.
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + jitter(random)));
        const double exitAt = bootNow();
        ::kill(app, SIGKILL);
        ::waitpid(app, nullptr, 0);
        const std::string mark = "pid " + std::to_string(app) + " exited; swapping";
        double seenAt = 0, execAt = 0;
        const double give = bootNow() + 60;
        while ((seenAt == 0 || execAt == 0) && bootNow() < give) {
            if (seenAt == 0 && fs::exists(log) && slurp(log).find(mark) != std::string::npos) seenAt = bootNow();
            if (execAt == 0 && fs::exists(record)) {
                const std::string text = slurp(record);
                if (text.find('\n') != std::string::npos) execAt = std::strtod(text.c_str(), nullptr);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        int status = 0;
        ::waitpid(run, &status, 0);
        // The reopened copy: every process whose program lies in this round's folder.
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::error_code ec;
            auto exe = fs::read_symlink(entry.path() / "exe", ec).string();
            if (!ec && exe.rfind(top.string() + "/", 0) == 0) ::kill(std::atoi(entry.path().filename().c_str()), SIGKILL);
        }
        if (seenAt == 0 || execAt == 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "round %d: the install did not land (status %d):\n%s", round, status, slurp(log).c_str());
            fs::remove_all(top);
            return 1;
        }
        downtime.push_back(execAt - exitAt);
        seen.push_back((seenAt - exitAt) * 1000);
        fs::remove_all(top);
    }
    const double peerS = orlen::bench::median(peer);
    std::printf("downtime_s %.3f s\n", orlen::bench::median(downtime));
    std::printf("peer_copy_hash_s %.3f s\n", peerS);
    std::printf("limit_downtime_s %.3f s\n", 1.2 * peerS + 0.3);
    std::printf("pid_exit_seen_ms %.1f ms\n", orlen::bench::median(seen));
    std::printf("files %d count\n", files);
    return 0;
}
