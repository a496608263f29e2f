#pragma once
// A MusicBrainz recording as the clients pass it on, and the interface for
// naming a music file by its sound.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Core/Json.hpp"
#include "Platform/StopFlag.hpp"

namespace orlen {

struct Recording {
    std::string title;
    std::string artist;  // credited names joined by ", ", or "Unknown artist"
    std::optional<std::string> release;
    std::optional<std::string> year;
    std::string mbid;
    std::int64_t score = 0;  // the service's search score; 100 for a lookup
    std::optional<std::string> releaseMBID;
    std::optional<std::string> releaseGroupMBID;

    bool operator==(const Recording&) const = default;

    // The four optional fields only when present.
    json::Value toJSON() const;
    // Throws reply::DecodeError when a required field is missing or of
    // another type.
    static Recording fromJSON(const json::Value& value);
};

// What naming a file by its sound came to; every outcome, failures included.
struct RecordingIdentification {
    enum class Kind { matched, refused, unreadable, unavailable, notApplicable };
    Kind kind = Kind::notApplicable;
    // The recording's id for `matched`, else the reason in words.
    std::string text;
    double score = 0;  // `matched` only

    static RecordingIdentification matched(std::string recordingID, double score) {
        return {Kind::matched, std::move(recordingID), score};
    }
    static RecordingIdentification refused(std::string why) { return {Kind::refused, std::move(why), 0}; }
    static RecordingIdentification unreadable(std::string why) { return {Kind::unreadable, std::move(why), 0}; }
    static RecordingIdentification unavailable(std::string why) { return {Kind::unavailable, std::move(why), 0}; }
    static RecordingIdentification notApplicable(std::string why) { return {Kind::notApplicable, std::move(why), 0}; }
    bool operator==(const RecordingIdentification&) const = default;
};

// Names a music file by its sound. Blocks for as long as decoding and the
// lookup take; never throws: every problem is one of the outcomes.
class RecordingIdentifier {
public:
    virtual ~RecordingIdentifier() = default;
    virtual RecordingIdentification identify(const std::string& path) noexcept = 0;
    // Once `stop` is raised an identification under way ends its requests
    // and waits at once (one that makes none has nothing to end).
    virtual void setStop(std::shared_ptr<const StopFlag>) {}
};

}  // namespace orlen
