/*
 * Shows one focused slot large over a blurred, darkened backdrop, above a scrolling dock of the
 * slots. Keys, clicks and each new showing change focus_, and focusChanged() carries that to the
 * dock items, the hero, the backdrop and the scroll position. Motion is kept in animated values
 * read at the current time, while driver_ calls frame() until they rest. Backdrops are made small,
 * cached by slot id in kept_, and then either mixed into a small texture or, for the Cairo
 * renderer, scaled once to the window's size. Calls that may replace the shelf are posted to the
 * main queue and check life_ first.
 */
#include "Home/TopShelfHome.hpp"

#include <cmath>

#include <cairo.h>
#include <gdkmm/display.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/ChannelTile.hpp"
#include "Home/SymbolView.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"
#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

using qx::QXRect;

namespace {

graphene_rect_t grect(const QXRect& r) {
    return GRAPHENE_RECT_INIT(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                              static_cast<float>(r.height));
}

GskRoundedRect rounded(const QXRect& r, double radius) {
    GskRoundedRect out;
    graphene_rect_t b = grect(r);
    gsk_rounded_rect_init_from_rect(&out, &b, static_cast<float>(radius));
    return out;
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

// The hero's shade: black at 35 % at the top to 92 % at the bottom.
constexpr double gradientTop = 0.35, gradientBottom = 0.92;

// The shelf's texts.
std::string shelfSheet() {
    return
        "label.orlen-shelf-title { font-size: 34px; font-weight: bold; color: white; }\n"
        "label.orlen-shelf-line { font-size: 14px; color: rgba(255,255,255,0.75); }\n"
        "label.orlen-shelf-hint { font-size: 12px; color: rgba(255,255,255,0.55); }\n"
        "button.orlen-shelf-open { all: unset; padding: 8px 16px; border-radius: 9999px; background-color: " +
        TopShelfHome::accent.cssHex() + "; }\n"
        "button.orlen-shelf-open label { font-size: 13px; font-weight: bold; color: " +
        TopShelfHome::openText.cssHex() + "; }\n";
}

// The shelf's texts, once per display.
void installShelfStyle() { qx::QXDisplayStyle::install(gdk_display_get_default(), "orlen-shelf", &shelfSheet); }

// One slot's card in `frame`: the channel tile, or the library tile.
void paintSlot(Gtk::Snapshot& snap, const TopShelfHome::Slot& slot, const ChannelPictures& pictures, bool signedIn,
               const QXRect& frame, double hover, double pixelScale) {
    if (slot.channel) {
        ChannelTile::paint(snap, *slot.channel, pictures, ChannelTile::Face{signedIn, hover, pixelScale}, frame);
        return;
    }
    // The library: a dark 5:3 card with the books symbol in the shelf's gold.
    const QXRect card = ChannelTile::fit(frame.width, frame.height);
    // fit() gets only the frame's size, so its result is moved by the frame's origin.
    const QXRect placed{frame.x + card.x, frame.y + card.y, card.width, card.height};
    GtkSnapshot* s = snap.gobj();
    GskRoundedRect clip = rounded(placed, ChannelTile::cornerRadius);
    gtk_snapshot_push_rounded_clip(s, &clip);
    GdkRGBA fill = TopShelfHome::libraryFill.gdk();
    graphene_rect_t area = grect(placed);
    gtk_snapshot_append_color(s, &fill, &area);
    gtk_snapshot_pop(s);
    const RGB& a = TopShelfHome::accent;
    qx::QXSymbol::draw(snap, "books.vertical.fill", placed, 34, qx::QXColor{a.r, a.g, a.b, 1});
}

}  // namespace

// The hero's card: a slot's tile at a width the shelf sets, 5:3.
class TopShelfHome::Tile : public Gtk::Widget {
public:
    explicit Tile(const TopShelfHome& shelf) : Glib::ObjectBase("OrlenShelfTile"), shelf_(shelf) {}
    void show(const Slot& slot, bool signedIn) {
        slot_ = slot;
        signedIn_ = signedIn;
        queue_draw();
    }
    void setWidth(double width) {
        // The shelf calls this from its own size allocation. Ignoring changes below half a pixel
        // stops allocation and queue_resize() from triggering each other without end.
        if (std::abs(width - width_) < 0.5) return;
        width_ = width;
        queue_resize();
    }

protected:
    void measure_vfunc(Gtk::Orientation o, int, int& minimum, int& natural, int& mb, int& nb) const override {
        // Minimum and natural are equal, so the row cannot squeeze the card out of its 5:3 shape:
        // a width of 300 gives a height of 180.
        minimum = natural = static_cast<int>(std::lround(o == Gtk::Orientation::HORIZONTAL ? width_ : width_ * 0.6));
        mb = nb = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        // The pictures are asked for at each drawing and not stored here, so a plain queue_draw()
        // is enough once new ones arrive.
        paintSlot(*snapshot, slot_, shelf_.tilePictures(slot_), signedIn_, {0, 0, double(get_width()), double(get_height())},
                  0, get_scale_factor());
    }

private:
    const TopShelfHome& shelf_;
    Slot slot_;
    bool signedIn_ = false;
    double width_ = 300;
};

// One item of the dock: the tile (190 wide when focused, else 150), the ring
// outside it, its name under it; the focused item rises by 8.
class TopShelfHome::DockItem : public Gtk::Widget {
public:
    // The focus value starts at its end, 0 or 1, so a rebuilt dock shows the focused item already
    // raised instead of playing its spring again.
    DockItem(TopShelfHome& shelf, int index, Slot slot, bool signedIn, bool focused)
        : Glib::ObjectBase("OrlenShelfDockItem"),
          shelf_(shelf),
          index_(index),
          slot_(std::move(slot)),
          signedIn_(signedIn),
          focus_(focused ? 1 : 0),
          driver_(*this, [this](double now) { return step(now); }) {
        set_name("shelf-" + slot_.id());
        set_valign(Gtk::Align::START);
        auto click = Gtk::GestureClick::create();
        click->signal_pressed().connect([this](int, double, double) {
            // After the gesture: opening replaces the shelf.
            MainQueue::post([life = std::weak_ptr<bool>(shelf_.life_), shelf = &shelf_, index = index_] {
                if (!life.expired()) shelf->click(index);
            });
        });
        add_controller(click);
        // A managed item's object is gone before its destructor runs.
        signal_destroy().connect([this] { driver_.stop(); });
        auto motion = Gtk::EventControllerMotion::create();
        motion->signal_enter().connect([this](double, double) { hover(true); });
        motion->signal_leave().connect([this] { hover(false); });
        add_controller(motion);
    }

