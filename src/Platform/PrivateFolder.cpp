#include "Platform/PrivateFolder.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "Platform/FileStatus.hpp"
#include "Platform/Log.hpp"
#include "Platform/Process.hpp"

namespace orlen {
namespace fs = std::filesystem;

namespace {

std::string errnoText(int e) { return std::generic_category().message(e); }

std::string octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

PrivateFolder::Claim failed(PrivateFolder::Outcome outcome, std::string why) {
    PrivateFolder::Claim claim;
    claim.outcome = outcome;
    claim.why = std::move(why);
    return claim;
}

// Each missing level above `path` made 0700, from the top down.
void makeParents(const fs::path& path) {
    fs::path made;
    for (const auto& part : path) {
        made /= part;
        if (made == made.root_path() || FileStatus::ofEntry(made)) continue;
        std::error_code ec;
        if (fs::create_directory(made, ec)) fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
}

}  // namespace

PrivateFolder::Claim PrivateFolder::claim(const fs::path& path) {
    const fs::path parentPath = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return failed(Outcome::failed, "it names no folder");
    makeParents(parentPath);
    int error = 0;
    auto parent = DirectoryHandle::open(parentPath, &error);
    if (!parent) return failed(Outcome::failed, "its parent cannot be opened (" + errnoText(error) + ")");

    bool made = false;
    if (auto before = parent->statusOf(name, &error); !before) {
        if (error != ENOENT) return failed(Outcome::failed, "it cannot be looked at (" + errnoText(error) + ")");
        int e = parent->makeFolder(name, 0700);
        if (e != 0 && e != EEXIST) return failed(Outcome::failed, "it cannot be made (" + errnoText(e) + ")");
        made = e == 0;
    } else if (before->type == FileStatus::Type::link) {
        return failed(Outcome::refused, "it is a link, not a folder");
    } else if (!before->isFolder()) {
        return failed(Outcome::refused, "it is not a folder");
    }
    // Opened without following a link: a link swapped in meanwhile is refused here.
    auto folder = parent->openFolder(name, &error);
    if (!folder) {
        if (error == ELOOP || error == ENOTDIR) return failed(Outcome::refused, "it is a link or not a folder");
        return failed(Outcome::failed, "it cannot be opened (" + errnoText(error) + ")");
    }
    auto st = folder->status(&error);
    if (!st) return failed(Outcome::failed, "it cannot be looked at (" + errnoText(error) + ")");
    if (st->owner != Process::effectiveUserID()) return failed(Outcome::refused, "it belongs to another user");

    Claim claim;
    claim.modeBefore = st->mode & 07777;
    // The umask may have narrowed a folder made here; nothing may widen it.
    if (made) {
        claim.outcome = Outcome::made;
        if (claim.modeBefore != 0700) folder->setMode(0700);
    } else if ((claim.modeBefore & 077) == 0) {
        claim.outcome = Outcome::kept;
    } else {
        if (int e = folder->setMode((claim.modeBefore & 07700) | 0700))
            return failed(Outcome::failed, "others may read it and it cannot be narrowed (" + errnoText(e) + ")");
        claim.outcome = Outcome::tightened;
    }
    claim.folder = std::move(folder);
    return claim;
}

std::optional<std::string> PrivateFolder::line(const fs::path& path, const Claim& claim) {
    switch (claim.outcome) {
    case Outcome::made:
    case Outcome::kept:
        return std::nullopt;
    case Outcome::tightened:
        return path.string() + " could be read by other users (mode " + octal(claim.modeBefore) +
               "); made private (0700)";
    case Outcome::refused:
        return path.string() + " is refused: " + claim.why + "; it is left as it is";
    case Outcome::failed:
        break;
    }
    return path.string() + " could not be made private: " + claim.why;
}

PrivateFolder::Claim PrivateFolder::claimLogged(const fs::path& path, const std::string& tag) {
    Claim made = claim(path);
    if (auto text = line(path, made)) Log::line(tag + *text);
    return made;
}

}  // namespace orlen
