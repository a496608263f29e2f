/*
 * Turns a library entry or a series, plus its watch progress, into the plain values a tile draws.
 * Both functions work from their arguments alone and build the look in one pass, with later fields
 * resting on earlier ones: the caption and menu follow from the progress readings, and for a
 * series from the next episode found. The series look keeps a pointer into the show passed in, so
 * that show must outlive it unchanged.
 */
#include "Library/TileLook.hpp"

#include <cmath>
#include <cstdio>

namespace orlen {

namespace {
// Both numbers must be present, so callers check numbered() first. The format has to take exactly
// two long long values; season 2, episode 5 with "Play S%02lldE%02lld" gives "Play S02E05".
std::string episodeCode(const char* format, const UnifiedItem& item) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<long long>(*item.entry.season),
                  static_cast<long long>(*item.entry.episode));
    return text;
}
bool numbered(const UnifiedItem& item) { return item.entry.season && item.entry.episode; }
}  // namespace

ItemTileLook ItemTileLook::of(const UnifiedItem& item, bool isMine, const PlaybackProgress* progress,
                              std::optional<double> fixedRatio, bool peerIsCloud) {
    ItemTileLook look;
    const bool audio = item.entry.kind == "audio";
    look.ratio = fixedRatio ? *fixedRatio : audio ? 1.0 : 2.0 / 3.0;
    look.glyph = audio ? "music.note" : "film";
    const bool inProgress = progress && progress->inProgress();
    const bool finished = progress && progress->finished;
    if (inProgress && progress->fraction() > 0) look.bar = progress->fraction();
    look.watchedBadge = finished;
    // An entry in progress shows its remaining time as the caption and no cloud mark.
    look.cloud = !isMine && peerIsCloud && !inProgress;
    look.caption = inProgress ? progress->remainingLabel() : isMine ? "Your library" : item.peer;
    // Resuming needs a position from the policy's minimum up to, but not including, the duration;
    // otherwise the menu offers a plain "Play".
    look.resumable = progress && !progress->finished && progress->position >= ProgressPolicy::minimumSeconds &&
                     progress->position < progress->duration;

    std::vector<TileMenuItem> play{{look.resumable ? "Resume" : "Play", "play"}};
    if (look.resumable) play.push_back({"Play from the beginning", "playFromStart"});
    look.menu.push_back(std::move(play));
    look.menu.push_back({finished ? TileMenuItem{"Mark as unwatched", "markUnwatched"}
                                  : TileMenuItem{"Mark as watched", "markWatched"}});

    look.accessibilityText = item.entry.title + ", " + (isMine ? std::string("your library") : "from " + item.peer);
    if (progress) {
        if (finished)
            look.accessibilityText += ", watched";
        else
            look.accessibilityText +=
                ", " + std::to_string(static_cast<long long>(std::trunc(progress->fraction() * 100))) +
                " percent watched";
    }
    return look;
}

ShowTileLook ShowTileLook::of(const Show& show, bool isMine, std::optional<double> fixedRatio, bool peerIsCloud,
                              const std::function<bool(const UnifiedItem&)>& isFinished) {
    ShowTileLook look;
    look.ratio = fixedRatio ? *fixedRatio : 2.0 / 3.0;
    std::vector<bool> finished;
    for (const auto& e : show.episodes) {
        finished.push_back(isFinished(e));
        if (finished.back()) ++look.watched;
    }
    std::size_t at = 0;
    // The answers gathered above are reused by position and the episode passed in is ignored, so
    // this relies on nextUp asking from the first episode on, in list order and at most once for
    // each.
    look.nextUp = ShelfGrouping::nextUp(show, [&](const UnifiedItem&) { return bool(finished[at++]); });
    look.allWatched = !show.episodes.empty() && look.watched == show.episodes.size();
    // Three watched episodes of twelve fill 0.25 of the bar; with none watched there is no bar.
    if (!show.episodes.empty() && look.watched >= 1) look.bar = double(look.watched) / double(show.episodes.size());
    look.cloud = !isMine && peerIsCloud;
    // The next episode is named only once something has been watched; an unstarted series shows
    // its subtitle or its peer.
    if (look.allWatched)
        look.caption = "Watched \u00b7 " + show.subtitle();
    else if (look.nextUp && numbered(*look.nextUp) && look.watched >= 1)
        look.caption = episodeCode("Next: S%02lldE%02lld", *look.nextUp);
    else
        look.caption = isMine ? show.subtitle() : show.peer;
    look.badge = std::to_string(show.episodeCount());
    if (look.nextUp) {
        look.menu.push_back(
            {numbered(*look.nextUp) ? episodeCode("Play S%02lldE%02lld", *look.nextUp) : std::string("Play"), "play"});
        // When the next episode is the first one, starting over would repeat the entry above.
        if (look.nextUp->entry.id != show.episodes.front().entry.id)
            look.menu.push_back({"Play from the beginning", "playFromStart"});
    }
    look.accessibilityText = show.name + ", " + show.subtitle() + (look.allWatched ? ", watched" : "");
    return look;
}

}  // namespace orlen
