// The cover pass of the Dropbox music store: albums with tag names and no
// picture get a front cover from Cover Art Archive, found through the
// MusicBrainz recording that best matches one of their tracks, in batches of
// at most 60 albums on a thread of their own.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "I18n/CaseMapping.hpp"
#include "MediaMetadata/MusicBrainz.hpp"
#include "MediaShell/MusicModel.hpp"
#include "Music/DropboxMusic.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Log.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t coverBatch = 60;
// Batches start more than this far apart.
constexpr double batchSpacing = 120;
// The next batch while albums wait.
constexpr double nextCoverBatch = 300;

bool isPNG(std::string_view bytes) { return bytes.starts_with("\x89PNG"); }

}  // namespace

// The tally of one pass, shared by its main-loop steps: recordCover() counts up and endCovers()
// receives the totals.
struct DropboxMusic::CoverCounts {
    int found = 0;
    int missed = 0;
};

// Tells whether a miss noted under this key is younger than missMemory. A missing or unreadable
// row counts as no miss, so the album is asked for again.
bool DropboxMusic::missedLately(std::string_view key, double now) {
    const std::optional<std::string> value = metaGet(key);
    if (!value) return false;
    double at = 0;
    const char* end = value->data() + value->size();
    auto [stop, ec] = std::from_chars(value->data(), end, at);
    // The whole text must be a number: "12x" stops early and is turned down. The finite check is
    // needed because from_chars also accepts "inf" and "nan".
    if (ec != std::errc() || stop != end || !std::isfinite(at)) return false;
    return now - at < missMemory;
}

// to_chars writes the shortest text that reads back as the same double, whatever the locale, which
// is the form missedLately() parses.
void DropboxMusic::recordMiss(std::string_view key, double now) {
    char text[64];
    auto [stop, ec] = std::to_chars(text, text + sizeof text, now);
    if (ec == std::errc()) metaSet(key, std::string_view(text, static_cast<std::size_t>(stop - text)));
}

// Groups the listed tracks by album key and returns one candidate for each album that still needs
// a cover. Tracks not yet tagged, or with provisional names, are passed over, since a search needs
// real names.
std::vector<DropboxMusic::CoverCandidate> DropboxMusic::coverCandidates() {
    const double now = services_.clock->wall();
    std::vector<CoverCandidate> out;
    std::unordered_map<std::string, std::size_t> at;
    // Keys already turned away, so that a miss row is read once per album.
    std::unordered_set<std::string> left;
    for (const MeshEntry& e : entries_) {
        auto row = rows_.find(e.id);
        if (row == rows_.end() || !row->second.taggedAt) continue;
        MusicNames::Names n = MusicNames::names(e.id, &row->second);
        if (n.provisional) continue;
        std::string key = AlbumGroup::key(n.artist, n.album);
        if (albumArt_.contains(key) || left.contains(key)) continue;
        // Later tracks of an album only add their id; the title to search by stays that of the
        // first. Tracks a and b of one album and c of another give two candidates, with ids {a, b}
        // and {c}.
        if (auto found = at.find(key); found != at.end()) {
            out[found->second].ids.push_back(e.id);
            continue;
        }
        const std::string joined = unicode::lower(n.artist + " " + n.album);
        if (joined.find("unknown") != std::string::npos || joined.find("loose tracks") != std::string::npos ||
            missedLately("cover-miss:" + key, now)) {
            left.insert(std::move(key));
            continue;
        }
        // The index is out.size() before the push, and the key is copied here because the next
        // line moves it away.
        at.emplace(key, out.size());
        out.push_back(CoverCandidate{std::move(key), std::move(n.artist), std::move(n.album), std::move(n.title), {e.id}});
    }
    // The albums with most tracks come first, so they survive the batch limit; equal ones keep the
    // order of the listing.
    std::stable_sort(out.begin(), out.end(),
                     [](const CoverCandidate& a, const CoverCandidate& b) { return a.ids.size() > b.ids.size(); });
    return out;
}

// Every failure, be it a transport error or a status other than 200, comes back as none, and the
// caller goes on to the next address.
std::optional<std::string> DropboxMusic::fetch(HttpClient& client, const std::string& url, const std::string& contact) {
    HttpClient::Request request;
    request.url = url;
    request.headers = {{"User-Agent", "OrlenPlayer ( " + contact + " )"}};
    // The whole attempt, redirects to the image's host included; a caller
    // therefore never waits longer than this for an answer.
    request.totalLimit = 20;
    request.maxBody = HttpClient::imageBodyCap;
    HttpClient::Response response = client.get(request);
    if (response.error || response.status != 200) return std::nullopt;
    return std::move(response.body);
}

void DropboxMusic::joinBatch(std::thread& thread) {
    // The batch before has posted its end step; its thread is leaving.
    if (thread.joinable()) thread.join();
}

MusicBrainz::Options DropboxMusic::brainzOptions() const {
    const Lookups& lookups = services_.lookups;
    MusicBrainz::Options options;
    options.base = lookups.musicBrainz;
    options.now = lookups.now;
    // Without waits of its own, the client's pauses end with the store.
    options.sleep = lookups.pause ? lookups.pause
                                  : std::function<void(double)>([link = link_](double s) { link->pause(s); });
    return options;
}

