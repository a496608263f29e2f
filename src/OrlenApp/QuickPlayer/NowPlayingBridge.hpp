#pragma once
// The one place the application talks to the desktop's Now Playing (MPRIS on
// the session bus): it publishes what plays, from the library (the shell's
// item and playing flag, with the music queue's track, artist, album and
// cover address) or from the Quick Player that holds Now Playing, and it
// hands the desktop's play, pause, play/pause, next and previous (the media
// keys) to the program's one command path, which acts on whatever is in
// front of the user, as the keys, the Play menu and the phone do.
//
// A Quick Player that claims Now Playing takes it when shown or made active;
// while one holds it, library changes are not published and commands go to
// it (commands too, when no command path is given). When the holder lets go, Now Playing passes to the most recently opened
// other shown, claiming player, else to the library (once installed), else it
// is stopped. A player's model changes within one main-loop turn give one
// publish; its position is published with its rate and time, and published
// again only when it strays more than 1.5 s from that extrapolation (then
// with Seeked when nothing else changed).
//
// The bus name is owned from the first use (install or a player's claim) for
// the bridge's life. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "MediaShell/ShellState.hpp"
#include "OrlenApp/QuickPlayer/NowPlayingHolder.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Mpris.hpp"

namespace orlen {

class NowPlayingBridge final : private Mpris::Player {
public:
    enum class Command { play, pause, toggle, next, previous };
    static constexpr int success = 0;
    // No item that the command could act on.
    static constexpr int noActionableItem = 110;
    static constexpr double strayLimit = 1.5;
    static constexpr const char* playerName = "orlen_player";
    static constexpr const char* trackPrefix = "/com/marivone/orlen/track/";
    static constexpr const char* identity = "Orlen Player";
    static constexpr const char* desktopEntry = "orlen-player";
    static constexpr double minimumRate = 0.25;
    static constexpr double maximumRate = 4.0;

    struct Setup {
        std::string busName;     // Mpris::busNameFor(playerName, ...)
        std::string busAddress;  // empty: the session bus
        // The open players, oldest first.
        std::function<std::vector<std::shared_ptr<NowPlayingHolder>>()> players;
        // Brings the main window forward (Raise with no player holding).
        std::function<void()> raiseMain;
        // The program's one command path: carries a command to what is in
        // front of the user (a channel page, the library player, music, a
        // Quick Player); true when something there took it. Empty: the
        // bridge drives what it publishes itself (the holder, else the
        // library).
        std::function<bool(Command)> front;
    };

    // The elapsed time it reports runs on `clock`.
    NowPlayingBridge(std::shared_ptr<Clock> clock, Setup setup);
    ~NowPlayingBridge() override;
    NowPlayingBridge(const NowPlayingBridge&) = delete;
    NowPlayingBridge& operator=(const NowPlayingBridge&) = delete;

    // Once (later calls do nothing): follows the shell's item and playing
    // flag, publishing them while no player holds Now Playing. `music` may be
    // none (no music library): then the library publishes without tracks and
    // next and previous act on nothing.
    void install(ShellState& state, MusicQueue* music);
    bool installed() const { return state_ != nullptr; }
    // A claiming player was shown or made active: it holds Now Playing.
    void quickBegan(const std::shared_ptr<NowPlayingHolder>& player);
    // A player shuts down; only the holder's end changes anything.
    void quickEnded(const NowPlayingHolder& player);
    // Carries out a command (through the command path when there is one);
    // answers `success` or `noActionableItem`.
    int route(Command command);

    // The holder, none when the library or nothing holds Now Playing.
    std::shared_ptr<NowPlayingHolder> holder() const { return quick_.lock(); }
    // The status of the last command routed, none before any.
    std::optional<int> lastStatus() const { return lastStatus_; }
    // The service, made (and its name asked for) at the first use.
    Mpris& service();
    // The state a player's model reads as.
    Mpris::State quickState(QuickPlayerModel& model, const std::string& trackId) const;
    // The state of a library item with the music queue.
    static Mpris::State libraryState(const std::optional<UnifiedItem>& item, bool playing, const MusicQueue* music,
                                     const std::string& trackId);

private:
    struct Elapsed {
        double position = 0;
        double at = 0;  // monotonic seconds
        double rate = 0;
    };

    void scheduleQuickPublish();
    void quickPositionMoved(double position);
    void publishQuick(NowPlayingHolder& player);
    void publish(const std::optional<UnifiedItem>& item, bool playing);
    void clear();
    void unwatch();
    // The same path while the item stays, a new one for a new item.
    std::string trackIdFor(const std::string& item);

    // Mpris::Player
    void raise() override;
    void call(Mpris::Method method) override;
    std::int64_t positionUs() override;

    std::shared_ptr<Clock> clock_;
    Setup setup_;
    std::unique_ptr<Mpris> service_;
    ShellState* state_ = nullptr;
    MusicQueue* music_ = nullptr;
    std::vector<sigc::connection> libraryWatch_;
    std::weak_ptr<NowPlayingHolder> quick_;
    std::vector<sigc::connection> quickWatch_;
    bool quickPublishPending_ = false;
    std::optional<Elapsed> lastElapsed_;
    std::optional<int> lastStatus_;
    std::string lastItem_;
    std::string lastTrackId_ = Mpris::noTrack;
    std::uint64_t tracks_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
