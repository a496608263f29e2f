#pragma once
// Why a channel page did not load, read from what the engine reported, and
// the words the channel's card says about it: a title, one sentence of what
// happened and what to do, both written to be read from across the room. The
// engine's own message never reaches the card; it goes to the log. Pure.
#include <optional>
#include <string>

typedef struct _GError GError;

namespace orlen {

struct PageFailure {
    enum class Cause {
        offline,       // this computer reaches no network
        notFound,      // the service's address cannot be found
        noAnswer,      // the service refused or did not answer
        serviceError,  // the service answered with an error status
        stopped,       // the page's web process ended
        insecure,      // the secure connection could not be checked
    };
    Cause cause = Cause::noAnswer;
    int status = 0;    // the answer's HTTP status, for serviceError
    std::string url;   // the address that failed

    bool operator==(const PageFailure&) const = default;

    // What the engine's failed load says, with whether the system reached a
    // network at that moment and whether the load was stopped for taking too
    // long. None for a load the user or a newer load cancelled.
    static std::optional<Cause> of(const GError* error, bool online, bool timedOut);
    // A main page answered with `status`: serviceError from 500 on, else none
    // (a service's own 4xx page is a page of the service, shown as it is).
    static std::optional<Cause> ofStatus(unsigned status);

    // The card's title and sentence for the channel named `channel`.
    std::string title(const std::string& channel) const;
    std::string detail(const std::string& channel) const;
    // A short name of the cause for the log ("offline", "not-found"...).
    static const char* name(Cause cause);
    // The status's reason phrase for the common server errors, else empty.
    static std::string phrase(int status);

    static constexpr const char* tryAgain = "Try again";
    static constexpr const char* backToChannels = "Back to channels";
    static constexpr const char* trying = "Trying again\u2026";
};

}  // namespace orlen
