/*
 * Plays library items inside the main window through two hosts, one with a picture and controls
 * and one that is heard but not seen. A change in the shell state reaches the layer, which decides
 * from the kind of the current item which host receives it and hands the other one nothing. The
 * controls work the other way round: back and play/pause write to the shell state, and the change
 * returns through the same path, while a seek goes straight to the host. Pump ticks refresh the
 * bar between state changes. The shell state and the progress bridge are borrowed and have to
 * outlive these widgets.
 */
#include "MainWindow/LibraryPlayerViews.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include <gtkmm/cssprovider.h>
#include <gtk/gtk.h>
#include <gtkmm/image.h>

#include "MainWindow/MainWindowStyle.hpp"
#include "MediaShell/ShellState.hpp"
#include "Mesh/WatchProgress.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerOverlay.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

namespace {

// Takes a snapshot of the state for one update; an empty item tells the host that it has nothing
// to play.
PlayerSurface surfaceOf(const ShellState& state, std::optional<UnifiedItem> item, PlayerProgress progress) {
    return PlayerSurface{std::move(item), state.isPlaying.get(), state.startAt.get(), std::move(progress)};
}

}  // namespace

PlayerProgress recordProgress(WatchProgress& watch) {
    // The bridge is captured by reference, so it must outlive every host that was given this
    // callback.
    return [&watch](const UnifiedItem& item, double position, double duration) {
        // The bridge drops a failing write and does nothing without its store.
        watch.record(item, position, duration);
    };
}

void attachAfterShown(Gtk::Widget& surface, MPVHostRegistry& hosts) {
    // The slot, and the timer with it, goes with the surface.
    auto soon = std::make_shared<ScopedTimer>();
    auto done = std::make_shared<bool>(false);
    surface.signal_map().connect([&hosts, soon, done] {
        // The map signal comes again each time the surface is shown anew; the exchange lets only
        // the first one start the timer.
        if (std::exchange(*done, true)) return;
        *soon = MainQueue::after(attachAfterShownDelay, [&hosts] { hosts.attachEvery(); });
    });
}

VideoOverlay::VideoOverlay(LibraryPlayerServices& services) : services_(services) {
    // Stacks the picture and its controls; the controls are what is read.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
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
    buildControls();
    // Ticks that arrive while the overlay is hidden are skipped; follow() refreshes the controls
    // itself, so they are current when it shows again.
    pumped_ = host_->signalPumped().connect([this] {
        if (get_visible()) refreshControls();
    });
    ended_ = host_->signalEnded().connect([this](const std::string& id) { playedToEnd(id); });

    // Starts faded out and hidden, matching the opacity value's initial target of 0, so the first
    // follow() without a video has nothing to animate.
    set_opacity(0);
    set_visible(false);
    // Run for each frame of a fade; the result says whether another frame is wanted.
    driver_ = std::make_unique<MotionDriver>(*this, [this](double now) {
        set_opacity(opacity_.value(now));
        bool moving = opacity_.moving(now);
        // The target is checked as well as the motion: a fade that ended at 1 stays visible, and
        // one that ended at 0 hides the overlay so it no longer covers the library.
        if (!moving && opacity_.target() < 0.5) set_visible(false);
        return moving;
    });
}

VideoOverlay::~VideoOverlay() {
    *alive_ = false;
    // The host's signals and the frame callback all point at this object, so they are cut before
    // its members go.
    pumped_.disconnect();
    ended_.disconnect();
    if (driver_) driver_->stop();
}

