/*
 * Draws the player's overlay in a fixed set of made-up states and writes one PNG for each. Every
 * state starts from a new copy of the same model and changes only what it shows. For each one the
 * run builds an overlay on that model, sets it in a canvas that paints the ground beneath it, and
 * hands the canvas to the caller's render function. The ground is the given image cropped to fill,
 * or a grey gradient when there is no image or it cannot be read. The first picture that fails to
 * draw or write ends the run with its status.
 */
#include "QuickPlayerSnapshot/QuickPlayerSnapshot.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <system_error>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdkmm/pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "OrlenApp/QuickPlayer/QuickOverlayPieces.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerOverlay.hpp"
#include "Platform/AtomicFile.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"

namespace orlen {

namespace {

// Gives each caller a new model, so a change made for one state cannot show up in another.
std::shared_ptr<QuickPlayerModel> fixture() {
    auto m = std::make_shared<QuickPlayerModel>();
    m->isSnapshot = true;
    m->title = "The Long Way Round, Episode 3";
    m->duration = 6127.0;
    // 1394 s is 23:14, the time that state 03's resume note gives, and lies in the first chapter,
    // which ends at 1800 s. The two must change together.
    m->position = 1394.0;
    m->volume = 70.0;
    m->chapters = std::vector<Chapter>{{"Opening", 0}, {"The Crossing", 1800}, {"Ending", 5400}};
    Track audio;
    audio.id = 1;
    audio.type = "audio";
    audio.title = "English Stereo";
    audio.lang = "eng";
    audio.codec = "aac";
    audio.selected = true;
    audio.channels = 2;
    m->audioTracks = std::vector<Track>{audio};
    Track sub;
    sub.id = 1;
    sub.type = "sub";
    sub.lang = "eng";
    sub.codec = "subrip";
    m->subTracks = std::vector<Track>{sub};
    return m;
}

}  // namespace

// The canvas keeps only a reference to `overlay` and makes itself its parent, so the overlay must
// have no parent yet. Without a frame, `frame_` stays empty and the gradient is drawn instead.
QuickSnapshotCanvas::QuickSnapshotCanvas(double width, double height, Glib::RefPtr<Gdk::Pixbuf> frame,
                                         Gtk::Widget& overlay)
    : Glib::ObjectBase("OrlenQuickSnapshotCanvas"), width_(width), height_(height), overlay_(overlay) {
    if (frame) frame_ = Gdk::Texture::create_for_pixbuf(frame);
    overlay_.set_parent(*this);
    // Cuts off whatever the overlay draws past the canvas edge.
    set_overflow(Gtk::Overflow::HIDDEN);
}

QuickSnapshotCanvas::~QuickSnapshotCanvas() = default;

void QuickSnapshotCanvas::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                        int& minimumBaseline, int& naturalBaseline) const {
    // Minimum and natural size are equal, so the canvas asks for exactly the state's size. A
    // baseline of -1 tells GTK there is none.
    minimum = natural = static_cast<int>(orientation == Gtk::Orientation::HORIZONTAL ? width_ : height_);
    minimumBaseline = naturalBaseline = -1;
}

void QuickSnapshotCanvas::size_allocate_vfunc(int width, int height, int) {
    overlay_.size_allocate(Gtk::Allocation(0, 0, width, height), -1);
}

// Paints in order: the ground first, then the overlay, since later drawing covers earlier. The
// ground uses the state's own size, not the allocated one.
void QuickSnapshotCanvas::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, w, h);
    if (frame_) {
        // The texture is stretched to the whole rectangle. It keeps its proportions because
        // snapshot() crops it to the canvas's shape, such as 2560x1440 pixels for 1280x720 points.
        gtk_snapshot_append_texture(snapshot->gobj(), frame_->gobj(), &all);
    } else {
        // Grey from white level 0.85 at the top-leading corner to 0.35 at the bottom-trailing one.
        graphene_point_t from = GRAPHENE_POINT_INIT(0, 0), to = GRAPHENE_POINT_INIT(w, h);
        GskColorStop stops[2] = {{0, {0.85f, 0.85f, 0.85f, 1}}, {1, {0.35f, 0.35f, 0.35f, 1}}};
        gtk_snapshot_append_linear_gradient(snapshot->gobj(), &all, &from, &to, stops, 2);
    }
    snapshot_child(overlay_, snapshot);
}

