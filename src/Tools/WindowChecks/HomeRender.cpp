/*
 * Draws a series of pictures as a chain of main-loop steps. startLook() puts a new grid on an
 * off-screen stage; after settling, capture() and nextCursor() alternate until the cursors run
 * out, and endLook() moves on to the next look. Saving overlaps with this chain: each picture goes
 * to a queue whose callback fills a reserved place in `lines_`. The run ends only when both the
 * looks and the queue are exhausted, with the report written before the application is asked to
 * quit.
 */
#include "WindowChecks/HomeRender.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <gtkmm.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/ChannelsHome.hpp"
#include "MainWindow/OffscreenStage.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "WindowChecks/CheckPicture.hpp"

namespace orlen {

HomeRender::HomeRender(Parts parts, std::optional<HomeRenderVerify> request)
    : parts_(std::move(parts)), request_(std::move(request)) {}

HomeRender::~HomeRender() {
    // The timer goes first so that no step can run on a half-destroyed object; the stage follows
    // while the channel state its grid refers to still exists.
    timer_.cancel();
    stage_.reset();
}  // the pictures' worker finishes what it was given, then goes

std::string HomeRender::path(const HomeRenderVerify& request, const std::string& look,
                             const std::optional<std::string>& cursor) {
    // With an empty style and look "dark", no cursor gives "home-none-dark.png" and cursor "abc"
    // gives "home-cursor-abc-dark.png".
    std::string name = request.dir + "/home" + request.style;
    name += cursor ? "-cursor-" + *cursor + "-" : std::string("-none-");
    return name + look + ".png";
}

void HomeRender::startIfAsked() {
    if (!request_ || started_) return;
    started_ = true;
    std::error_code ignored;  // a folder that cannot be made fails each picture in its own line
    std::filesystem::create_directories(request_->dir, ignored);
    state_ = std::make_unique<ChannelState>(std::nullopt, parts_.defaults);
    state_->showingChannels.set(true);
    // Brought up to date before any grid is built, since both the grids and the notes in capture()
    // read it.
    parts_.presence.refresh();
    look_ = 0;
    // The run starts from the main loop, after the launch step that asked for it.
    wait(0, [this] { startLook(); });
}

void HomeRender::wait(double seconds, std::function<void()> then) {
    // One timer serves the whole chain, so a step may schedule only one successor. A negative wait
    // from the request counts as zero.
    timer_ = MainQueue::afterCommon(std::max(seconds, 0.0), std::move(then));
}

void HomeRender::startLook() {
    if (look_ >= request_->looks.size()) return finishWhenWritten();
    const bool dark = request_->looks[look_] == "dark";
    const Palette& palette = Palette::forScheme(dark);
    // The grid is handed references to this object's state, which is why the stage has to be torn
    // down before `state_`.
    ChannelsHome::Shared shared{*state_, parts_.presence, parts_.railFocus, parts_.shortcuts, parts_.defaults};
    shared.pictures = parts_.pictures;
    // The style carries a leading separator for the file names, which is cut off for the grid:
    // "-a" names files "home-a-..." and forces "a".
    ChannelsHome::Options options;
    // The file names' style is the grid's selection style too.
    if (!request_->style.empty()) options.forcedStyle = request_->style.substr(1);
    // A managed widget belongs to the container it is put in, here the stage; `home_` only borrows
    // it.
    home_ = Gtk::make_managed<ChannelsHome>(shared, [](ChannelsHome&) {}, palette, std::move(options));
    home_->setTelevision(true);
    if (parts_.upNextRow)
        if (auto* row = parts_.upNextRow(*state_, palette)) home_->setUpNextRow(row);
    stage_ = std::make_unique<OffscreenStage>(*home_, int(request_->width), int(request_->height), dark,
                                              palette.background);
    wait(request_->settle, [this] { afterSettle(); });
}

void HomeRender::afterSettle() {
    // Cleared after settling, so a selection made in the meantime cannot show in the first
    // picture.
    state_->cursor.set(std::nullopt);
    cursor_ = 0;
    wait(stepWait, [this] { capture(std::nullopt); });
}

void HomeRender::capture(std::optional<std::string> cursor) {
    const std::string& look = request_->looks[look_];
    stage_->layout();
    auto image = stage_->capture();
    std::string note;
    if (cursor) {
        // A hidden channel still gets its picture, but its line says why no tile is selected in
        // it.
        const auto shown = parts_.presence.visible();
        const bool onHome = std::any_of(shown.begin(), shown.end(), [&](const Channel& c) { return c.id == *cursor; });
        if (!onHome) note = "  NOTE: " + *cursor + " is not on this computer's Home, so nothing is selected in it";
    }
    // The picture is written while the run waits for its next step.
    const std::size_t slot = lines_.size();
    lines_.emplace_back();
    pictures_.write(std::move(image), path(*request_, look, cursor), false,
                    [this, slot, note = std::move(note)](std::string line) {
                        lines_[slot] = std::move(line) + note;
                        // An empty queue alone does not mean the end, as it can also drain between
                        // two steps; `finishing_` tells the two apart.
                        if (finishing_ && pictures_.pending() == 0) finish();
                    });
    nextCursor();
}

void HomeRender::nextCursor() {
    // Each look gives one picture more than there are cursors: two looks with three cursors make
    // eight.
    if (cursor_ >= request_->cursors.size()) return endLook();
    const std::string id = request_->cursors[cursor_++];
    state_->cursor.set(id);
    wait(stepWait, [this, id] { capture(id); });
}

void HomeRender::endLook() {
    state_->cursor.set(std::nullopt);
    stage_.reset();  // the grid goes with the stage's window
    home_ = nullptr;
    ++look_;
    startLook();
}

void HomeRender::finishWhenWritten() {
    // Set before the queue is examined: either it is empty and the run ends here, or the callback
    // of the last picture ends it.
    finishing_ = true;
    if (pictures_.pending() == 0) finish();
}

void HomeRender::finish() {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    const auto shown = parts_.presence.visible();
    std::string ids;
    for (const auto& channel : shown) ids += (ids.empty() ? "" : ",") + channel.id;
    // For two visible channels "a" and "b" this reads "done <seconds> tiles=2 [a,b]", with the
    // seconds counted from the Unix epoch.
    lines_.push_back("done " + std::to_string(now.count()) + " tiles=" + std::to_string(shown.size()) + " [" + ids +
                     "]");
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    (void)AtomicFile::write(std::filesystem::path(request_->dir) / "done.txt", text);
    for (const auto& line : lines_) Log::line(HomeRenderVerify::logPrefix + line);
    parts_.host.quit();
}

}  // namespace orlen