    void setFocused(bool on, bool animated) {
        // Compared with the target, not the value of the moment, so a repeated call during the
        // spring does not restart it.
        if (focus_.target() == (on ? 1 : 0)) return;
        focus_.animate(on ? 1 : 0, animated ? TopShelfHome::focusSpring() : MotionCurve::instant(), motionNow());
        queue_resize();
        driver_.start();
    }
    bool focused() const { return focus_.target() == 1; }
    // A newly focused item counts as ringed at once, though its value is still 0. One that lost
    // the focus counts until the value has fallen to 0.01.
    bool ringShown() const { return focus_.value(motionNow()) > 0.01 || focused(); }
    bool moving() const { return focus_.moving(motionNow()) || hover_.moving(motionNow()); }
    void pictureArrived() { queue_draw(); }
    void setSignedIn(bool signedIn) {
        if (signedIn == signedIn_) return;
        signedIn_ = signedIn;
        queue_draw();
    }

protected:
    // The spring may overshoot, so up to 1.2 is let through for the width. Places that must not
    // overshoot clamp to 1 themselves.
    double progress() const { return std::clamp(focus_.value(motionNow()), 0.0, 1.2); }
    // From 150 to 190 wide, a progress of 0.5 gives 170 and the upper limit of 1.2 gives 198.
    double tileWidth() const { return mix(restingWidth, focusedWidth, progress()); }
    static double settledWidth(double width) {
        // The boundary is 170: a width of 169 is drawn from the 150 card, and 170 or more from the
        // 190 card.
        return width < (restingWidth + focusedWidth) / 2 ? restingWidth : focusedWidth;
    }
    // Measuring and drawing both build the layout here, so the height reserved for the name
    // matches what is drawn. The weight follows the focus target and switches at once, while the
    // width follows the spring. The const_cast is needed because creating a layout is not a const
    // call, yet measuring is.
    Glib::RefPtr<Pango::Layout> label() const {
        auto layout = const_cast<DockItem*>(this)->create_pango_layout(slot_.channel ? slot_.channel->name : "Library");
        Pango::FontDescription font;
        font.set_size(12 * PANGO_SCALE);
        font.set_weight(focused() ? Pango::Weight::BOLD : Pango::Weight::NORMAL);
        layout->set_font_description(font);
        layout->set_width(static_cast<int>(tileWidth() * PANGO_SCALE));
        layout->set_ellipsize(Pango::EllipsizeMode::END);
        layout->set_alignment(Pango::Alignment::CENTER);
        return layout;
    }
    void measure_vfunc(Gtk::Orientation o, int, int& minimum, int& natural, int& mb, int& nb) const override {
        mb = nb = -1;
        const double w = tileWidth();
        if (o == Gtk::Orientation::HORIZONTAL) {
            minimum = natural = static_cast<int>(std::lround(w));
            return;
        }
        int lw = 0, lh = 0;
        label()->get_pixel_size(lw, lh);
        // The space above the tile shrinks from 8 to 0 as the tile grows, which makes it rise. At
        // rest the height is 8 + 90 + 8 plus the name's height; focused it is 0 + 114 + 8 plus the
        // name's height.
        minimum = natural = static_cast<int>(std::ceil(lift * (1 - std::min(progress(), 1.0)) + w * 0.6 + 8 + lh));
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const double p = progress(), now = motionNow();
        const double w = tileWidth(), top = lift * (1 - std::min(p, 1.0));
        const QXRect tile{0, top, w, w * 0.6};
        // The card is drawn at the nearer of its two settled widths and scaled
        // to the width of the moment: its pictures (texts laid out to fit,
        // shadow) are made for those two widths only, where drawing it at
        // every width on the spring's way made new ones on every frame.
        const double settled = settledWidth(w);
        gtk_snapshot_save(snapshot->gobj());
        graphene_point_t corner = GRAPHENE_POINT_INIT(0.f, static_cast<float>(top));
        gtk_snapshot_translate(snapshot->gobj(), &corner);
        // At a width of 180 the 190 card is drawn at a scale of about 0.95. The save and restore
        // around it keep that scale off the ring and the name.
        if (settled != w) gtk_snapshot_scale(snapshot->gobj(), float(w / settled), float(w / settled));
        paintSlot(*snapshot, slot_, shelf_.tilePictures(slot_), signedIn_, {0, 0, settled, settled * 0.6},
                  std::clamp(hover_.value(now), 0.0, 1.0), get_scale_factor());
        gtk_snapshot_restore(snapshot->gobj());
        // Clamped to 1 so the overshoot of the spring widens the tile but never thickens the ring.
        const double ring = ringWidth * std::clamp(p, 0.0, 1.0);
        if (ring > 0.01) {
            // Stroked inside the edge of a rectangle 4 beyond the tile.
            GskRoundedRect edge = rounded(tile.outset(ringOutset), ChannelTile::cornerRadius);
            const float widths[4] = {float(ring), float(ring), float(ring), float(ring)};
            const GdkRGBA colour = accent.gdk();
            const GdkRGBA colours[4] = {colour, colour, colour, colour};
            gtk_snapshot_append_border(snapshot->gobj(), &edge, widths, colours);
        }
        auto layout = label();
        graphene_point_t at = GRAPHENE_POINT_INIT(0.f, static_cast<float>(tile.maxY() + 8));
        gtk_snapshot_save(snapshot->gobj());
        gtk_snapshot_translate(snapshot->gobj(), &at);
        const GdkRGBA text = RGB(0xFFFFFF).gdk(mix(0.6, 1, std::clamp(p, 0.0, 1.0)));
        gtk_snapshot_append_layout(snapshot->gobj(), layout->gobj(), &text);
        gtk_snapshot_restore(snapshot->gobj());
    }

private:
    // The spring is given a new target from wherever it is, so a quick leave and return does not
    // jump. The driver is started each time because it stops once step() returns false.
    void hover(bool inside) {
        hover_.animate(inside ? 1 : 0, ChannelTile::hoverSpring(), motionNow());
        driver_.start();
    }
    bool step(double now) {
        // Hovering changes only the drawing, so a new layout is asked for only while the focus
        // spring moves the size.
        const bool sizeMoving = focus_.moving(now);
        // The frame that comes to rest lays out the resting size too.
        if (sizeMoving || std::lround(tileWidth()) != get_width()) queue_resize();
        queue_draw();
        return sizeMoving || hover_.moving(now);
    }

