// How the Dropbox source serves its listing: the link proxy while signed in,
// else rclone's "serve http" under the shell watchdog, on the asked port or,
// when that is taken, one the system picks.
#include <unordered_set>

#include "Dropbox/DropboxLinkProxy.hpp"
#include "Dropbox/DropboxSource.hpp"
#include "MediaServe/LANStreamGate.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/Defaults.hpp"
#include "Dropbox/DropboxSettings.hpp"

namespace orlen {

namespace {

constexpr const char* loopbackBase = "http://127.0.0.1:";

// The port of an absolute URL ("scheme://[user@]host[:port]/..."), when it names one.
std::optional<int> urlPort(std::string_view url) {
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    auto authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // User info goes first, since "user:password@host" has a colon of its own that names no port.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    auto colon = authority.rfind(':');
    // A ']' after the last colon means the colon lies inside a bracketed IPv6 address: "[::1]" has
    // no port, while "[::1]:8080" gives 8080.
    if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos) return std::nullopt;
    auto digits = authority.substr(colon + 1);
    // At most five digits, so the sum below stays at or under 99999 and cannot overflow an int.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    return port;
}

}  // namespace

// Verification ignores the preference. Otherwise only 1025 to 65535 is taken: 1024, 0 and 70000
// all end at defaultPort.
int DropboxSource::askedPort(bool verification, std::optional<std::int64_t> preference) {
    if (verification) return verifyPort;
    if (preference && *preference > 1024 && *preference <= 65535) return static_cast<int>(*preference);
    return defaultPort;
}

int DropboxSource::askedPort() const {
    return askedPort(verifyFolder_.has_value(), DropboxSettings::port.stored(services_.defaults));
}

// Port 0 in the second probe lets the system pick. When both probes fail the preferred port comes
// back, so the caller always has a number to hand to rclone.
int DropboxSource::usablePort(int preferring) {
    if (auto port = ChildProcess::canBindLoopback(static_cast<std::uint16_t>(preferring))) return *port;
    if (auto port = ChildProcess::canBindLoopback(0)) return *port;
    return preferring;
}

// After "-c" and the script, the shell takes the rclone path as $0 and the rest as "$@", which is
// how the watchdog starts its child; nothing may be put between the script and the path. The
// "/stream" base is the path under which stream URLs ask for items.
std::vector<std::string> DropboxSource::serveArguments(const std::string& rclone, int port) const {
    return {"-c",       std::string(watchdog),
            rclone,     "serve",
            "http",     "dropbox:",
            "--addr",   "127.0.0.1:" + std::to_string(port),
            "--baseurl", "/stream",
            "--read-only", "--vfs-cache-mode",
            "off",      "--tpslimit",
            "8",        "--no-checksum",
            "--no-modtime", "--log-level",
            "NOTICE",   "--user",
            rcloneUser};
}

// The old back end goes down before anything else, also when nothing replaces it: with no folders,
// or with neither a sign-in nor rclone, the source ends up serving nothing.
void DropboxSource::restartServe() {
    if (serve_) serve_->terminate();
    serve_.reset();
    servePort_ = 0;
    if (proxy_) proxy_->stop();
    proxy_.reset();
    if (folders().empty()) return;
    if (services_.signIn.isSignedIn()) {
        auto shared = credentials();
        auto session = services_.signIn.apiSession();
        // The callback holds its own copies of the credentials pointer and the session, and does
        // not reach back into this source.
        auto proxy = std::make_unique<DropboxLinkProxy>(
            [shared, session] { return shared->api(std::nullopt, session); }, services_.timeline);
        // The allowed ids are in place before the proxy starts listening. They come from
        // entries(), so a listing published under another sign-in allows nothing; publishEntries()
        // renews them later without a restart.
        std::unordered_set<std::string> ids;
        for (const auto& entry : entries()) ids.insert(entry.id);
        proxy->setAllowed(std::move(ids));
        try {
            proxy->start(static_cast<std::uint16_t>(askedPort()), services_.loopbackOnly
                                                                        ? DropboxLinkProxy::Listen::loopbackOnly
                                                                        : DropboxLinkProxy::Listen::everyInterface);
        } catch (const std::exception& error) {
            problem = std::optional<std::string>("Dropbox is listed but cannot stream right now: " +
                                                 std::string(error.what()) +
                                                 ". Quitting any other copy of Orlen on this computer and reopening "
                                                 "usually clears it.");
            // The proxy that failed to start is dropped here and proxy_ stays null, so serving()
            // is false and library() offers nothing.
            return;
        }
        proxy_ = std::move(proxy);
        return;
    }
    auto rclone = services_.rclone();
    if (!rclone) return;
    int preferred = askedPort();
    int chosen = usablePort(preferred);
    // Kept even if the start below fails. serving() asks the child itself, so a port set here does
    // not by itself mean that something listens.
    servePort_ = chosen;
    if (chosen != preferred)
        logLine("serve: port " + std::to_string(preferred) +
                " was busy (another copy of Orlen); rclone listening on " + std::to_string(chosen) + " instead");
    std::vector<std::string> argv{"/bin/sh"};
    for (auto& argument : serveArguments(*rclone, chosen)) argv.push_back(std::move(argument));
    // The password travels in rclone's environment, which only this user
    // can read, not on its command line.
    std::string failure;
    serve_ = ChildProcess::start(argv, {"RCLONE_PASS=" + serveSecret_}, services_.serveLog, &failure);
    if (!serve_) problem = std::optional<std::string>("Could not start rclone: " + failure);
}

// Tells where to ask, not whether anyone answers: with no back end up it still returns the asked
// port's address. library() checks serving() first for that reason.
std::string DropboxSource::base() const {
    bool signedIn = services_.signIn.isSignedIn();
    if (signedIn && proxy_ && proxy_->port() != 0) return loopbackBase + std::to_string(proxy_->port());
    if (!signedIn && servePort_ > 0 && services_.rclone())
        return std::string("http://") + rcloneUser + ":" + serveSecret_ + "@127.0.0.1:" + std::to_string(servePort_);
    return loopbackBase + std::to_string(askedPort());
}

// The key is added only to URLs on the proxy's own port. Any other URL, and each one while signed
// out, comes back unchanged; a URL without a port never equals the proxy's.
std::string DropboxSource::speakerURL(const std::string& url) const {
    if (services_.signIn.isSignedIn() && proxy_ && proxy_->port() != 0 && urlPort(url) == proxy_->port())
        return LANStreamGate::addingKey(url, proxy_->key());
    return url;
}

}  // namespace orlen
