#pragma once
// The Watching pane's rules that need no widget: the channels its pickers
// offer, the status line of a followed show, the search's notes, the channel
// a show result follows on, and the texts of its buttons. Pure; the clock and
// the locale come in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "MediaLedger/EpisodeKey.hpp"
#include "MediaLedger/QueueState.hpp"
#include "MediaMetadata/ProviderKeyState.hpp"
#include "MediaMetadata/StreamingAvailabilityArrival.hpp"
#include "UpNext/FollowedShow.hpp"

namespace orlen {

class Defaults;

struct ShowsSettingsText {
    // Past this many seconds since the schedule was last confirmed its dates
    // are said to be "as of" that day (exactly this many is not past).
    static constexpr double staleAfter = 172800;
    // The minutes of one day's watching after which a show is followed.
    static constexpr int autoFollowMinutes = 15;
    static constexpr const char* pickRightOne = "Pick the right one below and choose its channel.";
    static constexpr const char* needsKey = "Searching needs the TMDB key from Settings \u25B8 Film Matching.";
    static constexpr const char* emptyAutoOn = "Nothing yet. Search above, or open a channel and watch ";
    static constexpr const char* emptyAutoOnEnd = " minutes of an episode in one day to add the show.";
    static constexpr const char* emptyAutoOff = "Nothing yet. Search above to add shows you want to follow.";

    // The built-in catalogue then the user's sites, top-level channels first
    // and channels with a parent after them, each group in that order.
    static std::vector<Channel> channels(const Defaults& defaults);
    // The same over lists given.
    static std::vector<Channel> channels(const std::vector<Channel>& builtin, const std::vector<Channel>& custom);

    // "S2 E5".
    static std::string episodeRef(const EpisodeKey& key);
    // "Unseen before the furthest one you have seen: S1 E2, S1 E3".
    static std::string earlierTooltip(const std::vector<EpisodeKey>& earlier);
    // A followed show's small status line: its parts joined by " · ", or
    // "no dates" without one.
    static std::string detail(const FollowedShow& show, const EpisodeProgress& progress, double now,
                              std::string_view locale);
    // The empty list's text with automatic following on or off.
    static std::string emptyText(bool autoFollow);

    // The search's notes: no show (or no film) called `query`, and a failure.
    static std::string noMatch(bool films, const std::string& query);
    static std::string failed(const std::string& description) { return "Could not search: " + description; }
    // `query` with spaces and tabs trimmed from both ends.
    static std::string trimmed(std::string_view query);

    // The first provider that names a channel, in the order given; none when
    // no provider does.
    static std::optional<std::string> suggestion(const std::vector<std::int64_t>& providerIDs);
    // The channel a show result follows on: the pick when it names one, else
    // the suggestion, else the first channel the pickers offer.
    static std::optional<std::string> followChannel(const std::optional<std::string>& pick,
                                                    const std::optional<std::string>& suggestion,
                                                    const std::vector<Channel>& offered);
    // The name of a channel id, or the id itself when no channel has it.
    static std::string channelName(const std::string& id, const Defaults& defaults);

    // ---- Films, arrivals, calendar ----
    static constexpr const char* noFilms =
        "No films yet. Choose Films above and search, or add one arriving on your services below.";
    static constexpr const char* lookingUp = "Looking up arrivals\u2026";
    static constexpr const char* noArrivals = "No film arrivals listed for the next 31 days yet.";
    static constexpr const char* keyHint = "Streaming Availability API key";
    static constexpr const char* keyExplanation =
        "Film arrivals on Netflix, Prime Video, Disney+ and more come from the Streaming Availability API. Paste "
        "its key once; Orlen keeps it in this computer's keyring and checks for arrivals once a day.";
    static constexpr const char* noCalendarYet =
        "The calendar feed appears once the family library has started sharing (a few seconds after launch).";
    static constexpr const char* calendarExplanation =
        "Every episode dated for the shows above in the next 60 days lands on its day: all day when only the date "
        "is known, at its time when the time is. The feed is served by Orlen on this computer while it is running; "
        "a calendar app re-reads it on its own schedule.";
    static constexpr const char* noCalendarApp =
        "No calendar app on this computer opens webcal links; the http address is on the clipboard.";
    // The most arrival rows the section draws.
    static constexpr std::size_t arrivalRows = 24;

    // "Name (2019)", or the name alone without a year.
    static std::string titleWithYear(const std::string& name, std::optional<std::int64_t> year);
    // "arrived " + the day text for an arrival on a day before today, else
    // "arrives " + the day text (earlier today is "arrives today"). The days
    // are the ones the day text counts (the services' own), so the verb and
    // the day never disagree ("arrives yesterday").
    static std::string arrivalWhen(const StreamingAvailabilityArrival& arrival, double now, std::string_view locale);
    // A queued film's status: its arrival's phrase and access text, else
    // "watched" or "on your list to watch".
    static std::string filmDetail(const QueueFilm& film, const std::optional<StreamingAvailabilityArrival>& arrival,
                                  double now, std::string_view locale);
    // The access text, with " · add <service> to Home to watch it here"
    // when the service is not one of the user's channels.
    static std::string arrivalAccess(const StreamingAvailabilityArrival& arrival, bool onYourChannels);

    // The key as the section takes it: the store's values, or in the
    // settings render the seeded state's (installed unless missing,
    // rejected when invalid).
    struct KeyState {
        bool installed = false;
        bool rejected = false;
        bool operator==(const KeyState&) const = default;
    };
    static KeyState keyState(std::optional<ProviderKeyState> seeded, KeyState store);
    // Which parts of the arrivals section show.
    struct KeyParts {
        bool entry = false;
        bool list = false;
        bool replace = false;
        bool operator==(const KeyParts&) const = default;
    };
    static KeyParts keyParts(KeyState key, bool replacing);
    // Where "Get a free key" goes: WatchingSettings::streamingAvailabilityKeyPage, else the provider's site.
    static constexpr const char* defaultKeyPage = "https://www.movieofthenight.com";
    static std::string keyPageURL(const Defaults& settings);
    // "http://…" for a "webcal://…" address (other text unchanged).
    static std::string httpForm(const std::string& webcal);
};

}  // namespace orlen
