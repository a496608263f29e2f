#pragma once
// The shared installation lock's folders and files, as the application and
// the swap helper both reach them: the shared root and the lock root (mode
// 01777, every account's files kept apart by the sticky bit) and the lock
// file of an installation in it (mode 0644, only ever opened read-only).
// Link protection may be off on the machine, so each folder is opened through
// its parent's descriptor without following a link, its mode is set through
// its own descriptor, and the lock file is opened relative to the lock root's
// descriptor: swapping a folder for a link between a check and a change
// cannot redirect the change.
#include <optional>
#include <string>

#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileLock.hpp"

namespace qx {

struct LockRoot {
    // Both folders usable, the lock root held open; or the first problem found.
    struct Prepared {
        std::optional<orlen::DirectoryHandle> folder;
        std::optional<std::string> refusal;
    };

    // Makes `sharedRoot` and then `lockRoot` usable: a missing folder is made
    // 01777 whatever the umask, a folder of this account with another mode is
    // set to 01777; a link or a file, another account's folder without the
    // sticky bit, a folder another account (not root) owns, which lets it
    // replace what is inside, and one this account cannot write are refused,
    // each with a sentence naming the folder.
    static Prepared prepareLockRoot(const std::string& sharedRoot, const std::string& lockRoot);
    // The same with the lock root's parent as the shared root.
    static Prepared prepareLockRoot(const std::string& lockRoot);

    struct Opened {
        std::optional<orlen::FileLock> file;
        int error = 0;            // the open's errno when there is no file
        bool notRegular = false;  // something other than a regular file is there
        bool created = false;     // the file did not exist before this open
    };

    // Opens or creates the lock file `name` in the lock root `folder`:
    // read-only, never through a link, never waiting on a FIFO, closed on
    // exec, created 0644; a file of this account is set to 0644. Nothing but
    // a regular file is kept.
    static Opened openLockFile(const orlen::DirectoryHandle& folder, const std::string& name);

    // An account for texts: its login name + " (uid N)" when the user
    // database knows it, else "uid N".
    static std::string accountName(unsigned uid);
};

}  // namespace qx
