#pragma once
// A film arriving on one streaming service, as Streaming Availability reports
// it and the application keeps it, and one page of such arrivals.
//
// An arrival's JSON form has the field names as keys; Up Next's film-arrivals
// file and the Coming Soon snapshot store it, so its keys are a file format:
// the required members are always written, an optional one only when it has a
// value (read back from missing or null), integers are strict and the two
// enumerations are their raw texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Json.hpp"

namespace orlen {

// How a film is offered on a service.
enum class StreamingAvailabilityAccess { subscription, free, addon, rent, buy };
// Whether a film has arrived or is coming.
enum class StreamingAvailabilityChangeKind { upcoming, new_ };

// "subscription"..."buy", "upcoming"/"new", and back (none for any other text).
std::string_view rawValue(StreamingAvailabilityAccess access);
std::optional<StreamingAvailabilityAccess> streamingAccess(std::string_view raw);
std::string_view rawValue(StreamingAvailabilityChangeKind kind);
std::optional<StreamingAvailabilityChangeKind> streamingChangeKind(std::string_view raw);
// Subscription and free: nothing to pay beyond the service itself.
bool isIncluded(StreamingAvailabilityAccess access);

struct StreamingAvailabilityArrival {
    using Access = StreamingAvailabilityAccess;
    using ChangeKind = StreamingAvailabilityChangeKind;

    std::string showID;                     // the service's id of the film
    std::string title;
    std::optional<std::int64_t> year;
    std::optional<std::string> imdbID;
    std::optional<std::int64_t> tmdbMovieID;
    std::string serviceID;                  // "netflix", "prime"...
    std::string serviceName;
    std::optional<std::string> channelID;   // the application's channel of the service
    Access access = Access::subscription;
    std::optional<std::string> addonName;   // add-on access only
    ChangeKind kind = ChangeKind::upcoming;
    std::int64_t timestamp = 0;             // seconds since 1970-01-01 UTC
    std::optional<std::string> link;        // an http or https address
    std::optional<std::string> posterURL;   // an http or https address

    bool operator==(const StreamingAvailabilityArrival&) const = default;

    // "<showID>|<serviceID>|<access>|<addonName>|<timestamp>".
    std::string id() const;
    // The instant, in seconds since 1970.
    double date() const { return static_cast<double>(timestamp); }
    // "Included with Netflix", "With Starz on Prime Video", "Rent on Apple TV"...
    std::string accessLabel() const;

    json::Value toJSON() const;
    // Throws reply::DecodeError.
    static StreamingAvailabilityArrival fromJSON(const json::Value& value);
};

struct StreamingAvailabilityPage {
    std::vector<StreamingAvailabilityArrival> arrivals;  // in the reply's order
    bool hasMore = false;
    std::optional<std::string> nextCursor;

    bool operator==(const StreamingAvailabilityPage&) const = default;
};

}  // namespace orlen
