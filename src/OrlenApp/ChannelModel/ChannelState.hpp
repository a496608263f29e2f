#pragma once
// The navigation state of the main window's channels surface: which surface
// shows, which channel is open, the focused home tile, the grid's columns, the
// open page's last on-screen feedback, the history and Coming Soon covers, and
// an address the next shown page loads once.
#include <functional>
#include <optional>
#include <string>

#include "ChannelModel/Channel.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Published.hpp"

namespace orlen {

class ChannelState : public Observable {
public:
    // `forcedSurface`, when given, is the surface to start on whatever the
    // preference says (a verification run's, ChannelModelVerify::surface).
    ChannelState(const std::optional<std::string>& forcedSurface, Defaults& defaults);
    ~ChannelState() override { *alive_ = false; }

    Published<bool> showingChannels{this};
    Published<std::optional<Channel>> active{this};
    Published<std::optional<std::string>> cursor{this};
    int gridColumns = 3;  // written by the home grid (at least 1), not published
    Published<std::string> lastEvent{this};
    Published<bool> showingHistory{this, false};
    Published<bool> showingComingSoon{this, false};
    Published<std::optional<std::string>> pendingURL{this};

    void open(const Channel& channel);
    void home();
    void showHistory();
    void showComingSoon();

    // Emitted on the main loop after home() has returned; the view pool clears
    // its active id and schedules a warm pass from it.
    sigc::signal<void()> wentHome;

    // True when the surface starts on the channels: the forced surface when
    // given, else the "orlen.defaultSurface" preference, reads "channels", or
    // neither is there.
    static bool startsOnChannels(const std::optional<std::string>& forcedSurface,
                                 const std::optional<std::string>& preference);

private:
    // The channels surface with the history or Coming Soon screen over it.
    void cover(bool history, bool comingSoon);

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
