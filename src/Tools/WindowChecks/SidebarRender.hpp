#pragma once
// The wide sidebar drawn off screen for review, once per process when asked:
// for each look, a sidebar of its own over the application's live objects
// (the user's channels, history and library), left to settle, then the whole
// window and the crop of its foot (from just above the Library header down
// to the account row) as PNG files; then a report ("done.txt", each line also
// logged) and the application's quit. Waits are main-loop timers. Main
// thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/MainQueue.hpp"
#include "RailView/OrlenRail.hpp"
#include "WindowChecks/CheckPicture.hpp"
#include "WindowChecks/CheckRenderVerify.hpp"

namespace orlen {

struct AccountMenuRecord;
class OffscreenStage;
class RailState;

class SidebarRender {
public:
    // What the render asks of the application around it.
    class Host {
    public:
        virtual ~Host() = default;
        // A sidebar state of the look's own, at its initial values.
        virtual std::unique_ptr<RailState> railState() = 0;
        // The sidebar's parts over the application's live objects, with `rail`
        // as its state and no share in the remote's walk.
        virtual OrlenRail::Parts parts(RailState& rail) = 0;
        // Ends the application through its quit path.
        virtual void quit() = 0;
    };

    // `menu`: what the account row offered when it last came on screen.
    SidebarRender(Host& host, const AccountMenuRecord& menu, std::optional<SidebarRenderVerify> request);
    ~SidebarRender();
    SidebarRender(const SidebarRender&) = delete;
    SidebarRender& operator=(const SidebarRender&) = delete;

    bool isAsked() const { return request_.has_value(); }
    // Starts the run when one is asked and none has started yet in this
    // process, and returns at once.
    void startIfAsked();
    bool started() const { return started_; }
    const std::vector<std::string>& lines() const { return lines_; }

    // "sidebar" + ("-floating") + ("-account") + "-" + look + ".png".
    static std::string fileName(bool floating, bool account, const std::string& look);

private:
    void startLook();
    void capture();
    void picture(std::optional<OffscreenShot::Bitmap> image, std::string path);
    // The report, once every picture asked for has its line.
    void finishWhenWritten();
    void finish();

    Host& host_;
    const AccountMenuRecord& menu_;
    std::optional<SidebarRenderVerify> request_;
    bool started_ = false;
    std::size_t look_ = 0;
    std::unique_ptr<RailState> rail_;
    std::unique_ptr<OffscreenStage> stage_;
    Gtk::Widget* root_ = nullptr;  // the look's window content, on the stage
    OrlenRail* sidebar_ = nullptr;
    std::vector<std::string> lines_;
    bool finishing_ = false;
    MainQueue::Timer timer_;
    CheckPictureQueue pictures_;
};

}  // namespace orlen
