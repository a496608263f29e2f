#pragma once
// The bridge between the one progress store of the running application
// ("progress.sqlite") and the shell: publishes the store's snapshot as the
// shell's watch state, records the players' reports and answers the tiles'
// "mark watched" and "mark unwatched". When the store cannot be opened the
// session runs without watch progress (one log line, no retry). Main loop.
#include <map>
#include <memory>
#include <string>

#include "MediaLibrary/ProgressStore.hpp"
#include "Mesh/MeshServices.hpp"

namespace orlen {

class WatchProgress {
public:
    WatchProgress(MeshShell& shell, std::string progressPath);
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

private:
    void reload();

    MeshShell& shell_;
    std::unique_ptr<ProgressStore> store_;
    std::map<std::string, PlaybackProgress> cache_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
