#pragma once
// The desktop's Now Playing: one MPRIS 2 service on the session bus (GDBus),
// object /org/mpris/MediaPlayer2 with the root and Player interfaces. The
// service holds what was last published; `publish` sends one
// PropertiesChanged naming only the properties that changed (nothing when
// none did), `seeked` the Seeked signal. Method calls and property reads
// arrive on the main loop (the thread-default context at creation) and go to
// the `Player` the service was made for. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/SystemBus.hpp"

namespace orlen {

class Mpris {
public:
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* noTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

    enum class Status { playing, paused, stopped };
    // The methods that reach the application; Stop, Seek, SetPosition and
    // OpenUri are answered and change nothing.
    enum class Method { play, pause, playPause, next, previous };

    // The metadata of the published item; a stopped service has only its
    // track id (NoTrack).
    struct Track {
        std::string trackId = noTrack;
        std::optional<std::string> title;
        std::optional<std::string> artist;  // published as a list of one
        std::optional<std::string> album;
        std::optional<std::int64_t> lengthUs;
        std::optional<std::string> artUrl;
        bool operator==(const Track&) const = default;
    };
    struct State {
        Status status = Status::stopped;
        double rate = 1.0;
        Track track;
        bool operator==(const State&) const = default;
    };

    // What the service asks of the application.
    class Player {
    public:
        virtual ~Player() = default;
        virtual void raise() = 0;
        virtual void call(Method method) = 0;
        // The Position property, read when a peer asks.
        virtual std::int64_t positionUs() = 0;
    };

    struct Setup {
        std::string busName;  // the full well-known name
        std::string address;  // a bus address; empty for the session bus
        std::string identity;
        std::string desktopEntry;
        double minimumRate = 1.0;
        double maximumRate = 1.0;
    };

    // Connects, exports the object and asks for the name (the answer comes
    // later on the main loop: see owned()). A bus that cannot be reached
    // leaves the service unconnected with its reason in problem().
    Mpris(Player& player, Setup setup);
    ~Mpris();
    Mpris(const Mpris&) = delete;
    Mpris& operator=(const Mpris&) = delete;

    bool connected() const { return connection_ != nullptr; }
    const std::string& problem() const { return problem_; }
    // The bus gave us the name.
    bool owned() const { return owned_; }
    const std::string& busName() const { return setup_.busName; }

    const State& state() const { return state_; }
    // Stores `state` and announces what changed in one PropertiesChanged.
    // Answers whether anything changed.
    bool publish(const State& state);
    void seeked(std::int64_t positionUs);

    // "org.mpris.MediaPlayer2." + `player`, and ".instance" + this process's
    // id for a test instance, which never takes the user's name.
    static std::string busNameFor(const std::string& player, bool testInstance);
    // An address as a URI: bytes outside the URI character set (spaces,
    // non-ASCII, quotes, a "%" that starts no escape) become %XX; escapes
    // already present are kept.
    static std::string uriEncoded(std::string_view address);
    // Valid UTF-8, each invalid sequence replaced by U+FFFD.
    static std::string validUtf8(std::string_view text);

private:
    struct Glue;
    GVariant* property(const char* interface, const char* name);

    Player& player_;
    Setup setup_;
    State state_;
    std::string problem_;
    bus::GPtr<GDBusConnection> connection_;
    unsigned rootId_ = 0, playerId_ = 0, ownerId_ = 0;
    bool owned_ = false;
};

}  // namespace orlen
