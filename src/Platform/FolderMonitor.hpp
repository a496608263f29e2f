#pragma once
// Tells of the files that take a name in one folder (made there, or renamed
// or moved into it, as an atomic replace ends), through a GIO file monitor
// run on a thread of its own: the handler is called on that thread with the
// file's name. Changes made before the monitor exists are not told; callers
// list the folder once after making it.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace orlen {

class FolderMonitor {
public:
    using Handler = std::function<void(const std::string& name)>;

    // `label` names the thread. The folder must exist; when it cannot be
    // watched, `watching()` is false and the handler is never called.
    FolderMonitor(std::filesystem::path folder, std::string label, Handler handler);
    // Stops the thread; no call of the handler runs after it returns.
    ~FolderMonitor();
    FolderMonitor(const FolderMonitor&) = delete;
    FolderMonitor& operator=(const FolderMonitor&) = delete;

    bool watching() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orlen