    TopShelfHome& shelf_;
    int index_;
    Slot slot_;
    bool signedIn_;
    AnimatedValue focus_;
    AnimatedValue hover_{0};
    MotionDriver driver_;
};

TopShelfHome::TopShelfHome(ShellState& shell, ChannelState& channels, ChannelPresence& presence, Sources sources,
                           const Palette&)
    : Glib::ObjectBase("OrlenTopShelfHome"),
      shell_(shell),
      channels_(channels),
      presence_(presence),
      sources_(std::move(sources)),
      driver_(*this, [this](double now) { return frame(now); }) {
    installShelfStyle();
    set_name("top-shelf-home");
    set_focusable(true);
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);

    // Tile and text column are both aligned to the end, so they stand on one bottom line whatever
    // their heights.
    heroTile_ = Gtk::make_managed<Tile>(*this);
    heroTile_->set_valign(Gtk::Align::END);
    heroRow_.append(*heroTile_);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    column->set_valign(Gtk::Align::END);
    title_.add_css_class("orlen-shelf-title");
    line_.add_css_class("orlen-shelf-line");
    hint_.add_css_class("orlen-shelf-hint");
    for (auto* l : {&title_, &line_}) {
        l->set_xalign(0);
        l->set_ellipsize(Pango::EllipsizeMode::END);
    }
    column->append(title_);
    column->append(line_);
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    actions->set_margin_top(6);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    label->append(*Gtk::make_managed<SymbolView>("play.fill", 13, openText));
    label->append(*Gtk::make_managed<Gtk::Label>("Open"));
    open_.set_child(*label);
    open_.add_css_class("orlen-shelf-open");
    // The button must not take the keyboard focus: the arrow keys and Return are handled by a
    // controller on the shelf itself.
    open_.set_focusable(false);
    open_.set_focus_on_click(false);
    open_.set_valign(Gtk::Align::CENTER);
    open_.signal_clicked().connect([this] {
        // Opening may replace the shelf, so it waits until the button has finished delivering its
        // click.
        MainQueue::post([this, life = std::weak_ptr<bool>(life_)] {
            if (!life.expired()) open();
        });
    });
    actions->append(open_);
    hint_.set_text("\u2190 \u2192 move \u00b7 Return opens");
    actions->append(hint_);
    column->append(*actions);
    heroRow_.append(*column);
    // The hero row and the scroller are parented by hand, not through a container, so takeApart()
    // has to unparent them by hand too.
    heroRow_.set_parent(*this);

    // EXTERNAL shows no scrollbar but still lets the dock be wider than the view and be moved
    // through its adjustment. NEVER makes the scroller ask for the dock's full height, which
    // size_allocate_vfunc() relies on.
    scroller_.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    scroller_.set_focusable(false);
    // scrollToFocus() computes with this margin of 44 on either side, as 44 and 88, so they must
    // change together.
    dockRow_.set_margin_start(44);
    dockRow_.set_margin_end(44);
    dockRow_.set_margin_top(18);
    dockRow_.set_margin_bottom(28);
    dockRow_.set_valign(Gtk::Align::START);
    scroller_.set_child(dockRow_);
    scroller_.set_parent(*this);

