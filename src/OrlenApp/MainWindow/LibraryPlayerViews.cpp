#include "MainWindow/LibraryPlayerViews.hpp"

#include <gtkmm/cssprovider.h>
#include <gtk/gtk.h>
#include <gtkmm/image.h>

#include "MainWindow/MainWindowStyle.hpp"
#include "MediaShell/ShellState.hpp"
#include "Mesh/WatchProgress.hpp"

namespace orlen {

namespace {

PlayerSurface surfaceOf(const ShellState& state, std::optional<UnifiedItem> item, PlayerProgress progress) {
    return PlayerSurface{std::move(item), state.isPlaying.get(), state.startAt.get(), std::move(progress)};
}

}  // namespace

PlayerProgress recordProgress(WatchProgress& watch) {
    return [&watch](const UnifiedItem& item, double position, double duration) {
        // The bridge drops a failing write and does nothing without its store.
        watch.record(item, position, duration);
    };
}

VideoOverlay::VideoOverlay(LibraryPlayerServices& services) : services_(services) {
    set_hexpand(true);
    set_vexpand(true);
    auto* ground = Gtk::make_managed<Gtk::Box>();
    ground->set_hexpand(true);
    ground->set_vexpand(true);
    MainWindowStyle::styleWidget(*ground, "box { background-color: black; }");
    set_child(*ground);

    host_ = Gtk::make_managed<MPVHostView>(services_.hostServices());
    MainWindowStyle::styleWidget(*host_, "box { background-color: black; }");
    ground->append(*host_);
    host_->attach();

    back_ = Gtk::make_managed<Gtk::Button>();
    auto* chevron = Gtk::make_managed<Gtk::Image>();
    chevron->set_from_icon_name("go-previous-symbolic");
    chevron->set_pixel_size(15);
    back_->set_child(*chevron);
    back_->set_has_frame(false);
    back_->set_halign(Gtk::Align::START);
    back_->set_valign(Gtk::Align::START);
    back_->set_margin_start(16);
    back_->set_margin_top(16);
    back_->set_tooltip_text(backLabel);
    gtk_accessible_update_property(GTK_ACCESSIBLE(back_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, backLabel, -1);
    back_->add_css_class("orlen-player-back");
    MainWindowStyle::styleWidget(*back_,
              "button { padding: 9px; min-width: 0; min-height: 0; border-radius: 9999px; "
              "background: rgba(0,0,0,0.55); color: white; box-shadow: none; }");
    MainWindowStyle::styleWidget(*chevron, "image { color: white; }");
    back_->signal_clicked().connect([this] { services_.state.stopPlaying(); });
    add_overlay(*back_);

    set_opacity(0);
    set_visible(false);
    driver_ = std::make_unique<MotionDriver>(*this, [this](double now) {
        set_opacity(opacity_.value(now));
        bool moving = opacity_.moving(now);
        if (!moving && opacity_.target() < 0.5) set_visible(false);
        return moving;
    });
}

VideoOverlay::~VideoOverlay() {
    if (driver_) driver_->stop();
}

bool VideoOverlay::isVideo(const ShellState& state) {
    return state.nowPlaying.get() && state.nowPlaying.get()->entry.kind == "video";
}

void VideoOverlay::follow() {
    bool video = isVideo(services_.state);
    host_->update(surfaceOf(services_.state, video ? services_.state.nowPlaying.get() : std::nullopt,
                            recordProgress(services_.watch)));
    double target = video ? 1 : 0;
    if (opacity_.target() == target) return;
    auto curve = services_.reduceMotion() ? MotionCurve::instant() : MotionCurve::easeInOut(fadeSeconds);
    opacity_.animate(target, curve, motionNow());
    if (video) set_visible(true);
    set_opacity(opacity_.value(motionNow()));
    if (!video && !opacity_.moving(motionNow())) set_visible(false);
    driver_->start();
}

AudioSurface::AudioSurface(LibraryPlayerServices& services) : services_(services) {
    set_size_request(0, 0);
    set_can_target(false);
    set_can_focus(false);
    set_overflow(Gtk::Overflow::HIDDEN);
    auto hostServices = services_.hostServices();
    hostServices.videoOff = true;
    host_ = Gtk::make_managed<MPVHostView>(std::move(hostServices));
    host_->set_size_request(0, 0);
    host_->set_hexpand(false);
    host_->set_vexpand(false);
    host_->set_can_target(false);
    host_->set_focusable(false);
    append(*host_);
    host_->attach();
}

void AudioSurface::follow(bool active) {
    host_->update(surfaceOf(services_.state, active ? services_.state.nowPlaying.get() : std::nullopt,
                            recordProgress(services_.watch)));
}

LibraryPlayerLayer::LibraryPlayerLayer(LibraryPlayerServices services)
    : Gtk::Box(Gtk::Orientation::VERTICAL), services_(std::move(services)) {
    set_hexpand(true);
    set_vexpand(true);
    add_css_class("orlen-library-player");
    audio_ = Gtk::make_managed<AudioSurface>(services_);
    audio_->set_valign(Gtk::Align::START);
    audio_->set_vexpand(false);
    audio_->set_hexpand(false);
    append(*audio_);
    overlay_ = Gtk::make_managed<VideoOverlay>(services_);
    append(*overlay_);
    changed_ = services_.state.changed.connect([this] { follow(); });
    follow();
}

LibraryPlayerLayer::~LibraryPlayerLayer() { changed_.disconnect(); }

void LibraryPlayerLayer::follow() {
    bool video = VideoOverlay::isVideo(services_.state);
    // Leaving one player first: the audio stops before a video starts.
    if (video) {
        audio_->follow(false);
        overlay_->follow();
    } else {
        overlay_->follow();
        audio_->follow(services_.state.nowPlaying.get().has_value());
    }
    set_can_target(video);
}

}  // namespace orlen
