/*
 * Renders a made-up shelf in every palette to a PNG without showing it to the user, and refuses to
 * write a frame that looks blank. renderPNG groups the sample items, builds a column for each
 * palette and puts the sheet in a Host inside a tiny window, so that GTK maps and lays it out. The
 * pixels then go to writeChecked, which encodes them, counts colours and only then replaces the
 * file. Rendering problems are thrown as Err, a failed write as filesystem_error.
 */
#include "Library/ShelfPreview.hpp"

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include "Library/ItemTile.hpp"
#include "Library/PanePieces.hpp"
#include "Library/ShowTile.hpp"
#include "MediaShell/ShelfGrouping.hpp"
#include "MediaShell/TextStyle.hpp"
#include "Platform/AtomicFile.hpp"
#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

namespace {

// The colour count appears only in the blank message; the other kinds ignore it.
std::string description(ShelfPreview::Err::Kind kind, std::size_t colors) {
    switch (kind) {
    case ShelfPreview::Err::Kind::blank:
        return "NOT MEASURED: the bitmap holds " + std::to_string(colors) + " distinct colors, which is a blank frame";
    case ShelfPreview::Err::Kind::noBitmap:
        return "NOT MEASURED: GTK gave no texture";
    case ShelfPreview::Err::Kind::encodeFailed:
        return "NOT MEASURED: PNG encoding failed";
    }
    return {};
}

// Two series of eight and four episodes, plus two films with no series, give the grouping both
// episodes to fold and items to leave alone.
std::vector<UnifiedItem> sampleItems() {
    std::vector<UnifiedItem> out;
    auto item = [&out](std::string id, std::string title, std::optional<std::string> series, std::optional<int> season,
                       std::optional<int> episode) {
        UnifiedItem i;
        i.peer = "rig";
        // Copied, not moved, because the id is used again for the stream URL below.
        i.entry.id = id;
        i.entry.title = std::move(title);
        i.entry.kind = "video";
        i.entry.size = 1000;
        i.entry.series = std::move(series);
        if (season) i.entry.season = *season;
        if (episode) i.entry.episode = *episode;
        // Never fetched: the sheet draws no artwork.
        i.streamURL = "http://127.0.0.1:9/stream/" + id;
        out.push_back(std::move(i));
    };
    // The zero in the title is fixed text, so n has to stay below 10: 8 gives S01E08.
    for (int n = 1; n <= 8; ++n)
        item("b" + std::to_string(n), "The Bear - S01E0" + std::to_string(n), "The Bear", 1, n);
    for (int n = 1; n <= 4; ++n)
        item("d" + std::to_string(n), "Doctor Who - S04E0" + std::to_string(n), "Doctor Who (2005)", 4, n);
    item("f1", "His Girl Friday (1940)", std::nullopt, std::nullopt, std::nullopt);
    item("f2", "TEST - Sample Film (Orlen lab)", std::nullopt, std::nullopt, std::nullopt);
    return out;
}

// One palette's half of the sheet.
Gtk::Widget* column(const Palette& palette, const std::vector<ShelfEntry>& rows, ShellState& state) {
    auto* back = Gtk::make_managed<PaintedBox>(Gtk::Orientation::VERTICAL, 12);
    back->setColor(palette.background);
    back->set_size_request(ShelfPreview::width / 2, ShelfPreview::height);
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    inner->set_margin(20);
    inner->set_valign(Gtk::Align::START);
    inner->set_halign(Gtk::Align::START);
    auto* title = Gtk::make_managed<Gtk::Label>("Orlen shelf, grouped");
    title->set_xalign(0);
    TextStyles::apply(*title, TextStyle::headline, palette.textPrimary);
    inner->append(*title);
    // The gap of 18 and the tile width of 168 repeat Shelf::spacing and Shelf::tileWidth by hand;
    // a change there has to be made here too for the sheet to match the real shelf.
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    row->set_valign(Gtk::Align::START);
    for (const auto& entry : rows) {
        Gtk::Widget* tile = nullptr;
        // An entry is either a show or a film, so filmItem is dereferenced only once showValue has
        // given null.
        if (const auto* show = entry.showValue())
            tile = Gtk::make_managed<ShowTile>(state, nullptr, *show, palette, true, 2.0 / 3.0);
        else
            tile = Gtk::make_managed<ItemTile>(state, nullptr, *entry.filmItem(), palette, true, nullptr, 2.0 / 3.0);
        tile->set_size_request(168, -1);
        tile->set_valign(Gtk::Align::START);
        row->append(*tile);
    }
    inner->append(*row);
    back->append(*inner);
    return back;
}

// Holds the sheet mapped while taking no room itself, and lays it out at the
// sheet's size whatever its own allocation.
class Host : public Gtk::Widget {
public:
    Host() : Glib::ObjectBase("OrlenShelfPreviewHost") {}
    // Can run twice without harm, as the pointer is cleared: renderPNG calls it directly and
    // letGo_ holds it as a callback. Unparenting may destroy a managed child, so the child must
    // not be used afterwards.
    void release() {
        if (child_) child_->unparent();
        child_ = nullptr;
    }
    void hold(Gtk::Widget& child) {
        child_ = &child;
        child.set_parent(*this);
    }
    // Needs a held child; size_allocate_vfunc checks for one, and renderPNG calls this only
    // between hold and release.
    void layout() { child_->size_allocate(Gtk::Allocation(0, 0, ShelfPreview::width, ShelfPreview::height), -1); }
    Gtk::Widget* child() const { return child_; }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& mb, int& nb) const override {
        minimum = natural = 0;
        mb = nb = -1;
    }
    void size_allocate_vfunc(int, int, int) override {
        if (child_) layout();
    }
    // Left empty on purpose of the hidden window: the default would draw the child there.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override {}

private:
    Gtk::Widget* child_ = nullptr;
    // Declared after child_, so it is destroyed first and child_ is still valid if the callback
    // runs then.
    qx::QXChildRelease letGo_{*this, [this] { release(); }};
};