    auto keys = Gtk::EventControllerKey::create();
    // Returning true keeps a handled key from going further. The false after the lambda connects
    // it ahead of the default handler.
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            switch (key) {
                case GDK_KEY_Left: move(-1); return true;
                case GDK_KEY_Right: move(+1); return true;
                case GDK_KEY_Return:
                case GDK_KEY_KP_Enter:
                case GDK_KEY_space:
                    // After the key: opening replaces the shelf.
                    MainQueue::post([this, life = std::weak_ptr<bool>(life_)] {
                        if (!life.expired()) open();
                    });
                    return true;
                default: return false;
            }
        },
        false);
    add_controller(keys);

    connections_.push_back(presence_.changed.connect(sigc::track_object([this] {
        // New or fewer channels make a new dock; otherwise only the sign-in marks change.
        std::vector<std::string> before, after;
        for (const auto& s : slots_) before.push_back(s.id());
        for (const auto& s : slots()) after.push_back(s.id());
        // The ids are compared in order, so the same channels in another order also make a new
        // dock.
        if (before != after) {
            rebuildDock();
        } else {
            // items_ and slots_ have the same length and order, as rebuildDock() fills one from
            // the other; one index serves both here.
            for (size_t i = 0; i < items_.size(); ++i)
                items_[i]->setSignedIn(slots_[i].channel && presence_.isSignedIn(*slots_[i].channel));
        }
        updateHero();
        updateBackdrop(true);
    }, *this)));
    // The library's line counts the reachable peers held by the shell's model, so a change there
    // can alter the hero's text.
    connections_.push_back(shell_.changed.connect(sigc::track_object([this] { updateHero(); }, *this)));
    if (sources_.picturesArrived)
        connections_.push_back(sources_.picturesArrived->connect(sigc::track_object([this] {
            for (auto* item : items_) item->pictureArrived();
            heroTile_->queue_draw();
            // The focused slot may only now have artwork. If its picture is the same as before,
            // updateBackdrop() returns without a new fade.
            updateBackdrop(true);
        }, *this)));
    signal_map().connect([this] { shown(); });
    // Hidden, the shelf keeps only its small backdrops.
    signal_unmap().connect([this] { releaseLarge(nullptr, nullptr); });
    // A managed shelf's object is gone before its destructor runs: its parts
    // leave it while it is still there.
    signal_destroy().connect([this] { takeApart(); });

    // rebuildDock() has to come first: it fills slots_, from which the other two read the focused
    // slot.
    rebuildDock();
    updateHero();
    updateBackdrop(false);
}

TopShelfHome::~TopShelfHome() { takeApart(); }

// Mapping and unmapping each make one call to ChannelTile, so the two must stay paired.
void TopShelfHome::on_map() {
    Gtk::Widget::on_map();
    ChannelTile::pictureViewShown();
}

void TopShelfHome::on_unmap() {
    Gtk::Widget::on_unmap();
    ChannelTile::pictureViewHidden(sources_.timeline.get());
}

void TopShelfHome::takeApart() {
    // A managed shelf gets here twice, from its destroy signal and then from its destructor. The
    // flag makes the second call do nothing, as the children can be unparented only once.
    if (apart_) return;
    apart_ = true;
    *life_ = false;
    // The signals are cut and the driver stopped before the children leave, so no handler or frame
    // works on a shelf already in parts.
    for (auto& c : connections_) c.disconnect();
    driver_.stop();
    heroRow_.unparent();
    scroller_.unparent();
}

void TopShelfHome::shown() {
    // Every showing starts on the first slot, with fresh sign-in marks and the keys.
    if (focus_ != 0) {
        // Set before focusChanged(), which reads it. Without animation, the shelf does not appear
        // with the previous focus still sliding away.
        focus_ = 0;
        focusChanged(false);
    }
    presence_.refresh();
    // The keys are taken once the mapping is over. The shelf may have been hidden again by then,
    // so get_mapped() is asked at that time.
    MainQueue::post([this, life = std::weak_ptr<bool>(life_)] {
        if (!life.expired() && get_mapped()) grab_focus();
    });
}

// The library is the slot without a channel and comes last, so the list is never empty: three
// visible channels give four slots, with the library at index 3.
std::vector<TopShelfHome::Slot> TopShelfHome::slots() const {
    std::vector<Slot> out;
    for (const auto& c : presence_.visible()) out.push_back({c});
    out.push_back({});
    return out;
}

// An index outside the dock reads as the first slot. With no slots yet the result is an empty
// slot, which the rest of the class treats as the library.
TopShelfHome::Slot TopShelfHome::focused() const {
    if (focus_ >= 0 && focus_ < static_cast<int>(slots_.size())) return slots_[static_cast<size_t>(focus_)];
    return slots_.empty() ? Slot{} : slots_.front();
}

void TopShelfHome::move(int delta) {
    const int last = static_cast<int>(slots_.size()) - 1;
    // The ends do not wrap: with four slots, moving right from index 3 clamps back to 3, and the
    // next line returns without an animation.
    const int to = std::clamp(focus_ + delta, 0, std::max(last, 0));
    if (to == focus_) return;
    focus_ = to;
    focusChanged(true);
}

void TopShelfHome::open() {
    const Slot slot = focused();
    // The library is not opened as a channel; leaving it to show means turning showingChannels
    // off.
    if (slot.channel)
        channels_.open(*slot.channel);
    else
        channels_.showingChannels = false;
}

void TopShelfHome::click(int index) {
    // The first click on an item only moves the focus to it; a click on the focused item opens it.
    if (index == focus_) {
        open();
        return;
    }
    // Clicks arrive through the main queue, so the dock may have been rebuilt with fewer items
    // since the press.
    if (index < 0 || index >= static_cast<int>(slots_.size())) return;
    focus_ = index;
    focusChanged(true);
}

std::string TopShelfHome::libraryLine(const std::vector<LibraryViewModel::PeerStatus>& peers) {
    int reachable = 0;
    // Only reachable peers count: two reachable out of three read "plus 2 of the family online".
    for (const auto& p : peers) reachable += p.reachable ? 1 : 0;
    if (reachable == 0) return "Your own films and music";
    return "Your own films and music, plus " + std::to_string(reachable) + " of the family online";
}

