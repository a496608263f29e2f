// The rclone back end's listing pass and folder choices: the chosen folders
// listed one after another with "lsjson" on a worker, each result handed to
// the index on the main loop under the ticket the pass started with.
#include <algorithm>
#include <chrono>
#include <thread>

#include "Dropbox/DropboxSource.hpp"
#include "Dropbox/RcloneCommand.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

void DropboxSource::scanRclone(const std::string& rclone) {
    auto admitted = admitPass();
    if (!admitted) return;
    // The index moves to the rclone owner first (a verification instance's
    // in-memory index starts with none), so the pass's results can land.
    if (index_->owner() != viewer()) {
        index_->adopt(viewer());
        publishEntries(false);
    }
    auto ticket = viewerTicket();
    double started = services_.timeline->wall();
    std::weak_ptr<bool> alive = alive_;
    bool verification = verifyFolder_.has_value();
    // The worker reads nothing of the source: only what it was handed.
    std::thread([this, alive, rclone, ticket, started, verification, passFolders = std::move(*admitted)] {
        std::vector<std::string> failed;
        for (const auto& folder : passFolders) {
            MainQueue::post([this, alive, folder] {
                if (alive.lock()) scanningFolder = folder;
            });
            auto output = RcloneCommand::run(rclone, RcloneCommand::listArguments(folder), RcloneCommand::listLimit);
            auto rows = output.ok ? RcloneCommand::rows(folder, output.text) : std::nullopt;
            if (rows) {
                MainQueue::post([this, alive, folder, ticket, verification, rows = std::move(*rows)]() mutable {
                    if (!alive.lock() || !ticket) return;
                    DropboxIndex::Listing listing{std::move(rows), std::nullopt, std::nullopt, 1};
                    if (!index_->apply(folder, std::move(listing), *ticket, viewerTicket(), services_.timeline->wall()))
                        return;
                    if (!verification) saveIndex();
                    publishEntries(true);
                });
            } else {
                failed.push_back(folder);
                MainQueue::post([this, alive, folder, ticket] {
                    if (alive.lock() && ticket)
                        (void)index_->markPrevious(folder, RcloneCommand::failedReason, *ticket, viewerTicket());
                });
            }
        }
        MainQueue::post([this, alive, failed = std::move(failed), started] {
            if (alive.lock()) rclonePassEnded(failed, started);
        });
    }).detach();
}

void DropboxSource::rclonePassEnded(const std::vector<std::string>& failed, double started) {
    scanningFolder = std::nullopt;
    scanning = false;
    double now = services_.timeline->wall();
    lastScanSeconds = now - started;
    if (verifyFolder_) writeVerify();
    verifySpeakerPathIfAsked();
    auto sentence = RcloneCommand::problem(failed);
    problem = sentence;
    auto at = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(now)));
    if (life_.finish(sentence, at)) rescanPending_ = true;
    if (!verifyFolder_ && !sentence) setLastScanDate(now);
    enrichVideos();
    if (rescanPending_) {
        rescanPending_ = false;
        scan();
    }
}

void DropboxSource::loadChoicesRclone(const std::string& rclone) {
    if (!choices->empty()) return;
    std::weak_ptr<bool> alive = alive_;
    std::thread([this, alive, rclone] {
        std::vector<std::string> found;
        for (const auto& parent : choiceSources()) {
            auto output =
                RcloneCommand::run(rclone, RcloneCommand::choiceArguments(parent), RcloneCommand::choiceLimit);
            if (!output.ok) continue;  // a parent that cannot be listed offers nothing
            if (auto paths = RcloneCommand::choicePaths(parent, output.text))
                found.insert(found.end(), paths->begin(), paths->end());
        }
        std::sort(found.begin(), found.end());
        MainQueue::post([this, alive, found = std::move(found)]() mutable {
            if (alive.lock()) choices = std::move(found);
        });
    }).detach();
}

}  // namespace orlen