std::optional<std::string> encode(const qx::QXPixels& frame) {
    // Four bytes a pixel, rows without gaps: 100 by 50 needs at least 20000 bytes. The casts come
    // before the multiplication so that it is not done in int.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgba.size() < std::size_t(frame.width) * std::size_t(frame.height) * 4)
        return std::nullopt;
    // Copies the pixels, so the texture does not depend on the frame's buffer.
    GBytes* bytes = g_bytes_new(frame.rgba.data(), frame.rgba.size());
    GdkTexture* texture =
        gdk_memory_texture_new(frame.width, frame.height, GDK_MEMORY_R8G8B8A8, bytes, std::size_t(frame.width) * 4);
    g_bytes_unref(bytes);
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    if (!png) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(png, &size));
    std::optional<std::string> out;
    if (size > 0) out = std::string(data, size);
    g_bytes_unref(png);
    return out;
}

}  // namespace

ShelfPreview::Err::Err(Kind kind, std::size_t colors)
    : std::runtime_error(description(kind, colors)), kind_(kind), colors_(colors) {}

std::size_t ShelfPreview::distinctColors(const qx::QXPixels& frame) {
    std::set<std::uint32_t> colors;
    // A buffer too short for its stated size counts as 0 colours, which keeps the reads below
    // inside it.
    if (frame.rgba.size() < std::size_t(frame.width) * std::size_t(std::max(frame.height, 0)) * 4) return 0;
    // Samples every grid pixels from 4, 4 instead of reading the whole frame. A frame 4 pixels or
    // less in either direction has no sample point and gives 0.
    for (int x = 4; x < frame.width; x += grid)
        for (int y = 4; y < frame.height; y += grid) {
            auto p = frame.at(x, y);
            // Packs a colour into one number without its alpha: 1, 2, 3 becomes 65536 + 512 + 3 =
            // 66051.
            colors.insert(std::uint32_t(p.r) * 65536u + std::uint32_t(p.g) * 256u + std::uint32_t(p.b));
        }
    return colors.size();
}

// Every check comes before the write, so a rejected frame leaves the file at path alone. Size is
// tested first, so an empty frame is reported as noBitmap and not as encodeFailed.
void ShelfPreview::writeChecked(const qx::QXPixels& frame, const std::string& path) {
    if (frame.width <= 0 || frame.height <= 0) throw Err(Err::Kind::noBitmap);
    auto png = encode(frame);
    if (!png) throw Err(Err::Kind::encodeFailed);
    const std::size_t colors = distinctColors(frame);
    // Three sampled colours are still blank; four pass.
    if (colors < 4) throw Err(Err::Kind::blank, colors);
    AtomicFile::Options options;
    options.createFolders = false;
    // A failure with no error number becomes EIO, since an error_code of 0 would read as success.
    if (auto failure = AtomicFile::replace(path, *png, options))
        throw std::filesystem::filesystem_error(failure->text(), std::filesystem::path(path),
                                                std::error_code(failure->error ? failure->error : EIO,
                                                                std::generic_category()));
}

// Returns the entry titles in the order the tiles stand in the row.
std::vector<std::string> ShelfPreview::renderPNG(const std::string& path) {
    if (!gtk_is_initialized() && !gtk_init_check()) throw Err(Err::Kind::noBitmap);
    // Declared before state, so it is destroyed after it.
    ShowOnlyActions shown;
    ShellState state(shown);
    state.myPeerName = std::string("rig");
    const auto rows = ShelfGrouping::group(sampleItems());
    std::vector<std::string> titles;
    for (const auto& entry : rows) titles.push_back(entry.title());

    auto* sheet = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    sheet->set_valign(Gtk::Align::START);
    // Each palette gets tiles of its own, since a widget can have only one parent.
    for (const Palette& palette : Palette::all()) sheet->append(*column(palette, rows, state));

    // Mapped in a tiny undecorated window so the tiles draw; the host shows none of it.
    Gtk::Window window;
    window.set_decorated(false);
    window.set_default_size(1, 1);
    window.set_focusable(false);
    window.set_title("Orlen shelf preview");
    auto* host = Gtk::make_managed<Host>();
    host->hold(*sheet);
    window.set_child(*host);
    window.set_visible(true);
    // Lays the sheet out at full size at once, without waiting for the window to allocate the
    // host.
    host->layout();
    auto context = Glib::MainContext::get_default();
    // Lets queued work run without blocking; the cap of 50 ends the loop even if sources keep
    // becoming ready.
    for (int i = 0; i < 50 && context->pending(); ++i) context->iteration(false);
    // Repeated because the work just run may have asked for a new layout.
    host->layout();

    auto frame = qx::QXRender::pixels(width, height, 1, [&](Gtk::Snapshot& snap) {
        // Draws the sheet directly as the host's child, going round the host's own empty snapshot.
        gtk_widget_snapshot_child(GTK_WIDGET(host->gobj()), GTK_WIDGET(sheet->gobj()), snap.gobj());
    });
    // Comes after the pixels are taken, as the sheet may be gone from here on. The window is
    // hidden before writeChecked, which may throw.
    host->release();
    window.set_visible(false);
    writeChecked(frame, path);
    return titles;
}

}  // namespace orlen