std::string TopShelfHome::heroTitle() const {
    const Slot slot = focused();
    return slot.channel ? slot.channel->name : "Library";
}

std::string TopShelfHome::heroLine() const {
    const Slot slot = focused();
    if (!slot.channel) return libraryLine(shell_.model.peerStatus());
    // Once signed in, the state takes the place of the channel's note.
    return presence_.isSignedIn(*slot.channel) ? "Signed in" : slot.channel->note;
}

Gtk::Widget* TopShelfHome::dockItem(int index) const {
    if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
    return items_[static_cast<size_t>(index)];
}

bool TopShelfHome::ringShown(int index) const {
    if (index < 0 || index >= static_cast<int>(items_.size())) return false;
    return items_[static_cast<size_t>(index)]->ringShown();
}

double TopShelfHome::backdropOpacity() const {
    // This is the incoming backdrop's opacity alone. It is 0 when the focused slot has no artwork,
    // even while an older backdrop is still fading.
    return backdrop_ ? std::clamp(backdrop_->opacity.value(motionNow()), 0.0, 1.0) : 0;
}

bool TopShelfHome::moving() const {
    const double now = motionNow();
    // Backdrop fades need no check of their own, as driver_ runs for as long as frame() reports
    // one. The dock items have their own drivers and are asked one by one.
    if (driver_.running() || scroll_.moving(now)) return true;
    for (auto* item : items_)
        if (item->moving()) return true;
    return false;
}

void TopShelfHome::rebuildDock() {
    slots_ = slots();
    while (auto* child = dockRow_.get_first_child()) dockRow_.remove(*child);
    items_.clear();
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        const bool signedIn = slot.channel && presence_.isSignedIn(*slot.channel);
        auto* item = Gtk::make_managed<DockItem>(*this, static_cast<int>(i), slot, signedIn,
                                                 static_cast<int>(i) == focus_);
        dockRow_.append(*item);
        items_.push_back(item);
    }
}

void TopShelfHome::focusChanged(bool animated) {
    // focus_ must already hold the new index. The call goes to each item, and those whose target
    // does not change return at once.
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->setFocused(static_cast<int>(i) == focus_, animated);
    updateHero();
    updateBackdrop(animated);
    scrollToFocus(animated);
}

void TopShelfHome::updateHero() {
    const Slot slot = focused();
    heroTile_->show(slot, slot.channel && presence_.isSignedIn(*slot.channel));
    title_.set_text(heroTitle());
    line_.set_text(heroLine());
}

ChannelPictures TopShelfHome::tilePictures(const Slot& slot) const {
    // An empty result is normal: the library has no channel, and a source may be left unset.
    if (!slot.channel || !sources_.tiles) return {};
    return sources_.tiles(*slot.channel);
}

Glib::RefPtr<Gdk::Texture> TopShelfHome::artwork(const Slot& slot) const {
    if (!slot.channel || !sources_.artwork) return {};
    return sources_.artwork(*slot.channel);
}

void TopShelfHome::updateBackdrop(bool animated) {
    const Slot slot = focused();
    auto picture = artwork(slot);
    const double now = motionNow();
    const MotionCurve curve = animated ? focusSpring() : MotionCurve::instant();
    // Presence changes and arriving pictures call this freely; with the same slot and the same
    // picture, a fade in progress carries on undisturbed.
    if (backdrop_ && backdrop_->id == slot.id() && backdrop_->picture == picture) return;
    if (backdrop_) {
        // The outgoing backdrop fades from its present opacity, not from 1, so moving on in the
        // middle of a fade does not flash. Quick moves can leave several in leaving_.
        backdrop_->opacity.animate(0, curve, now);
        leaving_.push_back(*backdrop_);
        backdrop_.reset();
    }
    // Without artwork backdrop_ stays empty, and the outgoing one fades to black.
    if (picture) {
        backdrop_ = Backdrop{slot.id(), picture, AnimatedValue(0)};
        backdrop_->opacity.animate(1, curve, now);
    }
    driver_.start();
    queue_draw();
}

void TopShelfHome::scrollToFocus(bool animated) {
    auto adjustment = scroller_.get_hadjustment();
    const double page = adjustment->get_page_size();
    // Before the first allocation the view has no width to centre the item in.
    if (page <= 0) return;
    const int n = static_cast<int>(slots_.size());
    // Where the focused item's centre will be once the widths have settled.
    const double step = restingWidth + 16;
    // Items before the focused one are at rest, so each takes 150 + 16 = 166. Slot 3 has its
    // centre at 44 + 498 + 95 = 637, and a view 1000 wide scrolls to 137.
    const double centre = 44 + focus_ * step + focusedWidth / 2;
    const double upper = 88 + (n - 1) * step + focusedWidth;
    // The scroll stops at the dock's ends. Eight slots are 88 + 1162 + 190 = 1440 wide, so a view
    // of 1000 never goes past 440, though centring the last slot would ask for 801.
    const double target = std::clamp(centre - page / 2, 0.0, std::max(0.0, upper - page));
    const double now = motionNow();
    // Starts from where the dock really is, which need not be the last target: the view may have
    // been scrolled by other means.
    scroll_.set(adjustment->get_value());
    scroll_.animate(target, animated ? focusSpring() : MotionCurve::instant(), now);
    scrolling_ = true;
    if (!animated) adjustment->set_value(target);
    driver_.start();
}

