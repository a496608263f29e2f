#include "WindowChecks/SidebarRender.hpp"

#include <chrono>
#include <filesystem>

#include <gtkmm.h>

#include "MainWindow/OffscreenStage.hpp"
#include "MediaShell/Palette.hpp"
#include "MenuKit/AccountMenu.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "Rail/RailState.hpp"
#include "WindowChecks/CheckPicture.hpp"

namespace orlen {

SidebarRender::SidebarRender(Host& host, const AccountMenuRecord& menu, std::optional<SidebarRenderVerify> request)
    : host_(host), menu_(menu), request_(std::move(request)) {}

SidebarRender::~SidebarRender() {
    timer_.cancel();
    stage_.reset();
}

std::string SidebarRender::fileName(bool floating, bool account, const std::string& look) {
    return std::string("sidebar") + (floating ? "-floating" : "") + (account ? "-account" : "") + "-" + look + ".png";
}

void SidebarRender::startIfAsked() {
    if (!request_ || started_) return;
    started_ = true;
    std::error_code ignored;  // a folder that cannot be made fails each picture in its own line
    std::filesystem::create_directories(request_->dir, ignored);
    look_ = 0;
    timer_ = MainQueue::afterCommon(0, [this] { startLook(); });
}

void SidebarRender::startLook() {
    if (look_ >= request_->looks.size()) return finishWhenWritten();
    const auto& r = *request_;
    const bool dark = r.looks[look_] == "dark";
    rail_ = host_.railState();
    auto parts = host_.parts(*rail_);
    parts.bridge = nullptr;
    sidebar_ = Gtk::make_managed<OrlenRail>(std::move(parts), OrlenRail::Chrome{r.floating, r.floating},
                                            Palette::forScheme(dark));
    std::optional<RGB> ground;
    if (r.floating) {
        // The sidebar at the left edge, inset on every side, on black.
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
        const int inset = int(SidebarRenderVerify::floatingInset);
        sidebar_->set_margin(inset);
        sidebar_->set_size_request(OrlenRail::wideWidth, -1);
        sidebar_->set_hexpand(false);
        row->append(*sidebar_);
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_hexpand(true);
        row->append(*spacer);
        root_ = row;
        ground = RGB(0x000000);
    } else {
        root_ = sidebar_;
    }
    stage_ = std::make_unique<OffscreenStage>(*root_, int(r.width()), int(r.height()), dark, ground);
    timer_ = MainQueue::afterCommon(std::max(r.settle, 0.0), [this] { capture(); });
}

void SidebarRender::capture() {
    const auto& r = *request_;
    const std::string& look = r.looks[look_];
    stage_->layout();
    picture(stage_->capture(), r.dir + "/" + fileName(r.floating, false, look));

    // The Library header's top as drawn, in the window's points.
    std::optional<double> top;
    if (auto* header = sidebar_->header("library"); header && header->get_mapped()) {
        graphene_rect_t bounds;
        if (gtk_widget_compute_bounds(GTK_WIDGET(header->gobj()), root_->gobj(), &bounds))
            top = double(bounds.origin.y);
    }
    const double height = r.height();
    const double crop = SidebarRenderVerify::cropHeight(height, top);
    picture(stage_->capture(0, height - crop, SidebarRenderVerify::cropWidth, crop),
            r.dir + "/" + fileName(r.floating, true, look));
    lines_.push_back("account crop " + look + ": " + std::to_string(long(crop)) + " pt (library heading at " +
                     (top ? std::to_string(long(*top)) : std::string("not reported")) + ")");
    if (look_ == 0) {
        std::string menu;
        for (const auto& title : menu_.lastTitles) menu += (menu.empty() ? "" : " | ") + title;
        lines_.push_back(menu_.lastTitles.empty()
                             ? "menu: NOT MEASURED (the account row never appeared, so it offered no entries)"
                             : "menu: " + menu);
    }
    stage_.reset();  // the sidebar goes with the stage's window
    root_ = nullptr;
    sidebar_ = nullptr;
    rail_.reset();
    ++look_;
    startLook();
}

void SidebarRender::picture(std::optional<OffscreenShot::Bitmap> image, std::string path) {
    // Written while the run goes on; its line keeps its place in the report.
    const std::size_t slot = lines_.size();
    lines_.emplace_back();
    pictures_.write(std::move(image), std::move(path), true, [this, slot](std::string line) {
        lines_[slot] = std::move(line);
        if (finishing_ && pictures_.pending() == 0) finish();
    });
}

void SidebarRender::finishWhenWritten() {
    finishing_ = true;
    if (pictures_.pending() == 0) finish();
}

void SidebarRender::finish() {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    lines_.push_back("done " + std::to_string(now.count()));
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    (void)AtomicFile::write(std::filesystem::path(request_->dir) / "done.txt", text);
    for (const auto& line : lines_) Log::line(SidebarRenderVerify::logPrefix + line);
    host_.quit();
}

}  // namespace orlen
