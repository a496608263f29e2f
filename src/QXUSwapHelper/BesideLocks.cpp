#include "QXUSwapHelper/BesideLocks.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "Platform/DescriptorCalls.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/LockRoot.hpp"
#include "QXUSwap/SwapPaths.hpp"

namespace qx {

namespace {

constexpr const char* kStagingLeft = "; standing down, staging left for the next attempt";

std::string octal(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%o", mode);
    return text;
}

bool groupWritable(const Folder& folder) { return BesideLocks::madeMode(folder.mode()) == 0640; }

}  // namespace

unsigned BesideLocks::madeMode(unsigned folderMode) { return (folderMode & 020) ? 0640u : 0600u; }

const char* BesideLocks::suffix(BesideLock which) {
    return which == BesideLock::lock ? SwapPaths::kLockSuffix : SwapPaths::kGateSuffix;
}

const char* BesideLocks::words(BesideLock which) { return which == BesideLock::lock ? "install lock" : "swap gate"; }

BesideLocks::Opened BesideLocks::openBesideLock(SwapRun& run, const Folder& folder, const std::string& name) {
    Opened out;
    int error = 0;
    bool created = true;
    auto file = orlen::FileLock::openIn(
        folder.handle(), name,
        {.create = true, .exclusive = true, .mode = madeMode(folder.mode()), .followLinks = false},
        &error);
    if (!file && error == EEXIST) {
        created = false;
        file = orlen::FileLock::openIn(folder.handle(), name, {.followLinks = false}, &error);
    }
    if (!file) {
        std::string detail;
        if (error == EACCES || error == EPERM) {
            int statError = 0;
            auto st = folder.handle().statusOf(name, &statError);
            if (!st && statError == ENOENT)
                // Nothing there to blame: the folder itself is closed to this account.
                detail = "; the folder " + folder.path() + " is not writable by this account, so its owner updates it";
            else if (!st)
                detail = "; its owner cannot be read (" + errnoText(statError) + ")";
            else
                detail = "; it belongs to the account " + LockRoot::accountName(run.hooks.besideOwner.value_or(st->owner));
            if (st || statError != ENOENT)
                detail += "; installs run again once its mode lets this account open it (its owner's chmod)";
        }
        out.reason = "cannot be opened (" + errnoText(error) + ")" + detail;
        return out;
    }
    auto st = file->status();
    if (!st || !st->isRegular()) {
        out.reason =
            "is not a regular file (this helper only ever makes a regular file there, so whoever put it there has to "
            "put that back)";
        return out;
    }
    if (auto why = settleBesideFile(run, folder, file->descriptor(), created)) {
        out.reason = *why;
        return out;
    }
    out.file = std::move(file);
    return out;
}

std::optional<std::string> BesideLocks::settleBesideFile(SwapRun& run, const Folder& folder, int descriptor,
                                                         bool created) {
    const auto& hooks = run.hooks;
    const unsigned me = orlen::Process::effectiveUserID();
    int error = 0;
    auto st = orlen::FileStatus::ofDescriptor(descriptor, &error);
    if (!st) return "its status cannot be read (" + errnoText(error) + ")";
    auto ownerOf = [&](const orlen::FileStatus& s) { return created ? s.owner : hooks.besideOwner.value_or(s.owner); };
    const unsigned owner = created ? me : ownerOf(*st);
    if (!created && owner != me) {
        if (!(folder.mode() & 01000)) return std::nullopt;
        const std::string a = LockRoot::accountName(owner);
        return "it belongs to the account " + a +
               " in a folder with the sticky bit, which this account can neither replace nor remove; installs from "
               "this account run again once the file belongs to it (an administrator's chown), and installs from " +
               a + " are unaffected";
    }
    if (created) {
        if (hooks.createdGid) {
            orlen::DescriptorCalls::setGroup(descriptor, *hooks.createdGid);
            st = orlen::FileStatus::ofDescriptor(descriptor, &error);
            if (!st) return "its status cannot be read after its group was set (" + errnoText(error) + ")";
        }
        if (groupWritable(folder) && st->group != folder.gid()) {
            // Only a member of the folder's group may give the file to it;
            // the group read back decides the mode.
            if (!hooks.fchownFails) orlen::DescriptorCalls::setGroup(descriptor, folder.gid());
            st = orlen::FileStatus::ofDescriptor(descriptor, &error);
            if (!st) return "its status cannot be read after its group was set (" + errnoText(error) + ")";
        }
    }
    const unsigned mode = st->mode & 07777;
    const unsigned rule = groupWritable(folder) && st->group == folder.gid() ? 0640 : 0600;
    const unsigned target = created ? rule : ((mode & ~rule) ? (mode & rule) : mode);
    int failed = 0;
    if (target != mode) {
        if (hooks.fchmodFails) failed = EPERM;
        else if (!hooks.fchmodIgnored) failed = orlen::DescriptorCalls::setMode(descriptor, target);
    }
    if (hooks.afterSetMode) hooks.afterSetMode(descriptor);
    if (failed) return "its mode could not be set to " + octal(target) + " (" + errnoText(failed) + ")";
    auto back = orlen::FileStatus::ofDescriptor(descriptor, &error);
    if (!back) return "its status cannot be read back (" + errnoText(error) + ")";
    if (ownerOf(*back) != me) return "it reads back as the account " + LockRoot::accountName(ownerOf(*back)) + "'s, not this account's";
    if (back->mode != target) return "its mode reads back as " + octal(back->mode) + ", not " + octal(target);
    if ((back->mode & 040) && back->group != folder.gid())
        return "it reads back in group " + std::to_string(back->group) + " with group read set, not the folder's group " +
               std::to_string(folder.gid());
    return std::nullopt;
}

LockWait BesideLocks::takeBesideLocks(SwapRun& run, const Folder& folder, const std::vector<std::string>& names,
                                      BesideLock which, double brief, double longCap, HeldLocks& held) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> sorted = names;
    std::ranges::sort(sorted);
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (const auto& name : sorted) {
        const std::string fileName = SwapPaths::recordName(name, suffix(which));
        const std::string path = folder.at(fileName);
        auto opened = openBesideLock(run, folder, fileName);
        if (!opened.file)
            return LockWait::unavailable(std::string("the ") + words(which) + " " + path + " " + opened.reason);
        auto wait = SharedLock::waitExclusive(run, std::move(*opened.file), path, start, brief, longCap, held);
        if (wait.kind != LockWait::Kind::taken) return wait;
    }
    return {};
}

std::optional<std::string> BesideLocks::sideLockRefusal(const LockWait& wait, const std::string& bundle) {
    switch (wait.kind) {
        case LockWait::Kind::taken: return std::nullopt;
        case LockWait::Kind::runningCopies:
            return "the install lock beside " + bundle + " is held shared by another process (not an install of this helper)" +
                   kStagingLeft;
        case LockWait::Kind::anotherSwap: return "another install holds the install lock beside " + bundle + kStagingLeft;
        case LockWait::Kind::unavailable: return wait.text + kStagingLeft;
    }
    return std::nullopt;
}

std::optional<std::string> BesideLocks::gateRefusal(const LockWait& wait, const std::string& bundle) {
    switch (wait.kind) {
        case LockWait::Kind::taken: return std::nullopt;
        case LockWait::Kind::runningCopies:
            return "a copy of the app at " + bundle +
                   " is starting (it holds the swap gate beside it in its launch check); leaving it and the staging alone";
        case LockWait::Kind::anotherSwap:
            return "another process holds the swap gate beside " + bundle +
                   " exclusively; installs run again once that process lets go of it or quits";
        case LockWait::Kind::unavailable: return wait.text;
    }
    return std::nullopt;
}

}  // namespace qx
