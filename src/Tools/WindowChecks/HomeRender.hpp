#pragma once
// The home grid drawn off screen for review: for each look asked, the grid as
// the window shows it in television mode with no tile selected, then once per
// channel asked with that channel's tile selected, into PNG files; then a
// report ("done.txt", each line also logged) and the application's quit. It
// draws from this computer's real channel order, visibility and sign-ins
// through a channel state of its own, so the window's navigation is never
// touched. Waits are main-loop timers. Main thread only.
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Home/ChannelTile.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/MainQueue.hpp"
#include "WindowChecks/CheckPicture.hpp"
#include "WindowChecks/CheckRenderVerify.hpp"

namespace orlen {

class ChannelPresence;
class ChannelsHome;
class ChannelState;
class Defaults;
class OffscreenStage;
class RailFocus;
class ShortcutStore;

class HomeRender {
public:
    // What the render asks of the application around it.
    class Host {
    public:
        virtual ~Host() = default;
        // Ends the application through its quit path.
        virtual void quit() = 0;
    };

    struct Parts {
        ChannelPresence& presence;
        RailFocus& railFocus;
        ShortcutStore& shortcuts;
        Defaults& defaults;
        ChannelTile::PictureSource pictures;
        Host& host;
        // The Up Next row over each picture's grid (none: the grid alone).
        std::function<Gtk::Widget*(ChannelState&, const Palette&)> upNextRow{};
    };

    // The wait after each change of the selection before its picture.
    static constexpr double stepWait = 1;

    // `request`: the render's switches, none when no render is asked.
    HomeRender(Parts parts, std::optional<HomeRenderVerify> request);
    ~HomeRender();
    HomeRender(const HomeRender&) = delete;
    HomeRender& operator=(const HomeRender&) = delete;

    bool isAsked() const { return request_.has_value(); }
    // Starts the run when one is asked (once) and returns at once.
    void startIfAsked();
    const std::vector<std::string>& lines() const { return lines_; }

    // The picture of one look: with no tile selected (no cursor), or with
    // `cursor`'s tile selected.
    static std::string path(const HomeRenderVerify& request, const std::string& look,
                            const std::optional<std::string>& cursor);

private:
    void startLook();
    void afterSettle();
    void capture(std::optional<std::string> cursor);
    void nextCursor();
    void endLook();
    // The report, once every picture asked for has its line.
    void finishWhenWritten();
    void finish();
    void wait(double seconds, std::function<void()> then);

    Parts parts_;
    std::optional<HomeRenderVerify> request_;
    bool started_ = false;
    std::unique_ptr<ChannelState> state_;
    std::size_t look_ = 0, cursor_ = 0;
    std::unique_ptr<OffscreenStage> stage_;
    ChannelsHome* home_ = nullptr;  // the look's grid, on the stage
    std::vector<std::string> lines_;
    bool finishing_ = false;
    MainQueue::Timer timer_;
    CheckPictureQueue pictures_;
};

}  // namespace orlen
