#pragma once
// The household library server: a small HTTP/1.1 server (Boost.Asio) through
// which this machine offers its indexed library to the household's other
// machines and to its own player. Routes: "/library" (the listing), "/art/"
// plus an item id, "/stream/" plus an item id (byte ranges), and the exact
// paths added to the shared MeshRoutes. Every reply closes its connection.
//
// Connections: a request head must arrive within 10 s and 8,192 bytes; at
// most 256 connections at once and 32 from one address, the rest closed at
// accept; peers outside loopback, link-local, private (RFC 1918, fc00::/7) and
// this machine's on-link networks are closed at accept. Files are sent with
// sendfile in bounded pieces, and only regular files whose real path lies
// under a served root's (artwork: the artwork folder's) real path. The
// "/library" reply is made once per start and sent from a pipe by reference
// (PipedReply), the part a full socket leaves from an in-memory file. A streamed
// file stays open for the next requests of its path (ServedFileCache: while
// the path still names it, for at most a second).
//
// Threads: a few server threads run the listener, every connection and the
// added routes; start() and stop() are called from one owner thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaServe/MeshRoutes.hpp"
#include "MediaServe/MeshWire.hpp"

namespace orlen {

class MeshAdvertisement;

// How much the server takes from its peers.
struct MeshLimits {
    std::size_t connections = 256;
    std::size_t perAddress = 32;
    double headSeconds = 10;  // for the request head to arrive
};

class MeshNode {
public:
    static constexpr std::string_view serviceType = "_mediamesh._tcp";
    using Limits = MeshLimits;
    // One item of the "/library" listing.
    using Entry = MeshEntry;

    struct Found {
        std::string name{};
        std::string host{};  // IPv4 dotted, or IPv6 in brackets (a link-local one with "%25" and its zone)
        std::uint16_t port = 0;
        bool own = false;  // this machine's own advertisement
        std::map<std::string, std::string> txt{};  // the TXT entries, as read
        bool operator==(const Found&) const = default;
        // "http://host:port"
        std::optional<std::string> base() const;
    };

    MeshNode(LibraryStore& store, std::string displayName, std::filesystem::path artworkFolder,
             std::shared_ptr<MeshRoutes> routes, std::shared_ptr<MeshStreamClock> streams, Limits limits = {});
    ~MeshNode();
    MeshNode(const MeshNode&) = delete;
    MeshNode& operator=(const MeshNode&) = delete;

    // Set before start(); effective at the next start.
    std::map<std::string, std::string> txtRecord;
    std::vector<std::string> servedRoots;
    // When set, only these paths are listed and streamed: the files the latest
    // scan found, so that rows of deleted files (kept for their names) are not
    // offered. Applied before the listing's cap.
    std::optional<std::unordered_set<std::string>> presentPaths;

    // Indexes the store (its error ends start), then listens on `port` (0: any
    // free port; all interfaces, or 127.0.0.1 alone with loopbackOnly) and,
    // when asked and not loopback-only, advertises the service. A port that
    // cannot be bound leaves port() at 0 at once, without an error.
    LibraryStore::Result<void> start(std::uint16_t port, bool loopbackOnly, bool advertise);
    // Closes the listener and withdraws the advertisement; connections already
    // accepted finish on their own. port() keeps its last value.
    void stop();

    std::uint16_t port() const;
    // How many items the last start lists (and streams).
    std::size_t listedCount() const;
    const std::string& displayName() const { return displayName_; }
    // The name the advertisement holds (Avahi's alternative after a name
    // collision); the display name while nothing is advertised.
    std::string registeredName() const;
    // Whether the advertisement is established on the network.
    bool advertised() const;

    // The computer's name, or "library" when the system gives none.
    static std::string defaultDisplayName();
    // The name under which the household reaches this machine: Avahi's name
    // of the host (through this server's advertisement when it has one, with
    // a conflict's suffix), else the host name reduced as below. Never the
    // pretty computer name.
    std::string homeNetworkName() const;
    // A host name as a ".local" name: its first label in lower case, blanks
    // as "-", everything outside [a-z0-9-] dropped ("this-computer" when
    // nothing is left).
    static std::string localName(std::string_view hostName);

    // Browses for the service for `timeout` seconds, resolving each instance
    // to an address and port (IPv4 first); calls `done` once, after the time
    // out, on a thread of its own, with each name once, sorted by code point.
    static void discoverResolved(double timeout, std::function<void(std::vector<Found>)> done);
    // The same browse through this server's advertisement when it has one,
    // so that its own service carries `own` (whatever name a collision gave
    // it); otherwise as discoverResolved.
    void discoverResolvedHere(double timeout, std::function<void(std::vector<Found>)> done) const;

    struct Core;

private:
    LibraryStore* store_;
    std::string displayName_;
    std::unique_ptr<Core> core_;
    std::unique_ptr<MeshAdvertisement> advertisement_;
};

}  // namespace orlen