// The names become the file names, and the order here is the order of writing. An empty `hover`
// leaves state 02 without a thumbnail.
std::vector<QuickPlayerSnapshot::State> QuickPlayerSnapshot::states(Glib::RefPtr<Gdk::Texture> hover) {
    std::vector<State> out;
    auto add = [&](const char* name, double w, double h, auto change) {
        auto m = fixture();
        change(*m);
        out.push_back({name, w, h, m});
    };
    add("01-controls-playing", 1280, 720, [](QuickPlayerModel&) {});
    add("02-scrub-hover-preview", 1280, 720, [&](QuickPlayerModel& m) {
        // 0.42 of 6127 s is about 2573 s, or 42:53, which falls in the second chapter.
        m.hoverFraction = 0.42;
        m.hoverImage = hover;
    });
    add("03-paused-with-speed-and-resume", 1280, 720, [](QuickPlayerModel& m) {
        m.paused = true;
        m.speed = 1.25;
        m.resumeNote = std::string("Resumed at 23:14");
    });
    add("04-hud-skip-controls-hidden", 1280, 720, [](QuickPlayerModel& m) {
        m.controlsVisible = false;
        m.hud = QuickHUD{"goforward", "+30 s", std::nullopt};
    });
    add("05-hud-volume", 1280, 720, [](QuickPlayerModel& m) {
        m.controlsVisible = false;
        // The text and the level are separate values and have to agree by hand: "65%" beside 0.65.
        m.hud = QuickHUD{"speaker.wave.2.fill", "65%", 0.65};
    });
    add("06-end-play-again", 1280, 720, [](QuickPlayerModel& m) {
        m.eof = true;
        m.paused = true;
        // The same value as the fixture's duration, so the position stands at the very end.
        m.position = 6127.0;
    });
    add("07-cannot-play", 1280, 720, [](QuickPlayerModel& m) {
        m.errorText = std::string("Orlen couldn't play \u201Cbroken-file.mkv\u201D. The file may be damaged or in a "
                                  "format this player doesn't read.");
    });
    add("08-playlist-narrow-window", 480, 270, [](QuickPlayerModel& m) { m.subtitle = std::string("2 of 3"); });
    add("09-controls-hidden", 1280, 720, [](QuickPlayerModel& m) { m.controlsVisible = false; });
    return out;
}

// Returns an empty pointer for an unreadable image, a side below one pixel or a failed allocation.
// The callers then go on without the picture and report nothing.
Glib::RefPtr<Gdk::Pixbuf> QuickPlayerSnapshot::cover(const std::filesystem::path& path, int width, int height) {
    GError* error = nullptr;
    GdkPixbuf* raw = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (!raw) {
        if (error) g_error_free(error);
        return {};
    }
    // The wrapper takes over the reference that the load returned, so `raw` needs no release of
    // its own.
    auto source = Glib::wrap(raw);
    const double sw = source->get_width(), sh = source->get_height();
    if (sw < 1 || sh < 1 || width < 1 || height < 1) return {};
    // Scaled to cover, the overflow cut off evenly on both sides.
    const double scale = std::max(width / sw, height / sh);
    auto out = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, source->get_has_alpha(), 8, width, height);
    if (!out) return {};
    // One offset is zero and the other zero or negative. A 1440x1080 image onto 2560x1440 scales
    // by 1.78 to 2560x1920, so offsetY is -240 and 240 rows are lost at the top and at the bottom.
    const double offsetX = (width - sw * scale) / 2, offsetY = (height - sh * scale) / 2;
    source->scale(out, 0, 0, width, height, offsetX, offsetY, scale, scale, Gdk::InterpType::BILINEAR);
    return out;
}

int QuickPlayerSnapshot::snapshot(const std::filesystem::path& into, const std::optional<std::filesystem::path>& frame,
                                  const Render& render, std::ostream& out, std::ostream& err) {
    std::error_code ignored;
    // A folder that cannot be made is not reported here; it shows when the first picture cannot be
    // written, with status 3.
    std::filesystem::create_directories(into, ignored);
    Glib::RefPtr<Gdk::Texture> hover;
    if (frame)
        if (auto thumb = cover(*frame, 352, 198)) hover = Gdk::Texture::create_for_pixbuf(thumb);
    // The still pictures open no popup; their overlays get a presenter of their own.
    // A still picture: no menu in it is pressed, so its clock never moves.
    qx::QXPopupPresenter popups(std::make_unique<qx::QXPopoverPanelMaker>(), std::make_shared<ManualClock>());
    for (auto& state : states(hover)) {
        Glib::RefPtr<Gdk::Pixbuf> ground;
        // Twice the size in points, to match a picture drawn at double scale.
        if (frame) ground = cover(*frame, static_cast<int>(state.width * 2), static_cast<int>(state.height * 2));
        auto* overlay = Gtk::make_managed<QuickPlayerOverlay>(state.model, nullptr, popups);
        QuickSnapshotCanvas canvas(state.width, state.height, ground, *overlay);
        // An empty render function counts as a picture that could not be drawn and gives status 2.
        auto picture = render ? render(canvas, static_cast<int>(state.width)) : std::nullopt;
        if (!picture || picture->png.empty()) {
            err << "snapshot: could not render " << state.name << "\n";
            return 2;
        }
        const auto path = into / (state.name + ".png");
        AtomicFile::Options options;
        options.createFolders = false;
        options.durable = false;
        if (auto failure = AtomicFile::replace(path, picture->png, options)) {
            err << "snapshot: " << failure->text() << "\n";
            return 3;
        }
        out << "wrote " << path.string() << " " << picture->width << "x" << picture->height << "\n";
    }
    return 0;
}

}  // namespace orlen
