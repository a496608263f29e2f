/*
 * Maps an engine error or an HTTP status to a Cause, and a Cause to the words for the card and the
 * log. Both classifiers answer none when there is no failure to show. One failure can fit several
 * causes, so the order of the tests in of() decides which one is named.
 */
#include "Channels/PageFailure.hpp"

#include <gio/gio.h>
#include <webkit/webkit.h>

namespace orlen {

std::optional<PageFailure::Cause> PageFailure::of(const GError* error, bool online, bool timedOut) {
    // A load stopped for taking too long reports a cancellation.
    if (timedOut) return online ? Cause::noAnswer : Cause::offline;
    // Without an error there is no domain to read, so the network state alone decides.
    if (!error) return online ? Cause::noAnswer : Cause::offline;
    // These are loads that were cancelled or that a policy decision interrupted. They are tested
    // before the network state, so a load cancelled while offline still gives no failure.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return std::nullopt;
    // Tested before the network state as well: a TLS error is named insecure even when `online` is
    // false.
    if (error->domain == G_TLS_ERROR) return Cause::insecure;
    // Without a network every failure of the network is the missing network.
    if (!online) return Cause::offline;
    // Only reached with a network, so a failed name lookup here points at the address. The same
    // error without a network has already returned offline.
    if (error->domain == G_RESOLVER_ERROR) return Cause::notFound;
    // Refused, unreachable, timed out or cut off: the service did not answer.
    return Cause::noAnswer;
}

std::optional<PageFailure::Cause> PageFailure::ofStatus(unsigned status) {
    // Covers 500 to 599: 503 is a service error, while 404 and 600 give none.
    if (status >= 500 && status < 600) return Cause::serviceError;
    return std::nullopt;
}

std::string PageFailure::phrase(int status) {
    switch (status) {
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return {};
    }
}

const char* PageFailure::name(Cause cause) {
    switch (cause) {
        case Cause::offline: return "offline";
        case Cause::notFound: return "not-found";
        case Cause::noAnswer: return "no-answer";
        case Cause::serviceError: return "service-error";
        case Cause::stopped: return "stopped";
        case Cause::insecure: return "insecure";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new cause is not handled; title() and detail() are built the same way.
    return "no-answer";
}

std::string PageFailure::title(const std::string& channel) const {
    switch (cause) {
        case Cause::offline: return "This computer is offline";
        case Cause::notFound: return channel + " can\u2019t be found";
        case Cause::noAnswer: return channel + " didn\u2019t answer";
        case Cause::serviceError: return channel + " answered with an error";
        case Cause::stopped: return channel + " stopped";
        case Cause::insecure: return channel + "\u2019s connection isn\u2019t secure";
    }
    return channel + " didn\u2019t answer";
}

std::string PageFailure::detail(const std::string& channel) const {
    switch (cause) {
        case Cause::offline:
            return "Connect to Wi-Fi or plug in the network cable. " + channel +
                   " opens again by itself when the connection is back.";
        case Cause::notFound:
            return "This computer could not find the address of " + channel +
                   ". The service may have moved, or its name servers are down. Try again in a moment.";
        case Cause::noAnswer:
            return channel + " did not answer this computer. The service may be down for a moment; try again shortly.";
        case Cause::serviceError: {
            std::string what = std::to_string(status);
            // An empty phrase leaves the number alone: 503 reads "503 (Service Unavailable)", 507
            // reads just "507".
            if (auto p = phrase(status); !p.empty()) what += " (" + p + ")";
            return channel + " is having trouble on its side: it answered " + what + ". Try again in a moment.";
        }
        case Cause::stopped:
            return "The page of " + channel + " stopped working and was closed. Try again to open it afresh.";
        case Cause::insecure:
            return "The certificate of " + channel +
                   " could not be checked, so the page was not opened and nothing was sent. The network you are on "
                   "may be interfering; try again on another network.";
    }
    return {};
}

}  // namespace orlen