bool TopShelfHome::frame(double now) {
    bool moving = false;
    if (scrolling_) {
        scroller_.get_hadjustment()->set_value(scroll_.value(now));
        // The value is written before the flag is cleared, so the last frame still lands on the
        // target. After that the adjustment is left alone and the dock can be scrolled freely.
        scrolling_ = scroll_.moving(now);
        moving |= scrolling_;
    }
    if (backdrop_ && backdrop_->opacity.moving(now)) moving = true;
    // Outgoing backdrops are dropped once their fade has come to rest. The driver keeps running
    // while one remains.
    std::erase_if(leaving_, [now](const Backdrop& b) { return !b.opacity.moving(now); });
    moving |= !leaving_.empty();
    queue_draw();
    return moving;
}

Glib::RefPtr<Gdk::Texture> TopShelfHome::blurred(const std::string& id, const Glib::RefPtr<Gdk::Texture>& picture) {
    // Blurred at a quarter of the hero's size (the blur hides the scaling up),
    // coloured, and kept until the artwork or the size changes.
    const int w = std::max(1, get_width() / 4), h = std::max(1, get_height() / 4);
    // Creates an empty entry for a new id. layersNow() holds pointers to two entries while more
    // may be added, so kept_ must be a container that does not move its elements on insertion.
    Kept& kept = kept_[id];
    if (kept.blurred && kept.source == picture.get() && kept.width == w && kept.height == h) return kept.blurred;

    GtkSnapshot* s = gtk_snapshot_new();
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
    GdkRGBA black{0, 0, 0, 1};
    // Black beneath the picture makes transparent artwork come out opaque; the clip cuts off what
    // the blur spreads beyond the edge.
    gtk_snapshot_append_color(s, &black, &area);
    gtk_snapshot_push_clip(s, &area);
    // Saturation 1.3 (Rec. 709 weights) and brightness −0.55, on a row vector.
    const float k = float(saturation), lr = 0.2126f, lg = 0.7152f, lb = 0.0722f;
    const float weights[3] = {lr, lg, lb};
    float m[16] = {};
    // In each output column the factors add up to 1, so greys pass unchanged and only colour
    // differences grow. Red to red is 0.2126 × (1 − 1.3) + 1.3, about 1.236.
    for (int in = 0; in < 3; ++in)
        for (int out = 0; out < 3; ++out) m[in * 4 + out] = weights[in] * (1 - k) + (in == out ? k : 0);
    m[15] = 1;
    graphene_matrix_t matrix;
    graphene_matrix_init_from_float(&matrix, m);
    graphene_vec4_t offset;
    // The last component is 0, so the darkening leaves alpha as it is.
    graphene_vec4_init(&offset, float(brightness), float(brightness), float(brightness), 0);
    gtk_snapshot_push_color_matrix(s, &matrix, &offset);
    // The radius is divided by 4 to match the quarter size. The innermost step applies first: the
    // picture is blurred, then coloured, then clipped, and the three pops below close these in
    // turn.
    gtk_snapshot_push_blur(s, blurRadius / 4);
    const double pw = picture->get_width(), ph = picture->get_height();
    // The larger ratio makes the picture cover the area, centred, with the excess cut off. A 1000
    // by 1000 picture over 400 by 225 is scaled by 0.4 to 400 by 400 and starts at y = −87.5.
    const double fill = std::max(w / pw, h / ph);
    graphene_rect_t placed = GRAPHENE_RECT_INIT(float((w - pw * fill) / 2), float((h - ph * fill) / 2),
                                                float(pw * fill), float(ph * fill));
    gtk_snapshot_append_texture(s, picture->gobj(), &placed);
    gtk_snapshot_pop(s);
    gtk_snapshot_pop(s);
    gtk_snapshot_pop(s);
    // This frees the snapshot as well, and the node can be null when nothing was recorded.
    GskRenderNode* node = gtk_snapshot_free_to_node(s);

    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(pixels);
    if (node) {
        // The node is drawn by Cairo into memory whatever renderer the window uses, because the
        // pixels themselves are needed later for mixing and scaling.
        gsk_render_node_draw(node, cr);
        gsk_render_node_unref(node);
    }
    // The gradient that keeps the texts and the dock readable, over the
    // whole hero (the texture is drawn stretched over it): drawn here once
    // rather than over the full window on every frame.
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgba(shade, 0, 0, 0, 0, gradientTop);
    cairo_pattern_add_color_stop_rgba(shade, 1, 0, 0, 0, gradientBottom);
    cairo_set_source(cr, shade);
    cairo_paint(cr);
    cairo_pattern_destroy(shade);
    cairo_destroy(cr);
    // Cairo must finish pending drawing before the bytes are read directly.
    cairo_surface_flush(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    const guint8* data = cairo_image_surface_get_data(pixels);
    // Whole rows are copied, stride included, since the surface and its data go on the next line.
    std::vector<guint8> copy(data, data + static_cast<size_t>(stride) * static_cast<size_t>(h));
    cairo_surface_destroy(pixels);
    // g_bytes_new() makes its own copy, so the vector can be moved into the cache afterwards. The
    // default memory format matches Cairo's ARGB32 layout.
    GBytes* bytes = g_bytes_new(copy.data(), copy.size());
    GdkTexture* texture = gdk_memory_texture_new(w, h, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride));
    g_bytes_unref(bytes);
    // The whole entry is replaced, which also drops a window-sized picture made from the older
    // artwork or size.
    kept = Kept{picture.get(), w, h, stride, std::move(copy), Glib::wrap(texture), {}};
    ++blurs_;
    return kept.blurred;
}

