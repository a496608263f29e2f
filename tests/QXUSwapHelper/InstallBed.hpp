#pragma once
// The install tests' world: a temporary home with a sealed installed
// application at ~/.local/opt/Orlen Test (its program a real ELF file that
// records its arguments and environment), an update staged under
// $XDG_CACHE_HOME/Orlen Player/QXUpdate/, a desktop entry, and the built
// helper programs (the release qxu-swap and qxu-swap-rehearsal) started as
// separate processes against it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/Seal.hpp"
#include "SwapTestSupport.hpp"

namespace swaptest {

inline std::string rehearsalProgram() { return (test::binaryDir() / "tests/qxu-swap-rehearsal").string(); }
inline std::string recordingApp() { return (test::binaryDir() / "tests/qxu-test-app").string(); }

// A program started with a given environment; killed and reaped when it goes.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, const fs::path& out) {
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            if (!env.contains(kv.substr(0, kv.find('=')))) envText.push_back(kv);
        }
        for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
        std::vector<char*> args, envs;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const auto& e : envText) envs.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr);
        envs.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) ::dup2(fd, 1);
            ::execve(args[0], args.data(), envs.data());
            ::_exit(127);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Its exit status (128 + signal); waits for it at most 120 s.
    int wait() {
        int status = 0;
        bool ended = test::pollFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 120);
        if (!ended) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void killNow() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Starts `argv` as a grandchild that nobody here waits for (so it never lingers
// as this test's zombie); its pid.
inline pid_t startDetached(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t middle = ::fork();
    if (middle == 0) {
        const pid_t inner = ::fork();
        if (inner == 0) {
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            const pid_t self = ::getpid();
            (void)!::write(fds[1], &self, sizeof self);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ::waitpid(middle, nullptr, 0);
    pid_t pid = -1;
    if (::read(fds[0], &pid, sizeof pid) != sizeof pid) pid = -1;
    ::close(fds[0]);
    return pid;
}

inline bool runsFrom(pid_t pid, const fs::path& program) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == program;
}

// A program name of its own for each bed ("qxt-" and 8 hex digits, within
// the kernel's 15 bytes), so that the scans by kernel name of one test never
// see another test's programs.
inline std::string uniqueProgramName() {
    static const unsigned base = static_cast<unsigned>(::getpid()) * 2654435761u;
    static unsigned counter = 0;
    char name[16];
    std::snprintf(name, sizeof name, "qxt-%08x", base + ++counter * 40503u);
    return name;
}

class InstallBed {
public:
    static constexpr const char* kID = "com.example.orlen";

    explicit InstallBed(std::string programName = uniqueProgramName())
        : top_(fs::canonical(test::freshFolder("install"))), programName_(std::move(programName)) {
        fs::create_directories(home() / ".local/opt");
        fs::create_directories(pauses());
        fs::create_directories(entries());
        makeApp(dest(), "1");
        makeApp(staged(), "2");
        writeFile(entries() / "orlen-test.desktop",
                  "[Desktop Entry]\nType=Application\nName=Orlen Test\nExec=\"" + program(dest()).string() +
                      "\" %U\nTryExec=" + program(dest()).string() + "\nIcon=" +
                      (dest() / "share/icon.png").string() + "\nComment=" + dest().string() + " stays\n");
    }
    InstallBed(const InstallBed&) = delete;
    InstallBed& operator=(const InstallBed&) = delete;
    ~InstallBed() {
        for (pid_t pid : copies()) ::kill(pid, SIGKILL);
    }

    const fs::path& top() const { return top_; }
    fs::path home() const { return top_ / "home"; }
    fs::path dest() const { return home() / ".local/opt/Orlen Test"; }
    fs::path final() const { return home() / ".local/opt/Orlen Player Test"; }
    fs::path opt() const { return home() / ".local/opt"; }
    fs::path container() const { return home() / ".cache/Orlen Player/QXUpdate/QXUpdate-a1b2c3"; }
    fs::path staged() const { return container() / "Orlen Test"; }
    fs::path incoming() const { return opt() / ".Orlen Test.incoming"; }
    fs::path log() const { return top_ / "updater.log"; }
    fs::path pauses() const { return top_ / "pauses"; }
    fs::path entries() const { return home() / ".local/share/applications"; }
    fs::path appRecord() const { return top_ / "app-record"; }
    fs::path out() const { return top_ / "helper.out"; }
    const std::string& programName() const { return programName_; }
    // The program of the application folder at `app`.
    fs::path program(const fs::path& app) const { return app / "bin" / programName_; }

    // An application folder of build `build` (version 1.0), its program the
    // recording ELF under this bed's program name, one sentinel file naming the build, `extra` more files,
    // sealed with the tests' publisher key.
    void makeApp(const fs::path& at, const std::string& build, int extra = 0) const {
        qx::BundleIdentity identity{kID, "Orlen Test", "1.0", build, programName_};
        writeFile(at / qx::BundleIdentity::kRelativePath, identity.json());
        fs::create_directories(at / "bin");
        fs::copy_file(recordingApp(), program(at), fs::copy_options::overwrite_existing);
        writeFile(at / ("share/sentinel-" + build), build + "\n");
        writeFile(at / "share/icon.png", "png");
        fs::create_symlink("../share/icon.png", at / "bin/icon-link");
        for (int i = 0; i < extra; ++i)
            writeFile(at / ("share/many/" + std::to_string(i % 37) + "/file-" + std::to_string(i)),
                      std::string(4096 + i, static_cast<char>('a' + i % 26)));
        if (auto why = qx::Seal::seal(at.string(), testPublisher())) throw std::runtime_error(*why);
    }

    std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
        std::map<std::string, std::string> e = {{"HOME", home().string()},
                                                {"XDG_DATA_HOME", (home() / ".local/share").string()},
                                                {"XDG_CACHE_HOME", (home() / ".cache").string()},
                                                {"QXU_TEST_APP_RECORD", appRecord().string()},
                                                {"QXU_COPY_WAIT", "2"}};
        for (auto& [k, v] : extra) e[k] = v;
        return e;
    }
    std::map<std::string, std::string> pauseAt(const std::string& names) const {
        return env({{"QXU_REHEARSAL_PAUSE_AT", names}, {"QXU_REHEARSAL_PAUSE_DIR", pauses().string()}});
    }

    std::vector<std::string> install(const std::string& program, std::vector<std::string> extra = {},
                                     pid_t pid = 0) const {
        std::vector<std::string> a = {program,     "install",      "--pid",        std::to_string(pid),
                                      "--staged",  staged().string(), "--dest",    dest().string(),
                                      "--final",   final().string(),  "--app-id",  kID,
                                      "--staged-id", kID,           "--log",       log().string(),
                                      "--wait",    "30"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    // Runs a helper to its end: its exit status.
    int run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) const {
        Child child(argv, environment, out());
        return child.wait();
    }
    std::string summary() const { return slurp(out()); }
    std::string logText() const { return fs::exists(log()) ? slurp(log()) : ""; }

    bool paused(const std::string& name) const {
        return waitFor([&] { return fs::exists(pauses() / (name + ".paused")); });
    }
    void go(const std::string& name) const { writeFile(pauses() / (name + ".go"), ""); }

    // Processes running a program that is still inside this bed (the reopened copies).
    std::vector<pid_t> copies() const {
        std::vector<pid_t> out;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            auto exe = fs::read_symlink(entry.path() / "exe", ec).string();
            const bool deleted = exe.size() > 10 && exe.compare(exe.size() - 10, 10, " (deleted)") == 0;
            if (!ec && !deleted && exe.rfind(top_.string() + "/", 0) == 0) out.push_back(std::stoi(name));
        }
        return out;
    }

    // What stands at the installed name: the build of the one application
    // folder at the destination or final name, when it is a real folder whose
    // whole tree verifies against its seal and holds its own sentinel only;
    // else why not.
    struct Installed {
        std::string build;
        std::string problem;
    };
    Installed installed() const {
        std::vector<fs::path> found;
        for (const auto& p : {dest(), final()})
            if (fs::is_directory(fs::symlink_status(p))) found.push_back(p);
        if (found.empty()) return {"", "the installed name is missing"};
        if (found.size() > 1) return {"", "both names hold a folder"};
        const fs::path at = found.front();
        qx::Seal seal({testPublisher().publicKey});
        if (int rc = seal.verify(at.string(), qx::Seal::keyID(testPublisher().publicKey)); rc != qx::Seal::kValid)
            return {"", at.string() + " does not verify (" + std::to_string(rc) + ")"};
        auto identity = qx::BundleIdentity::read(at.string());
        if (!identity) return {"", at.string() + " has no identity"};
        int sentinels = 0;
        for (const auto& entry : fs::directory_iterator(at / "share"))
            if (entry.path().filename().string().rfind("sentinel-", 0) == 0) ++sentinels;
        if (sentinels != 1 || !fs::exists(at / ("share/sentinel-" + identity->build)))
            return {"", at.string() + " is mixed"};
        return {identity->build, ""};
    }

    // What a starting copy's launch check sees: no swap record beside either
    // name, and the swap gate free for a shared holder.
    bool launchGatePasses() const {
        for (const char* name : {"Orlen Test", "Orlen Player Test"}) {
            if (fs::exists(fs::symlink_status(opt() / ("." + std::string(name) + ".qxu-record")))) return false;
            const fs::path gate = opt() / ("." + std::string(name) + ".qxu-gate");
            int fd = ::open(gate.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) continue;
            const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
            ::close(fd);
            if (!free) return false;
        }
        return true;
    }

private:
    fs::path top_;
    std::string programName_;
};

}  // namespace swaptest
