#pragma once
// The bridge between the one progress store of the running application
// ("progress.sqlite") and the shell: publishes the store's snapshot as the
// shell's watch state, records the players' reports and answers the tiles'
// "mark watched" and "mark unwatched". When the store cannot be opened the
// session runs without watch progress (one log line, no retry). Main loop.
//
// Opened in the background, the file is made and read on a thread of its own
// (a first start creates it, and the disk's flush can take hundreds of
// milliseconds under load); the snapshot reaches the shell on the main loop.
// Reports and marks made before then wait and are stored, in order, as soon
// as the store is there.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MediaLibrary/ProgressStore.hpp"
#include "Mesh/MeshServices.hpp"

namespace orlen {

class WatchProgress {
public:
    enum class Opening { now, inBackground };

    WatchProgress(MeshShell& shell, std::string progressPath, Opening opening = Opening::now);
    // Waits for a background opening still under way.
    ~WatchProgress();
    WatchProgress(const WatchProgress&) = delete;
    WatchProgress& operator=(const WatchProgress&) = delete;

    // Installs the shell's two mark hooks (replacing earlier ones); they do
    // nothing once this bridge is gone.
    void connect();
    void markWatched(const UnifiedItem& item);
    void markUnwatched(const UnifiedItem& item);
    void record(const UnifiedItem& item, double position, double duration);

    bool hasStore() const { return store_ != nullptr; }
    // False while a background opening has not reached the main loop yet.
    bool opened() const { return !waiting_; }

private:
    struct Opened {
        std::unique_ptr<ProgressStore> store;
        std::map<std::string, PlaybackProgress> snapshot;
    };
    static std::optional<Opened> open(const std::string& path);
    void adopt(std::optional<Opened> opened, const std::string& path);
    // Keeps `write` for when the background opening is done.
    void whenOpen(std::function<void()> write);
    void reload();

    MeshShell& shell_;
    std::unique_ptr<ProgressStore> store_;
    std::optional<std::vector<std::function<void()>>> waiting_;
    std::thread opener_;
    std::map<std::string, PlaybackProgress> cache_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