// Starts one batch if none is running, the store is not busy and the spacing has passed. The
// thread does the searching, downloading and file writing; records change only in steps it hands
// to the main loop.
void DropboxMusic::fetchMissingCovers() {
    const double now = services_.clock->wall();
    if (coverPassRunning_ || running.get() || now - lastCoverPass_ <= batchSpacing) return;
    // The covers as the records now give them; a publication that saw
    // these records already holds them.
    if (publishedRows_ != rowsVersion_) publishGroups();
    std::vector<CoverCandidate> candidates = coverCandidates();
    if (candidates.empty()) return;
    // Set only once there is something to ask for, so a call that finds no candidates does not
    // hold back the next one.
    lastCoverPass_ = now;
    const std::size_t asked = std::min(candidates.size(), coverBatch);
    // With 75 candidates, 60 are asked for and 15 wait for a later batch.
    const std::size_t waiting = candidates.size() - asked;
    char line[128];
    std::snprintf(line, sizeof line, "ORLEN_COVERS pass: %d albums without a cover, asking for %d",
                  static_cast<int>(candidates.size()), static_cast<int>(asked));
    Log::line(line);
    candidates.resize(asked);
    coverPassRunning_ = true;
    // Assigning to a std::thread that is still joinable ends the process, so the earlier one is
    // joined first.
    joinBatch(coverThread_);
    if (!images_) images_ = std::make_unique<HttpClient>();

    const Lookups& lookups = services_.lookups;
    MusicBrainz::Options options = brainzOptions();
    std::shared_ptr<PassLink> link = link_;
    const fs::path art = homeUsable_ ? artDir() : fs::path();
    auto counts = std::make_shared<CoverCounts>();
    // The thread works on its own copies of the names, options and contact. The pacer and the
    // image client are taken by reference and must outlive it.
    coverThread_ = std::thread([this, link, options = std::move(options), art, counts, waiting,
                                candidates = std::move(candidates), coverArt = lookups.coverArt,
                                contact = lookups.contact, version = lookups.version, clock = services_.clock,
                                &pacer = lookups.musicBrainzPacer, &images = *images_]() mutable {
        MusicBrainz brainz("OrlenPlayer", version, contact, pacer, clock, std::move(options));
        for (const CoverCandidate& candidate : candidates) {
            if (link->ended()) return;
            std::optional<Recording> match;
            try {
                match = brainz.bestMatch(candidate.title, candidate.artist, 90);
            } catch (const std::exception&) {
                // A failed search is an album without a match.
            }
            std::optional<std::string> path;
            // A recording can appear on several releases, such as a compilation, so the match
            // counts only when its release is the album in question.
            if (match && match->release && MusicNames::sameAlbum(*match->release, candidate.album)) {
                for (const std::string& url :
                     CoverArtArchive::frontURLs(match->releaseMBID, match->releaseGroupMBID, coverArt)) {
                    std::optional<std::string> bytes = fetch(images, url, contact);
                    // An empty or very small answer is not taken as a picture; the next address is
                    // tried.
                    if (!bytes || bytes->size() <= smallestCover) continue;
                    if (!art.empty()) {
                        const fs::path file = art / coverName(candidate.key, isPNG(*bytes));
                        AtomicFile::Options write;
                        write.createFolders = false;
                        // replace() answers with an error when it fails, so path is set only for a
                        // file that was written.
                        if (!AtomicFile::replace(file, *bytes, write)) path = file.string();
                    }
                    // The first usable picture ends the search, even when it could not be saved.
                    break;
                }
            }
            // The step refers to this round's candidate and path, so onMain() must not return
            // before it has run. A false answer means the store has ended, and the thread leaves.
            if (!link->onMain([this, &candidate, &path, counts] { recordCover(candidate, path, *counts); })) return;
        }
        // Nothing waits for this step, so it holds its values by copy and may run after the thread
        // has left.
        link->post([this, counts, waiting] { endCovers(counts->found, counts->missed, waiting); });
    });
}

void DropboxMusic::recordCover(const CoverCandidate& candidate, const std::optional<std::string>& path,
                               CoverCounts& counts) {
    // No match, another album's release, no picture and a picture not saved all arrive here as
    // none. The noted time keeps coverCandidates() from offering the album again until missMemory
    // has passed.
    if (!path) {
        ++counts.missed;
        recordMiss("cover-miss:" + candidate.key, services_.clock->wall());
        return;
    }
    ++counts.found;
    for (const std::string& id : candidate.ids) {
        auto row = rows_.find(id);
        // The listing may have changed while the pass was searching; a record that has gone is
        // skipped.
        if (row == rows_.end()) continue;
        row->second.artwork = *path;
        store(id, row->second);
    }
    // Published after each cover found, so albums get their pictures during the pass and not only
    // at its end.
    publishGroups();
}

// Runs on the main loop after the last album. Clearing the flag first lets a new batch start.
void DropboxMusic::endCovers(int found, int missed, std::size_t waiting) {
    coverPassRunning_ = false;
    char line[160];
    std::snprintf(line, sizeof line,
                  "ORLEN_COVERS done: %d found, %d not on Cover Art Archive, %d albums still waiting", found, missed,
                  static_cast<int>(waiting));
    Log::line(line);
    if (found >= 1) services_.notifications.post("orlen.dropbox.changed");
    // Only albums cut off by the batch limit count as waiting, not the misses. The delay of 300 s
    // exceeds the 120 s spacing, so the spacing test does not turn this call away.
    if (waiting > 0) nextCovers_ = services_.lookups.timeline->after(nextCoverBatch, [this] { fetchMissingCovers(); });
}

}  // namespace orlen
