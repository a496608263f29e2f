#include "MusicViews/AlbumTile.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>

#include "Home/SymbolView.hpp"
#include "Library/PanePieces.hpp"
#include "MediaShell/Pluralize.hpp"
#include "MediaShell/TextStyle.hpp"

namespace orlen {

namespace {

// The height of one line of `layout`, as a label of it measures.
int lineHeight(const Glib::RefPtr<Pango::Layout>& layout) {
    Pango::Rectangle ink, logical;
    layout->get_extents(ink, logical);
    return PANGO_PIXELS_CEIL(logical.get_height());
}

// Where a label of `layout` `width` wide, leading-aligned, starts its text.
double lineStart(const Glib::RefPtr<Pango::Layout>& layout, int width, bool rtl) {
    Pango::Rectangle ink, logical;
    layout->get_pixel_extents(ink, logical);
    const double xalign = rtl ? 1.0 : 0.0;
    return std::floor(xalign * (width - logical.get_width()) - logical.get_x());
}

// The two lines' looks: the title 13 medium in textPrimary, the artist 12
// regular in textSecondary.
Pango::AttrList titleAttributes(const Palette& palette) {
    return TextStyles::attributes(13, Pango::Weight::MEDIUM, palette.textPrimary);
}
Pango::AttrList artistAttributes(const Palette& palette) {
    return TextStyles::attributes(12, Pango::Weight::NORMAL, palette.textSecondary);
}

// The cover, a line, the other line: the height of the face whose lines are
// `title` and `artist`.
int faceHeight(int cover, const Glib::RefPtr<Pango::Layout>& title, const Glib::RefPtr<Pango::Layout>& artist) {
    return cover + AlbumTile::lineSpacing + lineHeight(title) + AlbumTile::lineSpacing + lineHeight(artist);
}

// A plain button's style node laid over the whole face, shown only while
// the face shows the keyboard focus and given the face's focus then: it
// draws what the theme draws for a plain button with the focus, its ring,
// and nothing else. Not read and never picked or focused itself.
struct FocusRingClass : Glib::ExtraClassInit {
    FocusRingClass()
        : Glib::ExtraClassInit([](void* klass, void*) { gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "button"); }) {}
};
struct FocusRing : FocusRingClass, Gtk::Widget {
    FocusRing() : Glib::ObjectBase("OrlenAlbumFocusRing") {
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
        set_can_target(false);
        set_focusable(false);
        set_can_focus(false);
        add_css_class("flat");
        add_css_class("orlen-plain");
    }
};

const Gtk::StateFlags focusShown = Gtk::StateFlags::FOCUSED | Gtk::StateFlags::FOCUS_VISIBLE;

}  // namespace

AlbumTile::FaceClass::FaceClass()
    : Glib::ExtraClassInit(
          [](void* klass, void*) { gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "orlen-album-face"); }) {}

int AlbumTile::linesHeight(const Glib::RefPtr<Pango::Context>& context) {
    // The fonts' own line heights: one line of letters of the primary font
    // in each look (colours do not change a height).
    auto title = Pango::Layout::create(context), artist = Pango::Layout::create(context);
    auto titleLook = titleAttributes(Palette::light()), artistLook = artistAttributes(Palette::light());
    title->set_attributes(titleLook);
    artist->set_attributes(artistLook);
    title->set_text("Ag");
    artist->set_text("Ag");
    return faceHeight(0, title, artist);
}

int AlbumTile::expectedHeight(int width, const Glib::RefPtr<Pango::Context>& context) {
    return (width >= 0 ? width : AlbumCover::sideWithoutWidth) + linesHeight(context);
}

AlbumTile::Face::Face(ArtworkLoader* loader, const Glib::RefPtr<Pango::Context>& lines)
    : Glib::ObjectBase("OrlenAlbumTileFace"), art(*this, loader, AlbumCover::Look{}) {
    makePlain(*this);
    // The face lays out and draws its cover and its lines itself: no child.
    set_layout_manager({});
    // Both lines share one context, which GTK keeps in step with its
    // widget's font, direction and display: the face's own, or one the
    // tile's container shares among its tiles (a context is costly to make).
    const auto context = lines ? lines : get_pango_context();
    for (auto* layout : {&title, &artist}) {
        *layout = Pango::Layout::create(context);
        (*layout)->set_ellipsize(Pango::EllipsizeMode::END);
        (*layout)->set_single_paragraph_mode(true);
    }
    align();
    signal_state_flags_changed().connect([this](Gtk::StateFlags) { followFocus(); });
}