void VideoOverlay::buildControls() {
    controls_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    controls_->add_css_class("orlen-player-controls");
    controls_->set_valign(Gtk::Align::END);
    controls_->set_halign(Gtk::Align::FILL);
    controls_->set_margin_start(16);
    controls_->set_margin_end(16);
    controls_->set_margin_bottom(16);
    MainWindowStyle::styleWidget(*controls_,
                                 "box { padding: 6px 14px 6px 8px; border-radius: 12px; "
                                 "background: rgba(0,0,0,0.55); }");

    // The buttons and the bar never take the keyboard: Space on a focused
    // button would toggle twice (the button and the library's key).
    playPause_ = Gtk::make_managed<Gtk::Button>();
    playIcon_ = Gtk::make_managed<Gtk::Image>();
    playIcon_->set_pixel_size(16);
    playPause_->set_child(*playIcon_);
    playPause_->set_has_frame(false);
    playPause_->set_focusable(false);
    playPause_->set_focus_on_click(false);
    playPause_->set_valign(Gtk::Align::CENTER);
    MainWindowStyle::styleWidget(*playPause_,
                                 "button { padding: 7px; min-width: 0; min-height: 0; border-radius: 9999px; "
                                 "background: transparent; color: white; box-shadow: none; }"
                                 "button:hover { background: rgba(255,255,255,0.14); }");
    MainWindowStyle::styleWidget(*playIcon_, "image { color: white; }");
    // Only the shared flag is flipped here; follow() passes it on to the host and the icon is
    // drawn from it.
    playPause_->signal_clicked().connect([this] { services_.state.isPlaying = !services_.state.isPlaying.get(); });
    controls_->append(*playPause_);

    // Each call also appends the label, so the place of the call decides its place in the bar:
    // elapsed time, seek bar, duration.
    auto timeLabel = [this] {
        auto* label = Gtk::make_managed<Gtk::Label>("0:00");
        label->add_css_class("numeric");
        label->set_valign(Gtk::Align::CENTER);
        MainWindowStyle::styleWidget(*label, "label { color: white; font-size: 13px; }");
        controls_->append(*label);
        return label;
    };
    elapsed_ = timeLabel();
    // Right-aligned in a width of five characters, enough for "12:34", so the seek bar keeps its
    // place as the digits grow from "0:00".
    elapsed_->set_xalign(1);
    elapsed_->set_width_chars(5);

    seekBar_ = Gtk::make_managed<Gtk::Scale>(Gtk::Orientation::HORIZONTAL);
    seekBar_->set_draw_value(false);
    seekBar_->set_hexpand(true);
    seekBar_->set_valign(Gtk::Align::CENTER);
    seekBar_->set_focusable(false);
    seekBar_->set_range(0, 1);
    seekBar_->set_sensitive(false);
    gtk_accessible_update_property(GTK_ACCESSIBLE(seekBar_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Position", -1);
    MainWindowStyle::styleWidget(*seekBar_,
                                 "scale trough { min-height: 4px; border-radius: 2px; background: rgba(255,255,255,0.28); "
                                 "border: none; }"
                                 "scale highlight { background: white; border: none; border-radius: 2px; }"
                                 "scale slider { min-width: 12px; min-height: 12px; margin: -5px; background: white; "
                                 "border: none; box-shadow: none; }");
    // Connected ahead of the default handler, and the false result lets the scale go on to move
    // its slider as usual. The flag keeps values written by refreshControls() from being taken for
    // a seek.
    seekBar_->signal_change_value().connect(
        [this](Gtk::ScrollType, double value) {
            if (!settingSeekBar_) seekTo(value);
            return false;
        },
        false);
    controls_->append(*seekBar_);

    total_ = timeLabel();
    total_->set_xalign(0);
    total_->set_width_chars(5);
    add_overlay(*controls_);
    refreshControls();
}

void VideoOverlay::refreshControls() {
    bool playing = services_.state.isPlaying.get();
    playIcon_->set_from_icon_name(playing ? "media-playback-pause-symbolic" : "media-playback-start-symbolic");
    const char* action = playing ? pauseLabel : playLabel;
    // This runs at every tick, so the tooltip and the accessible label are rewritten only when the
    // action has changed.
    if (playPause_->get_tooltip_text() != action) {
        playPause_->set_tooltip_text(action);
        gtk_accessible_update_property(GTK_ACCESSIBLE(playPause_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, action, -1);
    }
    auto duration = host_->duration();
    auto position = host_->position();
    total_->set_text(duration ? QuickPlayerOverlay::clock(*duration) : "0:00");
    // Just after a seek the host may still report the old position, which would pull the slider
    // back. The icon and duration above are already updated; the elapsed time and the slider wait
    // until the hold is over.
    if (g_get_monotonic_time() < seekHeldUntil_) return;
    // Keeps the shown time within the video: a reported 125 seconds in a video of 120 shows as
    // 2:00.
    double at = position ? std::clamp(*position, 0.0, duration.value_or(*position)) : 0;
    elapsed_->set_text(QuickPlayerOverlay::clock(at));
    settingSeekBar_ = true;
    // Without a duration there is nothing to scale against, so the bar is disabled and rests at 0
    // in a range of 0 to 1, while the elapsed label still counts.
    seekBar_->set_sensitive(duration.has_value());
    seekBar_->set_range(0, duration.value_or(1));
    seekBar_->set_value(duration ? at : 0);
    settingSeekBar_ = false;
}

void VideoOverlay::seekTo(double seconds) {
    if (!host_->currentItem()) return;
    // The request is brought into the video: with a duration of 120 seconds, 130 becomes 120 and
    // -3 becomes 0. Without a known duration only the lower bound applies.
    double at = std::max(0.0, seconds);
    if (auto duration = host_->duration()) at = std::min(at, *duration);
    if (!host_->seekTo(at)) return;  // an engine that refuses the seek keeps its position
    // The hold of 0.75 seconds becomes 750000 microseconds on the monotonic clock, and each
    // further seek during a drag starts it afresh. The label is set here because refreshControls()
    // leaves it alone until then.
    seekHeldUntil_ = g_get_monotonic_time() + static_cast<std::int64_t>(seekHold * 1e6);
    elapsed_->set_text(QuickPlayerOverlay::clock(at));
}

void VideoOverlay::playedToEnd(const std::string& id) {
    // On the next turn, after whatever the ending set going (the music queue
    // moving on starts its own item): only the finished video is left.
    std::weak_ptr<bool> alive = alive_;
    MainQueue::post([this, alive, id] {
        // The overlay may be destroyed before the posted call runs; the weak pointer and the flag
        // are checked before any member is touched.
        auto living = alive.lock();
        if (!living || !*living) return;
        const auto& now = services_.state.nowPlaying.get();
        // The id and kind are compared again because another item may have started in the
        // meantime, and that one must not be stopped.
        if (now && now->entry.id == id && now->entry.kind == "video") services_.state.stopPlaying();
    });
}

bool VideoOverlay::isVideo(const ShellState& state) {
    return state.nowPlaying.get() && state.nowPlaying.get()->entry.kind == "video";
}

void VideoOverlay::follow() {
    // Anything other than a video is passed to this host as no item, which keeps music out of the
    // overlay.
    bool video = isVideo(services_.state);
    host_->update(surfaceOf(services_.state, video ? services_.state.nowPlaying.get() : std::nullopt,
                            recordProgress(services_.watch)));
    refreshControls();
    double target = video ? 1 : 0;
    // State changes such as a pause arrive while the overlay is already shown or hidden. Leaving
    // here keeps them from starting the fade again.
    if (opacity_.target() == target) return;
    auto curve = services_.reduceMotion() ? MotionCurve::instant() : MotionCurve::easeInOut(fadeSeconds);
    opacity_.animate(target, curve, motionNow());
    // Made visible at the start of a fade in; on a fade out it stays visible until the opacity has
    // reached 0.
    if (video) set_visible(true);
    set_opacity(opacity_.value(motionNow()));
    // With reduced motion the value is at its target at once, so the overlay is hidden here
    // without waiting for a frame.
    if (!video && !opacity_.moving(motionNow())) set_visible(false);
    driver_->start();
}

AudioSurface::AudioSurface(LibraryPlayerServices& services) : services_(services) {
    set_size_request(0, 0);
    set_can_target(false);
    set_can_focus(false);
    set_overflow(Gtk::Overflow::HIDDEN);
    auto hostServices = services_.hostServices();
    // The flag is set on a copy made for this host, so the overlay's host keeps its picture.
    hostServices.videoOff = true;
    host_ = Gtk::make_managed<MPVHostView>(std::move(hostServices));
    host_->set_size_request(0, 0);
    host_->set_hexpand(false);
    host_->set_vexpand(false);
    host_->set_can_target(false);
    host_->set_focusable(false);
    append(*host_);
}

// An inactive surface gets an empty item, so music stops here as soon as a video takes over.
void AudioSurface::follow(bool active) {
    host_->update(surfaceOf(services_.state, active ? services_.state.nowPlaying.get() : std::nullopt,
                            recordProgress(services_.watch)));
}

LibraryPlayerLayer::LibraryPlayerLayer(LibraryPlayerServices services)
    : Gtk::Box(Gtk::Orientation::VERTICAL), services_(std::move(services)) {
    set_hexpand(true);
    set_vexpand(true);
    add_css_class("orlen-library-player");
    // Both children are given the member, not the constructor's parameter, because they keep a
    // reference to it.
    audio_ = Gtk::make_managed<AudioSurface>(services_);
    audio_->set_valign(Gtk::Align::START);
    audio_->set_vexpand(false);
    audio_->set_hexpand(false);
    append(*audio_);
    overlay_ = Gtk::make_managed<VideoOverlay>(services_);
    append(*overlay_);
    changed_ = services_.state.changed.connect([this] { follow(); });
    // The signal reports later changes only; this call picks up an item that is already playing
    // when the layer is made.
    follow();
}

// The shell state is borrowed and may live longer, so its signal must not keep calling this layer.
LibraryPlayerLayer::~LibraryPlayerLayer() { changed_.disconnect(); }

void LibraryPlayerLayer::follow() {
    bool video = VideoOverlay::isVideo(services_.state);
    // Leaving one player first: the audio stops before a video starts.
    if (video) {
        audio_->follow(false);
        overlay_->follow();
    } else {
        overlay_->follow();
        // With nothing playing both surfaces are given no item.
        audio_->follow(services_.state.nowPlaying.get().has_value());
    }
    // While no video plays, clicks pass through the layer to the library beneath it.
    set_can_target(video);
}

}  // namespace orlen