TopShelfHome::Kept& TopShelfHome::kept(const Backdrop& backdrop) {
    // Called for its effect: it makes the entry or brings it up to date, so the one returned fits
    // the shelf's present size.
    blurred(backdrop.id, backdrop.picture);
    return kept_[backdrop.id];
}

TopShelfHome::Layers TopShelfHome::layersNow(double now) {
    // The incoming backdrop over the outgoing one kept opaque (a cross-dissolve);
    // with none coming, the outgoing one fades to black by itself. Backdrops on
    // their way out are hidden once the new one is opaque.
    Layers layers;
    if (backdrop_) {
        layers.topAlpha = std::clamp(backdrop_->opacity.value(now), 0.0, 1.0);
        if (layers.topAlpha > 0.001) layers.top = &kept(*backdrop_);
        // Once the new backdrop is as good as opaque, the outgoing ones are not even prepared, and
        // the alpha of exactly 1 lets the drawing code take its short way.
        if (layers.topAlpha >= 0.999) {
            layers.topAlpha = 1;
            return layers;
        }
    }
    if (!leaving_.empty()) {
        // Only the latest outgoing backdrop is drawn, even when several are still fading.
        layers.underAlpha = backdrop_ ? 1.0 : std::clamp(leaving_.back().opacity.value(now), 0.0, 1.0);
        if (layers.underAlpha > 0.001) layers.under = &kept(leaving_.back());
    }
    // A layer that is missing has alpha 0 as well, so the mixing and drawing code can use the
    // weights without checking the pointer first.
    if (!layers.under) layers.underAlpha = 0;
    if (!layers.top) layers.topAlpha = 0;
    // mixedSmall() reads both pixel buffers with the same index, so two layers of different sizes
    // must never reach it together.
    if (layers.top && layers.under &&
        (layers.top->width != layers.under->width || layers.top->height != layers.under->height)) {
        layers.under = nullptr;
        layers.underAlpha = 0;
    }
    return layers;
}

Glib::RefPtr<Gdk::Texture> TopShelfHome::mixedSmall(const Layers& layers) {
    const Kept* top = layers.top;
    const Kept* under = layers.under;
    if (!top && !under) return {};
    // At rest the cached texture itself is returned, so only frames in the middle of a fade make a
    // new one.
    if (top && layers.topAlpha >= 1) return top->blurred;
    if (!top && layers.underAlpha >= 0.999) return under->blurred;
    const Kept& shape = top ? *top : *under;
    // Mixed at the small size: a few hundred kilobytes, where a translucent
    // layer over the full window costs a software renderer a whole frame.
    const unsigned a = static_cast<unsigned>(std::lround(layers.topAlpha * 256));
    const unsigned b = static_cast<unsigned>(std::lround(layers.underAlpha * (256 - a)));
    std::vector<guint8> mixed(shape.pixels.size());
    for (size_t i = 0; i + 3 < mixed.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            // A missing layer counts as black, which is how a lone outgoing backdrop darkens: at
            // alpha 0.5, a value of 100 becomes 50.
            const unsigned t = top ? top->pixels[i + c] : 0, u = under ? under->pixels[i + c] : 0;
            mixed[i + c] = static_cast<guint8>((t * a + u * b) >> 8);
        }
        mixed[i + 3] = 255;  // over black: opaque (ARGB32 is little-endian here, alpha last)
    }
    GBytes* bytes = g_bytes_new(mixed.data(), mixed.size());
    GdkTexture* texture =
        gdk_memory_texture_new(shape.width, shape.height, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(shape.stride));
    g_bytes_unref(bytes);
    return Glib::wrap(texture);
}

void TopShelfHome::SurfaceRelease::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }

const TopShelfHome::Surface& TopShelfHome::large(Kept& kept) {
    const int scale = std::max(1, get_scale_factor());
    // Sized in device pixels: a shelf of 1600 by 900 at scale 2 needs 3200 by 1800. The check
    // below compares in the same unit, so a change of scale makes a new picture too.
    const int w = std::max(1, get_width()) * scale, h = std::max(1, get_height()) * scale;
    if (kept.large && cairo_image_surface_get_width(kept.large.get()) == w &&
        cairo_image_surface_get_height(kept.large.get()) == h)
        return kept.large;
    // Scaled as the renderer scales a texture it stretches (its default
    // filter, edges padded), once rather than on every frame.
    Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    // This surface borrows kept.pixels without copying. It lives only within this call, during
    // which the vector must not change.
    Surface small(cairo_image_surface_create_for_data(kept.pixels.data(), CAIRO_FORMAT_ARGB32, kept.width,
                                                      kept.height, kept.stride));
    cairo_t* cr = cairo_create(out.get());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(small.get());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t matrix;
    // A pattern's matrix leads from the target back to the source, so the ratio is small over
    // large: 400 / 1600 = 0.25 to enlarge four times.
    cairo_matrix_init_scale(&matrix, double(kept.width) / w, double(kept.height) / h);
    cairo_pattern_set_matrix(pattern, &matrix);
    // SOURCE writes the pixels as they are instead of blending them with the empty surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_flush(out.get());
    // Set only after the painting, which counted in device pixels. From here on the surface
    // measures in widget units, so drawLarge() can place it at 0, 0 without a scale of its own.
    cairo_surface_set_device_scale(out.get(), scale, scale);
    kept.large = std::move(out);
    ++sizings_;
    return kept.large;
}