AlbumTile::Face::~Face() = default;

void AlbumTile::Face::letRingGo() {
    if (ring_) ring_->unparent();
    ring_ = nullptr;
}

void AlbumTile::Face::followFocus() {
    const bool shown = (get_state_flags() & focusShown) == focusShown;
    if (!shown) {
        if (ring_ && ring_->get_visible()) {
            ring_->unset_state_flags(focusShown);
            ring_->set_visible(false);
        }
        return;
    }
    if (!ring_) {
        ring_ = Gtk::make_managed<FocusRing>();
        ring_->set_parent(*this);
    }
    ring_->set_state_flags(focusShown, false);
    ring_->set_visible(true);
    queue_allocate();
}

void AlbumTile::Face::align() {
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    for (const auto& layout : {title, artist}) layout->set_alignment(rtl ? Pango::Alignment::RIGHT : Pango::Alignment::LEFT);
}

void AlbumTile::Face::on_direction_changed(Gtk::TextDirection previous) {
    Gtk::Button::on_direction_changed(previous);
    align();
    queue_draw();
}

Gtk::SizeRequestMode AlbumTile::Face::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void AlbumTile::Face::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                    int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The tile's width never follows its texts: it comes from its place.
        minimum = natural = 0;
        return;
    }
    const int cover = art.side(for_size);
    // One line each, as tall whatever width cuts it: the lines are cut at
    // the width they are first measured for (the width they are then given)
    // and kept at the width given, not shaped again at each width a measure
    // asks about.
    if (for_size >= 0 && title->get_width() < 0) setLineWidth(for_size);
    minimum = natural = faceHeight(cover, title, artist);
}

void AlbumTile::Face::size_allocate_vfunc(int width, int height, int) {
    const int cover = art.side(width);
    art.place(width, cover);
    setLineWidth(width);
    if (ring_ && ring_->get_visible()) {
        int m = 0, n = 0, b0 = 0, b1 = 0;
        ring_->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, b0, b1);
        ring_->measure(Gtk::Orientation::VERTICAL, width, m, n, b0, b1);
        ring_->size_allocate(Gtk::Allocation(0, 0, width, height), -1);
    }
}

void AlbumTile::Face::setLineWidth(int width) const {
    for (const auto& layout : {title, artist}) layout->set_width(std::max(width, 0) * PANGO_SCALE);
}

void AlbumTile::Face::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    art.snapshot(snapshot);
    const int width = get_width();
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    double y = art.height() + lineSpacing;
    for (const auto& layout : {title, artist}) {
        const int height = lineHeight(layout);
        // The colour of each line is in its attributes.
        const GdkRGBA black{0, 0, 0, 1};
        graphene_point_t at = GRAPHENE_POINT_INIT(float(lineStart(layout, width, rtl)), float(y));
        gtk_snapshot_save(snapshot->gobj());
        gtk_snapshot_translate(snapshot->gobj(), &at);
        gtk_snapshot_append_layout(snapshot->gobj(), layout->gobj(), &black);
        gtk_snapshot_restore(snapshot->gobj());
        y += height + lineSpacing;
    }
    // Over the face, as the theme draws a button's ring over its content.
    if (ring_ && ring_->get_visible()) snapshot_child(*ring_, snapshot);
}

AlbumTile::AlbumTile(ArtworkLoader* loader, Glib::RefPtr<Pango::Context> lines)
    : Glib::ObjectBase("OrlenAlbumTile"),
      open_(loader, lines),
      hover_(*this, [this] { restyle(); }),
      palette_(Palette::light()) {
    // Holds the open button and the play control over the cover, each read by its own label.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    set_valign(Gtk::Align::START);
    // The tile lays out its children itself (measure and allocation below).
    set_layout_manager({});
    open_.set_parent(*this);
    open_.signal_clicked().connect([this] {
        if (actions_.open) actions_.open();
    });
}

void AlbumTile::letChildrenGo() {
    if (control_) control_->unparent();
    control_ = nullptr;
    disc_ = nullptr;
    open_.unparent();
}

Gtk::SizeRequestMode AlbumTile::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void AlbumTile::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                              int& minimum_baseline, int& natural_baseline) const {
    // As the button measures: the control stands within it.
    open_.measure(orientation, for_size, minimum, natural, minimum_baseline, natural_baseline);
}

