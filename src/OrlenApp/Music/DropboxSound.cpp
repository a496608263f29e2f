// The sound identification pass of the Dropbox music store: tracks whose
// files carry no usable tags are copied into a temporary file, named by
// their sound through AcoustID and MusicBrainz, in batches of at most 25 on
// a thread of their own.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include <glib.h>
#include <openssl/rand.h>

#include "MediaFingerprint/AcoustIDIdentifier.hpp"
#include "MediaMetadata/MusicBrainz.hpp"
#include "Music/DropboxMusic.hpp"
#include "Platform/Clock.hpp"
#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Process.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

namespace fs = std::filesystem;
using Outcome = RecordingIdentification;

namespace {

// One pass takes at most this many files; the rest are reported as waiting and left to a later
// pass. The spacings below are in seconds, and both timer delays (300 and 1800) exceed
// attemptSpacing (120), so a pass started by the timer is not turned away by the spacing check in
// identifyUntagged.
constexpr std::size_t soundBatch = 25;
constexpr double attemptSpacing = 120;
constexpr double nextSoundBatch = 300;
constexpr double afterOutages = 1800;
constexpr int outagesToStop = 3;
// 150 MiB. Larger files are not copied, and so keep the names they have.
constexpr std::int64_t largestFile = 157'286'400;
constexpr std::int64_t copyStep = 4'194'304;
constexpr std::string_view copyPrefix = "orlen-acoustid-";
// A copy this old was left by a run that ended in the middle of a file.
constexpr double staleCopy = 86'400;

// A random (version 4) UUID in its standard text form.
std::string freshUUID() {
    // The masks overwrite the version and variant bits and leave the other 122 random: 0xF3 in
    // b[6] becomes 0x43, and 0xFF in b[8] becomes 0xBF.
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no random bytes for a file name");
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    return out;
}

// The whole id when it holds no slash: "/Artist/Album/01.mp3" gives "01.mp3", and "01.mp3" gives
// itself.
std::string lastComponent(std::string_view id) {
    const auto slash = id.rfind('/');
    return std::string(slash == std::string_view::npos ? id : id.substr(slash + 1));
}

// A year as a whole decimal number; none for anything else.
std::optional<int> wholeYear(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    int year = 0;
    const char* end = text->data() + text->size();
    auto [stop, ec] = std::from_chars(text->data(), end, year);
    // Both checks are needed: "1997-05" parses as 1997 but stops at the hyphen, and a number too
    // large for int sets ec. Either way there is no year.
    if (ec != std::errc() || stop != end) return std::nullopt;
    return year;
}

}  // namespace

// Shared between the steps a pass sends to the main loop: recordSound adds to it and endSound
// reads it. The thread only carries the pointer, so no lock is needed.
struct DropboxMusic::SoundCounts {
    int identified = 0;
    int missed = 0;
    int unavailable = 0;
};

fs::path DropboxMusic::temporaryFolder() const {
    const fs::path& own = services_.lookups.temporary;
    return own.empty() ? fs::path(g_get_tmp_dir()) : own;
}

// Candidates come in the order of entries_, as copies the thread can hold while the main loop
// changes the listing. A file named by recordSound gets a title and an artist there, which is what
// takes it off this list next time.
std::vector<MeshEntry> DropboxMusic::soundCandidates() {
    const double now = services_.clock->wall();
    std::vector<MeshEntry> out;
    for (const MeshEntry& e : entries_) {
        auto row = rows_.find(e.id);
        // A file with neither time has not been read yet, and its own tags may still name it, so
        // it waits for the tagging pass.
        if (row == rows_.end() || (!row->second.taggedAt && !row->second.failedAt)) continue;
        const bool titled = MusicNames::real(row->second.title).has_value();
        const bool credited = MusicNames::real(row->second.artist) || MusicNames::real(row->second.albumArtist);
        if (titled && credited) continue;
        // An empty file has nothing to identify, and the upper bound limits what one copy can take
        // of the temporary folder.
        if (e.size < 1 || e.size > largestFile) continue;
        // The key must match the one recordSound writes; otherwise unidentifiable files would be
        // downloaded again in each pass.
        if (missedLately("sound-miss:" + e.id, now)) continue;
        out.push_back(e);
    }
    return out;
}

