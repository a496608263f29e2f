#include "RemoteHost/RemoteIdentity.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "Core/Ascii.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/ComputerName.hpp"
#include "Platform/Log.hpp"

namespace orlen {
namespace fs = std::filesystem;

const std::string& RemoteIdentity::label() {
    static const std::string name = [] {
        std::string host = computerName();
        return "Orlen Remote (" + (host.empty() ? std::string("Mac") : host) + ")";
    }();
    return name;
}

std::string RemoteIdentity::damagedName(std::chrono::system_clock::time_point now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d-%02d-%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string("remote-identity.damaged-") + stamp + ".json";
}

namespace {

struct LockFile {
    int fd = -1;
    ~LockFile() {
        if (fd >= 0) ::close(fd);  // closing releases the lock
    }
};

}  // namespace

RemoteIdentity::Loaded RemoteIdentity::load(const fs::path& dir, double lockWaitSeconds) {
    if (!fs::exists(dir)) {
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    }
    LockFile lock;
    lock.fd = ::open((dir / "remote-identity.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock.fd < 0) throw IdentityError::io("could not open the identity lock: errno " + std::to_string(errno));
    // Another copy may be loading; wait for it, but never hold up the start for ever.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(lockWaitSeconds);
    for (;;) {
        if (::flock(lock.fd, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw IdentityError::io("could not take the identity lock: errno " + std::to_string(errno));
        if (std::chrono::steady_clock::now() >= deadline)
            throw IdentityError::io("could not take the identity lock: errno " + std::to_string(EWOULDBLOCK) +
                                    " (another copy held it for " + std::to_string(static_cast<int>(lockWaitSeconds)) +
                                    " s)");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    if (InMemoryIdentity::exists(dir)) {
        try {
            auto made = InMemoryIdentity::load(dir, label());
            return {made.identity, made.fingerprint, made.note};
        } catch (const IdentityError& e) {
            if (e.kind() != IdentityError::Kind::damaged) throw;
            fs::path aside = dir / damagedName(std::chrono::system_clock::now());
            // Never over an earlier damaged copy: the move fails when the name is taken.
            ::renameat2(AT_FDCWD, (dir / InMemoryIdentity::fileName).c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
            Log::line(std::string("RemoteIdentity: stored identity preserved as damaged and reset (") + e.what() + ")");
            auto made = InMemoryIdentity::load(dir, label());
            return {made.identity, made.fingerprint,
                    std::string("reset after damage (") + e.what() + "); phones must pair again"};
        }
    }

    auto p12 = AtomicFile::read(dir / "remote-identity.p12");
    auto pass = p12 ? AtomicFile::read(dir / "remote-identity.pass") : std::nullopt;
    if (p12 && pass) {
        std::string phrase(Ascii::trim(*pass, Ascii::whiteSpace));
        fs::path marker = dir / "remote-identity.migrating";
        if (fs::exists(fs::symlink_status(marker))) throw IdentityError::migrationInterrupted();
        if (int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); fd >= 0)
            ::close(fd);
        try {
            auto imported = PKCS12MemoryIdentity::importToMemory(Bytes(p12->begin(), p12->end()), phrase);
            auto made = InMemoryIdentity::adopt(*imported, dir);
            std::error_code ec;
            fs::remove(marker, ec);
            return {made.identity, made.fingerprint, made.note};
        } catch (const std::exception& e) {
            std::error_code ec;
            fs::remove(marker, ec);
            throw IdentityError::migrationFailed(e.what());
        }
    }

    auto made = InMemoryIdentity::load(dir, label());
    return {made.identity, made.fingerprint, made.note};
}

}  // namespace orlen