void AlbumTile::size_allocate_vfunc(int width, int height, int baseline) {
    open_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    // The control stands over the cover's bottom-trailing corner, 8 in; it
    // is the tile's sibling of the open button, not inside it, so a press on
    // it is its alone.
    if (control_ && control_->get_visible()) {
        const int side = 38;
        int m = 0, n = 0, b0 = 0, b1 = 0;
        control_->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, b0, b1);
        control_->measure(Gtk::Orientation::VERTICAL, side, m, n, b0, b1);
        control_->size_allocate(
            Gtk::Allocation(open_.art.width() - 8 - side, open_.art.height() - 8 - side, side, side), -1);
    }
}

AlbumTile::AlbumTile(ArtworkLoader* loader, const AlbumGroup& album, const Palette& palette, bool isPlaying,
                     Actions actions)
    : AlbumTile(loader) {
    show(album, palette, isPlaying, std::move(actions));
}

std::string AlbumTile::accessibleName(const AlbumGroup& album) {
    return album.title() + ", " + album.artist() + ", " + Pluralize::tracks(std::int64_t(album.tracks().size()));
}

void AlbumTile::show(const AlbumGroup& album, const Palette& palette, bool isPlaying, Actions actions) {
    actions_ = std::move(actions);
    // A grid binds its cells again at every change: only what differs is set.
    // Copies of one album share its fields, so the title's address names it.
    const bool newAlbum = shown_ != &album.title() || albumID_ != album.id() || albumTitle_ != album.title() ||
                          artistText_ != album.artist() || tracks_ != album.tracks().size();
    const bool newPalette = !styled_ || !(*styled_ == palette);
    const bool newPlaying = isPlaying != isPlaying_;
    shown_ = &album.title();
    isPlaying_ = isPlaying;
    palette_ = palette;
    open_.art.setPalette(palette);
    open_.art.setArtwork(album.artworkURL());
    if (newAlbum) {
        const bool newLines = albumTitle_ != album.title() || artistText_ != album.artist();
        albumID_ = album.id();
        albumTitle_ = album.title();
        artistText_ = album.artist();
        tracks_ = album.tracks().size();
        if (newLines) {
            open_.title->set_text(album.title());
            open_.artist->set_text(album.artist());
            open_.queue_resize();
        }
        MusicLabel::set(open_, accessibleName(album));
    }
    if (newPalette) {
        styled_ = palette;
        auto title = titleAttributes(palette), artist = artistAttributes(palette);
        open_.title->set_attributes(title);
        open_.artist->set_attributes(artist);
        open_.queue_resize();
    }
    if (newAlbum || newPalette || newPlaying) restyle();
}

void AlbumTile::makeControl() {
    control_ = Gtk::make_managed<Gtk::Button>();
    makePlain(*control_);
    disc_ = Gtk::make_managed<RoundedBox>();
    disc_->set_size_request(38, 38);
    disc_->set_homogeneous(true);
    disc_->setShadow(0.35, 6, 2);
    control_->set_child(*disc_);
    control_->signal_clicked().connect([this] {
        if (actions_.play) actions_.play();
    });
    // Made when first shown (most tiles never show it), after the button:
    // drawn over it and picked first.
    control_->insert_after(*this, open_);
    queue_allocate();
}

void AlbumTile::restyle() {
    const bool shown = hover_.on() || isPlaying_;
    const std::string symbol = isPlaying_ ? "speaker.wave.2.fill" : "play.fill";
    symbol_ = symbol;
    if (!shown) {
        if (control_) control_->set_visible(false);
        return;
    }
    if (!control_) makeControl();
    control_->set_visible(true);
    MusicLabel::set(*control_, isPlaying_ ? std::string("Playing") : "Play " + albumTitle_);
    const std::string drawn = symbol + palette_.onAccent.cssHex();
    if (drawn != drawn_) {
        drawn_ = drawn;
        while (auto* child = disc_->get_first_child()) disc_->remove(*child);
        auto* glyph = Gtk::make_managed<SymbolView>(symbol, 15, palette_.onAccent);
        glyph->set_halign(Gtk::Align::CENTER);
        glyph->set_valign(Gtk::Align::CENTER);
        disc_->append(*glyph);
    }
    disc_->setFill(palette_.accent);
}

}  // namespace orlen
