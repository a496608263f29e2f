// Title matching of the Dropbox videos: a library store of their own
// ("dropbox-library.sqlite" in the support folder) mirrors the listed videos,
// the enrichment run fills its match columns on a worker, and the matched
// rows become `enrichment`, which decorates the "Dropbox" library.
#include <set>

#include "Dropbox/DropboxSource.hpp"
#include "MediaLibrary/LibraryStore.hpp"
#include "Music/DropboxMusic.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

void DropboxSource::enrichVideos() {
    if (verifyFolder_ || enriching_) return;
    auto opened = LibraryStore::open(services_.support / "dropbox-library.sqlite");
    if (!opened) return;
    std::shared_ptr<LibraryStore> store = std::move(*opened);
    std::vector<MeshEntry> videos;
    for (auto& entry : entries())
        if (entry.kind == "video") videos.push_back(std::move(entry));
    if (videos.empty()) return;
    enriching_ = true;
    auto artwork = services_.support / "artwork";
    std::weak_ptr<bool> alive = alive_;
    threads_.start([this, alive, store, artwork, videos = std::move(videos), makeTMDB = services_.makeTMDB,
                    makeBrainz = services_.makeBrainz, options = services_.enricher, stop = threads_.flag()] {
        std::set<std::string> ids;
        for (const auto& video : videos) {
            // A row that cannot be written is left out; the others go on.
            (void)store->upsert(MediaItem{video.id, MediaKind::video, video.size, 0.0});
            ids.insert(video.id);
        }
        (void)Enricher::retryEpisodeRefusals(*store, ids);
        std::vector<std::string> among(ids.begin(), ids.end());
        auto pending = store->needingMatch(among, MediaKind::video, 1);
        bool unmatched = false;
        if (pending && !pending->empty()) {
            auto tmdb = makeTMDB ? makeTMDB() : nullptr;
            auto brainz = makeBrainz ? makeBrainz() : nullptr;
            unmatched = !brainz;
            if (brainz) {
                // Its requests and waits end with the source.
                if (tmdb) tmdb->setStop(stop);
                brainz->setStop(stop);
                auto stopping = options;
                stopping.stop = stop;
                // No language model on this system, and no sound identification for Dropbox videos.
                Enricher enricher(*store, artwork, tmdb.get(), *brainz, nullptr, nullptr, std::move(stopping));
                (void)enricher.run(Enricher::defaultLimit, ids);
            }
        }
        auto rows = store->listEnriched(20000);
        auto found = rows ? DropboxDecoration::matches(*rows) : DropboxMatches{};
        MainQueue::post([this, alive, unmatched, found = std::move(found)]() mutable {
            if (!alive.lock()) return;
            if (unmatched && !saidNoMatching_)
                logLine("enrichment: no metadata clients were given, so the videos are not matched");
            saidNoMatching_ = saidNoMatching_ || unmatched;
            enrichment = std::move(found);
            enriching_ = false;
            services_.notifications.post(changedNotification);
        });
    });
}

MeshEntry DropboxSource::decorated(MeshEntry entry) const {
    DropboxDecoration::CoverLookup cover;
    if (services_.music) cover = [music = services_.music](const std::string& id) { return music->artworkPath(id); };
    return DropboxDecoration::decorated(std::move(entry), enrichment.get(), cover);
}

}  // namespace orlen
