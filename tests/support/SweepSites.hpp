#pragma once
// The playback sweep's program runs, for its tests and its benchmark, inside a
// mount and network namespace the caller already made: imitation sites of
// the catalogue's hosts on 127.0.0.1:443 over TLS (a hosts file and a
// certificate bundle bound over the system's), and a test instance of the
// built program whose standard error is read for the sweep's lines.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.hpp"
#include "support/FakeService.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace orlen::test {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::optional<std::string>>;

inline constexpr const char* sweepPrefix = "[Orlen sweep] ";

// `file` bound over `target` in this mount namespace.
inline void bindOver(const fs::path& file, const char* target) {
    if (::mount(file.c_str(), target, nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error(std::string("could not bind over ") + target + ": " + std::strerror(errno));
}

// A byte range of `body` as a media element asks for it.
inline FakeReply ranged(const std::string& body, const std::optional<std::string>& range, const std::string& type) {
    std::size_t first = 0, last = body.size() - 1;
    if (range && range->starts_with("bytes=")) {
        const std::string asked = range->substr(6);
        const auto dash = asked.find('-');
        first = std::strtoull(asked.substr(0, dash).c_str(), nullptr, 10);
        if (dash != std::string::npos && dash + 1 < asked.size())
            last = std::min<std::size_t>(last, std::strtoull(asked.substr(dash + 1).c_str(), nullptr, 10));
        if (first > last) return FakeReply::withStatus(416, {{"Content-Range", "bytes */" + std::to_string(body.size())}});
        return {206,
                {{"Content-Type", type},
                 {"Accept-Ranges", "bytes"},
                 {"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                       std::to_string(body.size())}},
                body.substr(first, last - first + 1)};
    }
    return {200, {{"Content-Type", type}, {"Accept-Ranges", "bytes"}}, body};
}

// The imitation sites of `hosts`: the pages of <sites>/<host>/ ("/" is
// index.html; with `anyPath`, that page for every path a host has no file
// for) and the film at "/films/film.webm" on every host.
class ImitationSites {
public:
    ImitationSites(std::filesystem::path folder, std::filesystem::path sites, const std::filesystem::path& film,
                   std::vector<std::string> hosts, std::optional<std::string> anyPath = std::nullopt)
        : folder_(std::move(folder)), sites_(std::move(sites)), hosts_(std::move(hosts)), anyPath_(std::move(anyPath)),
          ca_(TestCA::make(folder_ / "ca")) {
        std::string table = "127.0.0.1 localhost\n::1 localhost\n127.0.0.1";
        for (const auto& h : hosts_) table += " " + h;
        AtomicFile::write(folder_ / "hosts", table + "\n");
        AtomicFile::write(folder_ / "bundle.crt", AtomicFile::read(ca_.certificate()).value_or(""));
        bindOver(folder_ / "hosts", "/etc/hosts");
        bindOver(folder_ / "bundle.crt", "/etc/ssl/certs/ca-certificates.crt");
        film_ = AtomicFile::read(film).value_or("");
        service_ = std::make_unique<FakeService>(ca_, "127.0.0.1", 443, hosts_);
        service_->fallback([this](const FakeRequest& r, std::size_t) { return answer(r); });
    }

    ImitationSites(const ImitationSites&) = delete;
    ImitationSites& operator=(const ImitationSites&) = delete;

    // The requests that named `host`, in arrival order.
    std::vector<FakeRequest> requestsFor(const std::string& host) const {
        std::vector<FakeRequest> out;
        for (auto& r : service_->requests())
            if (hostOf(r) == host) out.push_back(r);
        return out;
    }
    std::size_t count() const { return service_->count(); }
    // Every request as "<method> <host><target>", one a line, for a failure's message.
    std::string described() const {
        std::string out;
        for (auto& r : service_->requests()) out += r.method + " " + hostOf(r) + r.target + "\n";
        return out.empty() ? "no request reached the sites\n" : out;
    }
    bool filmServed() const { return !film_.empty(); }

private:
    static std::string hostOf(const FakeRequest& r) {
        std::string host = r.header("host").value_or("");
        return host.substr(0, host.find(':'));
    }
    FakeReply answer(const FakeRequest& r) const {
        if (r.path == "/films/film.webm") return ranged(film_, r.header("range"), "video/webm");
        const std::string host = hostOf(r);
        if (host.empty() || host.find('/') != std::string::npos || r.path.find("..") != std::string::npos)
            return FakeReply::withStatus(404);
        const auto file = sites_ / host / (r.path == "/" ? "index.html" : r.path.substr(1));
        auto body = fs::is_directory(file) ? std::nullopt : AtomicFile::read(file);
        if (!body && anyPath_) body = AtomicFile::read(sites_ / *anyPath_);
        if (!body) return FakeReply::withStatus(404);
        return {200, {{"Content-Type", "text/html; charset=utf-8"}}, *body};
    }

    std::filesystem::path folder_, sites_;
    std::vector<std::string> hosts_;
    std::optional<std::string> anyPath_;
    TestCA ca_;
    std::string film_;
    std::unique_ptr<FakeService> service_;
};

// A test instance of the program with the sweep's variables, on a private
// session bus of its own; its standard error kept in a file.
class SweepInstance {
public:
    SweepInstance(std::filesystem::path folder, const Env& extra) : folder_(std::move(folder)) {
        Env env = instanceEnv(folder_);
        // The sweep's own variable makes the instance: the test-run marker
        // would select the signed-out verify jars.
        env["ORLEN_VERIFY_TESTRUN"] = std::nullopt;
        env["ORLEN_VERIFY_MAXLIFE"] = "220";
        env["GDK_BACKEND"] = "x11";
        env["WAYLAND_DISPLAY"] = std::nullopt;
        for (auto& [k, v] : extra) env[k] = v;
        writeInstancePreferences(folder_, nlohmann::json{{"orlen.sweep.ownerName", "Ana"}}.dump());
        std::vector<std::string> argv = privateSessionBus();
        argv.push_back(playerBinary().string());
        pid_ = startInGroup(argv, env, errFile_);
    }
    ~SweepInstance() { stop(); }
    SweepInstance(const SweepInstance&) = delete;
    SweepInstance& operator=(const SweepInstance&) = delete;

    // The sweep's lines so far, without their prefix.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        const std::string text = AtomicFile::read(errFile_).value_or("");
        std::size_t at = 0;
        while (at < text.size()) {
            auto end = text.find('\n', at);
            if (end == std::string::npos) break;  // a line still being written
            std::string line = text.substr(at, end - at);
            if (line.starts_with(sweepPrefix)) out.push_back(line.substr(std::strlen(sweepPrefix)));
            at = end + 1;
        }
        return out;
    }
    // The program's process id, -1 once it is reaped.
    pid_t pid() const { return reaped_ ? -1 : pid_; }
    std::string errors() const { return AtomicFile::read(errFile_).value_or(""); }
    bool has(const std::string& line) const {
        auto l = lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    // Waits for a line that begins with `start`.
    [[nodiscard]] bool waitForLine(const std::string& start, double seconds) const {
        return waitFor(
            [&] {
                for (auto& l : lines())
                    if (l.starts_with(start)) return true;
                return ended();
            },
            seconds) &&
               std::ranges::any_of(lines(), [&](const std::string& l) { return l.starts_with(start); });
    }
    [[nodiscard]] bool waitForExit(double seconds) {
        return waitFor([&] { return ended(); }, seconds);
    }
    void stop() {
        if (pid_ <= 0) return;
        if (!ended()) {
            kill(-pid_, SIGTERM);
            if (!waitFor([&] { return ended(); }, 20)) kill(-pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        kill(-pid_, SIGKILL);  // whatever of the group is left
        pid_ = -1;
    }

private:
    bool ended() const {
        if (pid_ <= 0 || reaped_) return true;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        return reaped_;
    }

    std::filesystem::path folder_;
    std::filesystem::path errFile_ = folder_ / "stderr.txt";
    pid_t pid_ = -1;
    mutable int status_ = 0;
    mutable bool reaped_ = false;
};

}  // namespace orlen::test