void DropboxMusic::removeStaleCopies(const fs::path& folder, double now) {
    auto dir = DirectoryHandle::open(folder);
    if (!dir) return;
    auto names = dir->names();
    if (!names) return;
    const unsigned me = Process::userID();
    for (const std::string& name : *names) {
        if (!name.starts_with(copyPrefix)) continue;
        auto st = dir->statusOf(name);
        // Other programs and accounts may use the folder, so a name with the right prefix is not
        // enough: the entry must be a regular file of this user and more than a day old. A younger
        // copy may belong to a process still working on it.
        if (!st || !st->isRegular() || st->owner != me || now - st->modifiedAt <= staleCopy) continue;
        dir->remove(name);
    }
}

// Runs on the sound thread. Download and file trouble comes back as an unavailable outcome, which
// the caller counts as an outage and which leaves the track free for another try.
Outcome DropboxMusic::identifyOne(const MeshEntry& entry, const std::string& base, AcoustIDIdentifier& identifier,
                                  const std::string& label, const Reading& reading, const fs::path& temporary) {
    std::string extension = MusicNames::extension(entry.id);
    if (extension.empty()) extension = "audio";
    auto unreachable = [&label](const std::string& why) {
        AcoustIDIdentifier::log("path=fingerprint file=" + label + " outcome=unreachable (download: " + why + ")");
        return Outcome::unavailable("download: " + why);
    };
    fs::path copy;
    try {
        copy = temporary / (std::string(copyPrefix) + freshUUID() + "." + extension);
    } catch (const std::exception& e) {
        return unreachable(e.what());
    }
    // The temporary folder is shared with other accounts: the copy is made
    // new (never a file or link someone put there), readable by this user
    // alone.
    int error = 0;
    FileDescriptor file = FileSystem::openExclusive(copy, 0600, &error);
    if (!file) return unreachable(std::strerror(error));
    // Declared only after the open succeeded, so a file that already stood under that name is not
    // deleted. It removes the copy on every return below, and the final return calls identify
    // before the destructor runs, so the copy lasts as long as the identifier needs it.
    struct Removal {
        const fs::path& path;
        ~Removal() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } removal{copy};

    // The abandon flag is the store's gone flag, so the destructor can end a long download instead
    // of waiting for it.
    HTTPByteSource source(reading.ranges, MusicGrouping::streamAddress(base, entry.id), entry.size, reading.limits,
                          reading.abandon);
    std::int64_t offset = 0;
    try {
        while (offset < entry.size) {
            // A file of 10,000,000 bytes is asked for as 4,194,304, 4,194,304 and 1,611,392 bytes.
            // A read may return less than asked; offset moves by what came, and the next turn asks
            // for the remainder.
            Bytes bytes = source.read(offset, std::min(copyStep, entry.size - offset));
            // Without this an empty answer would repeat the same request forever. The size check
            // after the loop then reports the shortfall.
            if (bytes.empty()) break;
            if (int failed = FileSystem::writeAll(file, reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
                file.reset();
                return unreachable(std::strerror(failed));
            }
            offset += static_cast<std::int64_t>(bytes.size());
        }
    } catch (const RangeError& e) {
        file.reset();
        return unreachable(e.description());
    } catch (const std::exception& e) {
        file.reset();
        return unreachable(e.what());
    }
    // A truncated copy could give a wrong fingerprint and end as a recorded miss, so it counts as
    // unavailable instead.
    if (offset != entry.size) {
        file.reset();
        return Outcome::unavailable("downloaded " + std::to_string(offset) + " of " + std::to_string(entry.size) +
                                    " bytes");
    }
    // Closed before the identifier is given the copy by its path.
    file.reset();
    return identifier.identify(copy.string(), label);
}

// The way into a sound pass, called when tagging ends or finds nothing to do and by the timer
// endSound sets. Each early return goes on to fetchMissingCovers; once a pass has started,
// endSound makes that call instead.
void DropboxMusic::identifyUntagged() {
    const double now = services_.clock->wall();
    // One pass at a time, none while tagging runs, and none after AcoustID reported an error. The
    // spacing is measured from the last attempt that got past this check, even if it found no key
    // or no candidates.
    if (soundPassRunning_ || soundStopped_ || running.get() || !base_ || now - lastSoundCheck_ <= attemptSpacing) {
        fetchMissingCovers();
        return;
    }
    lastSoundCheck_ = now;
    const Lookups& lookups = services_.lookups;
    std::shared_ptr<AcoustIDIdentifier> identifier =
        AcoustIDIdentifier::make("OrlenPlayer", lookups.version, lookups.environment, lookups.acoustID);
    if (!identifier) {
        // Said once per store, since the attempt is repeated after later scans.
        if (!loggedNoSoundKey_) {
            loggedNoSoundKey_ = true;
            AcoustIDIdentifier::log("path=folder-name: " + std::to_string(soundCandidates().size()) +
                                    " untagged tracks keep their folder names (no AcoustID client key; " +
                                    AcoustID::keyEnvironment + " is not set)");
        }
        fetchMissingCovers();
        return;
    }
    std::vector<MeshEntry> batch = soundCandidates();
    if (batch.empty()) {
        fetchMissingCovers();
        return;
    }
    soundPassRunning_ = true;
    // With 60 candidates, 25 go into this pass and 35 are waiting.
    const std::size_t size = std::min(batch.size(), soundBatch);
    const std::size_t waiting = batch.size() - size;
    AcoustIDIdentifier::log("pass: " + std::to_string(batch.size()) + " untagged tracks, identifying " +
                            std::to_string(size) + " by their sound");
    batch.resize(size);
    // Assigning to a std::thread that is still joinable ends the program, so the previous one is
    // joined first. Its last act was to post the endSound that cleared soundPassRunning_, so the
    // wait is short.
    joinBatch(soundThread_);

    MusicBrainz::Options options = brainzOptions();
    std::shared_ptr<PassLink> link = link_;
    std::shared_ptr<PassFlags> flags = flags_;
    // Holds a reference to the clock and a pointer into flags_; the thread's own clock and flags
    // captures keep both alive.
    const Reading reading{services_.ranges, *services_.clock, services_.rangeLimits, &flags_->gone};
    auto counts = std::make_shared<SoundCounts>();
    // Entries, base and generation are copied here on the main loop, because a rebuild may change
    // the members while the thread works. Using `this` inside relies on the destructor joining the
    // thread.
    soundThread_ = std::thread([this, link, flags, identifier, reading, counts, waiting, batch = std::move(batch),
                                options = std::move(options), generation = generation_, base = *base_,
                                temporary = temporaryFolder(), clock = services_.clock,
                                contact = lookups.contact, version = lookups.version,
                                &pacer = lookups.musicBrainzPacer]() mutable {
        removeStaleCopies(temporary, clock->wall());
        MusicBrainz brainz("OrlenPlayer", version, contact, pacer, clock, std::move(options));
        // Counts failures in a row across downloads, AcoustID and MusicBrainz. Any answer, even a
        // refusal, sets it back to 0: unavailable, refused, unavailable, unavailable counts 1, 0,
        // 1, 2 and the pass goes on.
        int outages = 0;
        std::optional<std::string> stopText;
        for (const MeshEntry& entry : batch) {
            // The main loop's decision as it last wrote it: the store going
            // away, a rebuild or a new generation of records.
            if (flags->gone || flags->stop || flags->generation != generation) break;
            const std::string label = lastComponent(entry.id);
            Outcome outcome = identifyOne(entry, base, *identifier, label, reading, temporary);
            std::optional<Recording> recording;
            if (outcome.kind == Outcome::Kind::matched) {
                try {
                    // For a match, outcome.text is the MusicBrainz recording id, and the names
                    // come from this second lookup.
                    recording = brainz.recording(outcome.text);
                    outages = 0;
                } catch (const MusicBrainz::Err& e) {
                    if (e.kind() == MusicBrainz::Err::Kind::notFound) {
                        // An unknown id is a definite answer, so it becomes a refusal and is
                        // remembered as a miss. Other MusicBrainz errors become unavailable, so
                        // the track can be tried again.
                        outcome = Outcome::refused("MusicBrainz has no recording " + outcome.text);
                        outages = 0;
                    } else {
                        outcome = Outcome::unavailable("MusicBrainz: " + e.description());
                    }
                } catch (const std::exception& e) {
                    outcome = Outcome::unavailable(std::string("MusicBrainz: ") + e.what());
                }
            } else if (outcome.kind != Outcome::Kind::unavailable) {
                outages = 0;
            }
            if (outcome.kind == Outcome::Kind::unavailable) {
                ++outages;
                // Such an error ends the whole pass at once. Download failures begin with
                // "download" and MusicBrainz ones with "MusicBrainz", so they only add to the
                // count.
                if (outcome.text.starts_with("AcoustID error")) stopText = outcome.text;
            }
            // The captured references hold because the thread waits here until the step has run.
            // False means the store is going away, so the thread leaves without posting endSound.
            if (!link->onMain([this, &entry, &outcome, &recording, &label, generation, counts] {
                    recordSound(entry, label, outcome, recording, generation, *counts);
                }))
                return;
            // Tested after recordSound, so the outcome that ends the pass is still counted.
            if (stopText || outages >= outagesToStop) break;
        }
        link->post([this, counts, waiting, stopText, three = outages >= outagesToStop] {
            endSound(*counts, waiting, stopText, three);
        });
    });
}

void DropboxMusic::recordSound(const MeshEntry& entry, const std::string& label, const Outcome& outcome,
                               const std::optional<Recording>& recording, std::int64_t generation,
                               SoundCounts& counts) {
    // A result from before a rebuild must not enter the new records.
    if (generation != generation_) return;
    const double now = services_.clock->wall();
    switch (outcome.kind) {
        case Outcome::Kind::matched: {
            if (!recording) return;
            Row row;
            // Starting from the row already held keeps its disc, artwork and track number, which
            // the recording does not supply.
            if (auto held = rows_.find(entry.id); held != rows_.end()) row = held->second;
            const bool wasRead = row.taggedAt.has_value();
            row.title = recording->title;
            row.artist = recording->artist;
            row.albumArtist.reset();
            const Derived folders = MusicNames::derive(entry.id);
            // Album and year are taken over only together, when the release is the album the
            // folder names. Otherwise a song found on a hits collection would leave its folder's
            // album and bring the wrong year.
            if (recording->release && MusicNames::sameAlbum(*recording->release, folders.album)) {
                row.album = recording->release;
                row.year = wholeYear(recording->year);
            } else {
                // Another album (a compilation): the track stays in its
                // folder's album with its new names.
                row.album.reset();
                row.year.reset();
            }
            if (!row.track) row.track = folders.track;
            // Counts as read from now on: with taggedAt set, the tagging queue passes it over and
            // the weekly retry of a failed read no longer applies.
            row.taggedAt = now;
            row.failedAt.reset();
            row.note.reset();
            store(entry.id, row);
            rows_[entry.id] = row;
            // A file whose tags were read but held no names is already in this count; only one
            // whose read had failed is added.
            if (!wasRead) tagged = tagged.get() + 1;
            ++counts.identified;
            AcoustIDIdentifier::log("path=fingerprint file=" + label + " named " + recording->artist + " / " +
                                    recording->title + " (MusicBrainz " + recording->mbid + ")");
            return;
        }
        case Outcome::Kind::refused:
        case Outcome::Kind::unreadable:
            ++counts.missed;
            // Remembered so that soundCandidates skips the file for a while. An unavailable
            // outcome leaves no such mark, and one that is not applicable is not counted either.
            recordMiss("sound-miss:" + entry.id, now);
            return;
        case Outcome::Kind::unavailable: ++counts.unavailable; return;
        case Outcome::Kind::notApplicable: return;
    }
}

void DropboxMusic::endSound(const SoundCounts& counts, std::size_t waiting, const std::optional<std::string>& stopText,
                            bool threeOutages) {
    soundPassRunning_ = false;
    std::string line = "done: " + std::to_string(counts.identified) + " named by their sound, " +
                       std::to_string(counts.missed) + " not identified, " + std::to_string(counts.unavailable) +
                       " not reached, " + std::to_string(waiting) + " waiting";
    if (stopText)
        line += "; stopped for this launch: " + *stopText;
    else if (threeOutages)
        line += "; stopped early after three outages in a row";
    AcoustIDIdentifier::log(line);
    // Groups are rebuilt once for the batch rather than after each named file.
    if (counts.identified >= 1) {
        publishGroups();
        services_.notifications.post("orlen.dropbox.changed");
    }
    // After an AcoustID error no timer is set; soundStopped_ holds until finishTagging clears it.
    if (stopText) {
        soundStopped_ = true;
    } else if (waiting > 0 || counts.unavailable > 0) {
        nextSound_ = services_.lookups.timeline->after(threeOutages ? afterOutages : nextSoundBatch,
                                                        [this] { identifyUntagged(); });
    }
    fetchMissingCovers();
}

}  // namespace orlen
