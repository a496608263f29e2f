/*
 * Loads this computer's TLS identity for the remote while holding a lock file, so two copies of
 * the app cannot create or convert it at once. An identity already in the current format is
 * preferred; a damaged one is set aside and replaced. Failing that, an older PKCS#12 file and its
 * passphrase are converted, and otherwise InMemoryIdentity::load supplies the identity. The
 * returned note tells the caller what happened.
 */
#include "RemoteHost/RemoteIdentity.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Core/Ascii.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/ComputerName.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"

namespace orlen {
namespace fs = std::filesystem;

std::string RemoteIdentity::labelFor(const std::string& host) {
    return "Orlen Remote (" + (host.empty() ? std::string("computer") : host) + ")";
}

// Computed on first use and kept, so a computer renamed while the app runs keeps the same label
// until the next launch.
const std::string& RemoteIdentity::label() {
    static const std::string name = labelFor(computerName());
    return name;
}

// Names the set-aside file by UTC time, with dashes in place of colons. tm_year counts from 1900
// and tm_mon from 0, so 124 and 2 become 2024 and 03. The name is exact to the second, so two
// resets within one second get the same name.
std::string RemoteIdentity::damagedName(std::chrono::system_clock::time_point now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[80];  // room for any int in each field, not only a calendar's
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d-%02d-%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string("remote-identity.damaged-") + stamp + ".json";
}

RemoteIdentity::Loaded RemoteIdentity::load(const fs::path& dir, double lockWaitSeconds) {
    // Permissions are narrowed to the owner only on a folder made here; an existing one keeps its
    // own.
    if (!fs::exists(dir)) {
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    }
    int error = 0;
    // Closing the file (when `lock` goes) releases the lock.
    auto lock = FileLock::open(dir / "remote-identity.lock", {.create = true, .mode = 0600, .followLinks = false}, &error);
    if (!lock) throw IdentityError::io("could not open the identity lock: errno " + std::to_string(error));
    // Another copy may be loading; wait for it, but never hold up the start for ever.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(lockWaitSeconds);
    for (;;) {
        error = lock->tryLock(FileLock::Kind::exclusive);
        if (error == 0) break;
        if (error != EWOULDBLOCK && error != EINTR)
            throw IdentityError::io("could not take the identity lock: errno " + std::to_string(error));
        // Tested after an attempt, so even a wait of 0 tries the lock once. The steady clock keeps
        // the limit true if the system time is changed.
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
            // Only damage justifies a new identity, because it makes every phone pair again. Other
            // errors, such as a failed read, go to the caller with the file left in place.
            if (e.kind() != IdentityError::Kind::damaged) throw;
            fs::path aside = dir / damagedName(std::chrono::system_clock::now());
            // Never over an earlier damaged copy: the move fails when the name is taken.
            FileSystem::renameNoReplace(dir / InMemoryIdentity::fileName, aside);
            Log::line(std::string("RemoteIdentity: stored identity preserved as damaged and reset (") + e.what() + ")");
            auto made = InMemoryIdentity::load(dir, label());
            // RemoteControl::start searches this note for "pair again" to tell the user about the
            // reset, so those words must stay.
            return {made.identity, made.fingerprint,
                    std::string("reset after damage (") + e.what() + "); phones must pair again"};
        }
    }

    auto p12 = AtomicFile::read(dir / "remote-identity.p12");
    auto pass = p12 ? AtomicFile::read(dir / "remote-identity.pass") : std::nullopt;
    if (p12 && pass) {
        std::string phrase(Ascii::trim(*pass, Ascii::whiteSpace));
        fs::path marker = dir / "remote-identity.migrating";
        // Looks at the marker itself without following a link, so a dangling symlink counts too.
        // Both outcomes below remove the marker, so one found here means an earlier conversion was
        // cut off midway, and loading stops instead of repeating it.
        if (fs::exists(fs::symlink_status(marker))) throw IdentityError::migrationInterrupted();
        FileSystem::createExclusive(marker, 0600);
        try {
            auto imported = PKCS12MemoryIdentity::importToMemory(Bytes(p12->begin(), p12->end()), phrase);
            auto made = InMemoryIdentity::adopt(*imported, dir);
            std::error_code ec;
            fs::remove(marker, ec);
            return {made.identity, made.fingerprint, made.note};
        } catch (const std::exception& e) {
            std::error_code ec;
            fs::remove(marker, ec);
            // Thrown after the marker is gone, so the next start can try the conversion again.
            throw IdentityError::migrationFailed(e.what());
        }
    }

    auto made = InMemoryIdentity::load(dir, label());
    return {made.identity, made.fingerprint, made.note};
}

}  // namespace orlen