void TopShelfHome::releaseLarge(const Kept* keep1, const Kept* keep2) {
    // Two null pointers release them all. The small pictures stay, so a window-sized one can be
    // made again without a new blur.
    for (auto& [id, kept] : kept_)
        if (&kept != keep1 && &kept != keep2) kept.large.reset();
}

int TopShelfHome::windowSizedBackdrops() const {
    int count = 0;
    for (const auto& [id, kept] : kept_) count += kept.large ? 1 : 0;
    return count;
}

bool TopShelfHome::drawnByCairo() {
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(gobj()));
    // Without a native window or renderer the answer is false, and drawing goes by way of the
    // small texture.
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

void TopShelfHome::drawLarge(GtkSnapshot* snapshot, const Layers& layers) {
    // Released before new ones are made, so at most the two layers in use hold a window-sized
    // picture. At 1600 by 900 and scale 1, each takes about 5.8 million bytes.
    releaseLarge(layers.top, layers.under);
    const double W = get_width(), H = get_height();
    graphene_rect_t whole = GRAPHENE_RECT_INIT(0, 0, float(W), float(H));
    // The black ground is skipped when a layer covers it fully. In a cross-dissolve that is the
    // lower one, which is held at alpha 1.
    const bool opaque = (layers.top && layers.topAlpha >= 1) || (layers.under && layers.underAlpha >= 0.999);
    if (!opaque) {
        GdkRGBA black{0, 0, 0, 1};
        gtk_snapshot_append_color(snapshot, &black, &whole);
    }
    if (!layers.top && !layers.under) return;
    // The renderer replays these paints straight onto its frame: no copy of
    // the pictures, no scaling, no mixed picture made per frame.
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &whole);
    // The lower layer goes first and the top is blended over it, which gives the same mix as
    // mixedSmall(): at a top alpha of 0.25, a quarter of the new and three quarters of the old.
    if (layers.under && !(layers.top && layers.topAlpha >= 1)) {
        cairo_set_source_surface(cr, large(*layers.under).get(), 0, 0);
        cairo_paint_with_alpha(cr, layers.underAlpha);
    }
    if (layers.top) {
        cairo_set_source_surface(cr, large(*layers.top).get(), 0, 0);
        cairo_paint_with_alpha(cr, layers.topAlpha);
    }
    cairo_destroy(cr);
}

void TopShelfHome::measure_vfunc(Gtk::Orientation o, int, int& minimum, int& natural, int& mb, int& nb) const {
    mb = nb = -1;
    int cm = 0, cn = 0, b1 = 0, b2 = 0;
    scroller_.measure(o, -1, cm, cn, b1, b2);
    int hm = 0, hn = 0;
    heroRow_.measure(o, -1, hm, hn, b1, b2);
    if (o == Gtk::Orientation::HORIZONTAL) {
        // The hero row starts 44 from the left, so that margin belongs to the least width.
        minimum = std::max(cm, hm + 44);
    } else {
        minimum = cm + hm;
    }
    // The shelf asks for no more than it needs and gets the rest of the window through its expand
    // flags.
    natural = minimum;
}

void TopShelfHome::size_allocate_vfunc(int width, int height, int) {
    // The tile's width is set before the hero row is measured, so the measures below already count
    // with it.
    heroTile_->setWidth(heroTileWidth(width));
    int m = 0, n = 0, b1 = 0, b2 = 0;
    scroller_.measure(Gtk::Orientation::VERTICAL, width, m, n, b1, b2);
    const int dockHeight = std::max(m, n);
    scroller_.size_allocate(Gtk::Allocation(0, height - dockHeight, width, dockHeight), -1);

    int wm = 0, wn = 0;
    heroRow_.measure(Gtk::Orientation::HORIZONTAL, -1, wm, wn, b1, b2);
    // The row gets its natural width within the two margins of 44, but never less than its
    // minimum. In a shelf 1000 wide, a natural width of 1200 and a minimum of 500 give 912.
    const int rowWidth = std::max(wm, std::min(wn, width - 88));
    int hm = 0, hn = 0;
    heroRow_.measure(Gtk::Orientation::VERTICAL, rowWidth, hm, hn, b1, b2);
    const int rowHeight = std::max(hm, hn);
    // The row's lower edge stands 34 % of the height plus 28 above the bottom: 334 for a height of
    // 900.
    const int bottom = static_cast<int>(std::lround(height * 0.34 + 28));
    heroRow_.size_allocate(Gtk::Allocation(44, height - bottom - rowHeight, rowWidth, rowHeight), -1);
    // The cached backdrop may no longer fit the new size; blurred() notices that at the next
    // drawing.
    if (backdrop_) queue_draw();
}

void TopShelfHome::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const double W = get_width(), H = get_height();
    graphene_rect_t whole = GRAPHENE_RECT_INIT(0, 0, float(W), float(H));
    // Opaque pictures (the gradient drawn into them) or plain black: the
    // gradient over black is black.
    const Layers layers = layersNow(motionNow());
    if (drawnByCairo()) {
        drawLarge(s, layers);
    } else if (auto picture = mixedSmall(layers)) {
        // This path needs no window-sized pictures, so those left from drawing with Cairo are
        // freed.
        releaseLarge(nullptr, nullptr);
        gtk_snapshot_append_texture(s, picture->gobj(), &whole);
    } else {
        releaseLarge(nullptr, nullptr);
        GdkRGBA black{0, 0, 0, 1};
        gtk_snapshot_append_color(s, &black, &whole);
    }
    // This override replaces the default drawing, so the children must be drawn here, after the
    // backdrop so they lie on top.
    snapshot_child(heroRow_, snapshot);
    snapshot_child(scroller_, snapshot);
}

}  // namespace orlen
