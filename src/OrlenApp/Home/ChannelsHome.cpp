#include "Home/ChannelsHome.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <gtkmm/adjustment.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/viewport.h>
#include <gdk/gdkkeysyms.h>

#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "MediaShell/TextStyle.hpp"
#include "MenuKit/PopoverMenuName.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXSymbolPaintable.hpp"
#include "Rail/RailFocus.hpp"

namespace orlen {

namespace {

void styleLabel(Gtk::Label& label, double size, Pango::Weight weight, const RGB& color) {
    TextStyles::apply(label, size, weight, color);
}

}  // namespace

ChannelsHome::ChannelsHome(const Shared& shared, PresentPicker presentPicker, const Palette& palette,
                           Options options)
    : Glib::ObjectBase("OrlenChannelsHome"),
      state_(shared.state),
      presentPicker_(std::move(presentPicker)),
      presence_(shared.presence),
      railFocus_(shared.railFocus),
      shortcuts_(shared.shortcuts),
      defaults_(shared.defaults),
      pictures_(shared.pictures),
      timeline_(shared.timeline),
      palette_(palette),
      options_(std::move(options)),
      tileMenu_(presence_, defaults_, shared.pages),
      scrollDriver_(*this, [this](double now) { return scrollFrame(now); }) {
    if (!presentPicker_) throw std::invalid_argument("ChannelsHome: no presentPicker handler");
    build();
    sync();
    lastCursor_ = state_.cursor.get();

    connections_.push_back(presence_.changed.connect([this] { sync(); }));
    connections_.push_back(state_.changed.connect([this] { cursorMaybeMoved(); }));
    // As the grid is about to be covered (a channel opens, the library, Coming
    // Soon or the history shows), a tile holding the focus lets it go: the
    // surface taking the grid's place would hand it to its first field.
    auto covering = [this](bool covers) {
        if (covers && keysOn_ && tileHolding(keysOn_->get_focus())) keysOn_->unset_focus();
    };
    connections_.push_back(state_.showingChannels.willSet.connect([covering](const bool& v) { covering(!v); }));
    connections_.push_back(
        state_.active.willSet.connect([covering](const std::optional<Channel>& v) { covering(v.has_value()); }));
    connections_.push_back(state_.showingComingSoon.willSet.connect([covering](const bool& v) { covering(v); }));
    connections_.push_back(state_.showingHistory.willSet.connect([covering](const bool& v) { covering(v); }));
    connections_.push_back(railFocus_.changed.connect([this] {
        refreshLooks();
        focusCursorTile();  // the remote's walk left the sidebar: the cursor's tile takes the keys again
    }));
    connections_.push_back(shortcuts_.changed.connect([this] { hint_.set_text(shortcuts_.playbackHint()); }));
    // Preference observers run on the writing thread: hop to the main loop.
    styleToken_ = ChannelKeysSettings::homeSelectionStyle.observe(defaults_, [this, alive = alive_](const std::string&,
                                                                                                    const auto&) {
        MainQueue::post([this, alive] {
            if (*alive) refreshLooks();
        });
    });

    signal_map().connect([this] {
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root()); window && !keysOn_) {
            window->add_controller(menuKeys_);
            keysOn_ = window;
            watchWindowFocus();
        }
        presence_.refresh();
        appearanceConnection_.disconnect();
        appearanceConnection_ =
            qx::QXEnvironment::appearanceOf(*this).changed.connect([this] { refreshLooks(); });
        refreshLooks();
        scheduleScrollHook();
        // After the window's own first focus and whatever the page that
        // covered the grid left: a cursor shown takes the focus back.
        MainQueue::post([this, alive = alive_] {
            if (*alive) focusCursorTile();
        });
    });
    signal_unmap().connect([this] {
        releaseKeys();
        appearanceConnection_.disconnect();
        hookFirst_.cancel();
        hookSecond_.cancel();
    });
}

ChannelsHome::~ChannelsHome() {
    *alive_ = false;
    releaseKeys();
    closeMenu();
    for (auto& c : connections_) c.disconnect();
    appearanceConnection_.disconnect();
    grid_.setCells({}, false);
}

void ChannelsHome::columnsChanged(int columns) { state_.gridColumns = std::max(1, columns); }

std::optional<qx::QXRect> ChannelsHome::gridOnScreen() {
    double x = 0, y = 0;
    if (get_width() <= 0 || !translate_coordinates(grid_, 0, 0, x, y)) return std::nullopt;
    return qx::QXRect{x, y, static_cast<double>(get_width()), static_cast<double>(get_height())};
}

void ChannelsHome::build() {
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    add_css_class("orlen-home");
    page_.set_margin(28);
    page_.set_halign(Gtk::Align::FILL);

    title_.set_text("Channels");
    title_.set_valign(Gtk::Align::BASELINE);
    title_.set_xalign(0);
    title_.set_ellipsize(Pango::EllipsizeMode::END);  // a narrow page shrinks the header, not the grid
    spacer_.set_hexpand(true);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* plus = Gtk::make_managed<Gtk::Image>();
    g_object_set(plus->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    // The theme's list-add icon drawn from its shapes: the theme's own would
    // load the SVG library at launch for these few pixels.
    if (!qx::showSymbol(*plus, "list-add", 13)) {
        plus->set_from_icon_name("list-add-symbolic");
        plus->set_pixel_size(13);
    }
    auto* label = Gtk::make_managed<Gtk::Label>("Add a service");
    label->set_ellipsize(Pango::EllipsizeMode::END);
    content->append(*plus);
    content->append(*label);
    addButton_.set_child(*content);
    addButton_.add_css_class("orlen-add-service");
    addButton_.set_tooltip_text("Every other service you could connect");
    // A button with a child of its own is not read by that child's text.
    gtk_accessible_update_property(GTK_ACCESSIBLE(addButton_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Add a service",
                                   -1);
    addButton_.set_valign(Gtk::Align::BASELINE);
    addButton_.signal_clicked().connect([this] {
        showPicker_ = true;
        presentPicker_(*this);
    });
    header_.append(title_);
    header_.append(spacer_);
    header_.append(addButton_);

    hint_.set_text(shortcuts_.playbackHint());
    hint_.set_xalign(0);
    hint_.set_wrap(true);

    page_.append(header_);
    page_.append(hint_);
    page_.append(upNext_);
    page_.append(grid_);
    set_child(page_);
    // The page scrolls to the cursor's tile itself, eased (scrollTo): the
    // viewport does not jump to the focused tile first.
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(get_child())) viewport->set_scroll_to_focus(false);
    // Tiles that scroll into view are drawn then: the grid draws again on every scroll step.
    get_vadjustment()->signal_value_changed().connect([this] { grid_.queue_draw(); });

    grid_.signal_realize().connect([this] { afterLayout(); });
    // The Menu key (and Shift-F10) opens the menu of the cursor's tile, watched
    // on the window while home shows.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    menuKeys_ = keys;
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType mods) {
            const bool shift = (mods & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
            if (key != GDK_KEY_Menu && !(key == GDK_KEY_F10 && shift)) return false;
            auto cursor = state_.cursor.get();
            return cursor && openMenu(*cursor);
        },
        false);
    css_ = Gtk::CssProvider::create();
    get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    addButton_.get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    restyle();
    setHasRail(false);
}

void ChannelsHome::restyle() {
    const Palette& p = palette_;
    const RGB& edge = p.textSecondary;
    char css[512];
    std::snprintf(css, sizeof css,
                  "scrolledwindow.orlen-home { background-color: %s; }\n"
                  "button.orlen-add-service { all: unset; padding: 6px 12px; border-radius: 9999px;"
                  " background-color: %s; box-shadow: inset 0 0 0 1px rgba(%d,%d,%d,0.25); color: %s; }\n",
                  p.background.cssHex().c_str(), p.surface.cssHex().c_str(), static_cast<int>(edge.r * 255 + 0.5),
                  static_cast<int>(edge.g * 255 + 0.5), static_cast<int>(edge.b * 255 + 0.5),
                  p.textPrimary.cssHex().c_str());
    css_->load_from_data(css);
    styleLabel(title_, 26, Pango::Weight::BOLD, p.textPrimary);
    styleLabel(hint_, TextStyles::size(TextStyle::callout), Pango::Weight::NORMAL, p.textSecondary);
    if (auto* content = dynamic_cast<Gtk::Box*>(addButton_.get_child()))
        if (auto* label = dynamic_cast<Gtk::Label*>(content->get_last_child()))
            styleLabel(*label, TextStyles::size(TextStyle::body), Pango::Weight::MEDIUM, p.textPrimary);
    refreshLooks();
}

void ChannelsHome::setPalette(const Palette& palette) {
    if (palette == palette_) return;
    palette_ = palette;
    restyle();
}

void ChannelsHome::setHasRail(bool hasRail) {
    hasRail_ = hasRail;
    addButton_.set_visible(!hasRail);
}

void ChannelsHome::setTelevision(bool television) {
    television_ = television;
    hint_.set_visible(!television);
    grid_.setTelevision(television);
}

void ChannelsHome::setUpNextRow(Gtk::Widget* row) {
    while (auto* child = upNext_.get_first_child()) upNext_.remove(*child);
    if (row) upNext_.append(*row);
}

void ChannelsHome::setDragging(std::optional<std::string> id) {
    dragging_ = std::move(id);
    refreshLooks();
}

HomeTileCell* ChannelsHome::cell(const std::string& channelID) {
    auto it = cells_.find(channelID);
    return it == cells_.end() ? nullptr : it->second.get();
}

GridFocus::Style ChannelsHome::selectionStyle() const {
    return GridFocus::stored(options_.forcedStyle ? options_.forcedStyle
                                                  : ChannelKeysSettings::homeSelectionStyle.stored(defaults_));
}

GridFocus::Id ChannelsHome::focusCursor() const {
    return GridFocus::gridCursor(state_.cursor.get(), railFocus_.key.get().has_value());
}

bool ChannelsHome::reduceMotion() const {
    // Off screen nothing moves; the appearance is read once the page is in a window.
    if (!get_root()) return false;
    return qx::QXEnvironment::of(*this).appearance.reduceMotion;
}

void ChannelsHome::pointerEntered(const std::string& id) {
    hovered_ = id;
    refreshLooks();
}

void ChannelsHome::pointerLeft(const std::string& id) {
    // A leave that arrives after the next tile's enter leaves the new tile hovered.
    if (hovered_ != id) return;
    hovered_.reset();
    refreshLooks();
}

void ChannelsHome::sync() {
    std::vector<Channel> visible = presence_.visible();
    std::vector<HomeTileCell*> ordered;
    std::vector<std::string> ids;
    std::map<std::string, std::unique_ptr<HomeTileCell>> keep;
    for (const auto& channel : visible) {
        if (keep.count(channel.id)) continue;
        bool signedIn = presence_.isSignedIn(channel);
        auto it = cells_.find(channel.id);
        std::unique_ptr<HomeTileCell> cell;
        if (it != cells_.end()) {
            cell = std::move(it->second);
            cell->update(channel, signedIn);
        } else {
            cell = std::make_unique<HomeTileCell>(channel, signedIn, pictures_, timeline_);
            wire(*cell);
        }
        ordered.push_back(cell.get());
        ids.push_back(channel.id);
        keep.emplace(channel.id, std::move(cell));
    }
    // The tiles that stay slide when their order among themselves changed.
    std::vector<std::string> before, after;
    for (const auto& id : shownOrder_)
        if (keep.count(id)) before.push_back(id);
    for (const auto& id : ids)
        if (cells_.count(id)) after.push_back(id);
    bool slide = before != after;
    grid_.setCells(ordered, slide);
    cells_ = std::move(keep);  // the tiles left out are unparented above and freed here
    shownOrder_ = std::move(ids);
    refreshLooks();
}

void ChannelsHome::wire(HomeTileCell& cell) {
    const std::string id = cell.id();
    cell.set_name(tileIdentity(id));
    cell.signal_clicked().connect([this, id] {
        if (auto* c = this->cell(id)) state_.open(c->channel());
    });
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this, id](double, double) { pointerEntered(id); });
    motion->signal_leave().connect([this, id] { pointerLeft(id); });
    cell.add_controller(motion);

    // The secondary click opens the tile's menu.
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this, id](int, double x, double y) { openMenu(id, std::make_pair(x, y)); });
    cell.add_controller(secondary);
    // "menu.popup" opens it too: a long press on a touch screen asks for it.
    auto popup = Gio::SimpleActionGroup::create();
    popup->add_action("popup", [this, id] { openMenu(id); });
    cell.insert_action_group("menu", popup);

    // The tile drags its channel id as text, with a card of the tile as the picture.
    auto source = Gtk::DragSource::create();
    source->set_actions(Gdk::DragAction::MOVE);
    auto grabbed = std::make_shared<std::pair<double, double>>(0, 0);  // where the pointer took the tile
    source->signal_prepare().connect(
        [id, grabbed](double x, double y) {
            *grabbed = {x, y};
            Glib::Value<Glib::ustring> value;
            value.init(Glib::Value<Glib::ustring>::value_type());
            value.set(id);
            return Gdk::ContentProvider::create(value);
        },
        false);
    source->signal_drag_begin().connect([this, id, grabbed, src = source.get()](const Glib::RefPtr<Gdk::Drag>&) {
        auto* c = this->cell(id);
        if (!c) return;
        const double width = dragPreviewWidth, height = width * 3 / 5;
        auto snapshot = Gtk::Snapshot::create();
        ChannelTile::paint(*snapshot, c->channel(), c->tile().pictures(), ChannelTile::Face{c->tile().signedIn(), 0, 1},
                           qx::QXRect{0, 0, width, height});
        graphene_size_t size = GRAPHENE_SIZE_INIT(static_cast<float>(width), static_cast<float>(height));
        GdkPaintable* picture = gtk_snapshot_to_paintable(snapshot->gobj(), &size);
        const auto [x, y] = *grabbed;
        const double scale = c->get_width() > 0 ? width / c->get_width() : 1;
        if (picture)
            src->set_icon(Glib::wrap(picture), static_cast<int>(x * scale), static_cast<int>(y * scale));
        setDragging(id);
    });
    // However the drag ends (moved, dropped elsewhere or on itself, cancelled),
    // the tile and the grid's look come back.
    source->signal_drag_end().connect([this](const Glib::RefPtr<Gdk::Drag>&, bool) { dragEnded(); });
    source->signal_drag_cancel().connect(
        [this](const Glib::RefPtr<Gdk::Drag>&, Gdk::DragCancelReason) {
            dragEnded();
            return false;
        },
        false);
    cell.add_controller(source);
    MoveDrop::install(cell, moveDrop(id));
}

MoveDrop ChannelsHome::moveDrop(const std::string& channelID) {
    MoveDrop drop;
    drop.target = channelID;
    drop.onMove = [this, alive = alive_](const std::string& from, const std::string& to) {
        if (!*alive) return;
        presence_.move(from, to);
        dragging_.reset();
        dropOver_.reset();
        refreshLooks();
    };
    drop.onHover = [this, alive = alive_](const std::optional<std::string>& id) {
        if (!*alive || dropOver_ == id) return;
        dropOver_ = id;
        refreshLooks();
    };
    return drop;
}

void ChannelsHome::dragEnded() {
    if (!dragging_ && !dropOver_) return;
    dragging_.reset();
    dropOver_.reset();
    refreshLooks();
}

bool ChannelsHome::openMenu(const std::string& channelID, std::optional<std::pair<double, double>> at) {
    HomeTileCell* c = cell(channelID);
    auto frame = grid_.frameOf(channelID);
    if (!c || !frame || !grid_.get_root()) return false;  // a popup needs a window to open from
    closeMenu();
    const Channel channel = c->channel();
    const bool signedIn = c->tile().signedIn();
    auto items = tileMenu_.items(channel, signedIn);
    menu_ = std::make_unique<Gtk::PopoverMenu>(TileMenu::model(items, palette_));
    PopoverMenuName::set(*menu_, channel.name);
    menu_->insert_action_group(TileMenu::group, tileMenu_.actions(channel, signedIn));
    menu_->set_has_arrow(false);
    menu_->set_position(Gtk::PositionType::BOTTOM);
    menu_->set_halign(Gtk::Align::START);
    menu_->set_parent(grid_);
    grid_.setPopover(menu_.get());
    const double x = frame->x + (at ? at->first : frame->width / 2);
    const double y = frame->y + (at ? at->second : frame->height / 2);
    Gdk::Rectangle point(static_cast<int>(x), static_cast<int>(y), 1, 1);
    menu_->set_pointing_to(point);
    menu_->popup();
    return true;
}

void ChannelsHome::releaseKeys() {
    windowFocus_.disconnect();
    if (keysOn_) keysOn_->remove_controller(menuKeys_);
    keysOn_ = nullptr;
}

void ChannelsHome::watchWindowFocus() {
    windowFocus_.disconnect();
    if (!keysOn_) return;
    windowFocus_ = keysOn_->property_focus_widget().signal_changed().connect([this] { windowFocusMoved(); });
}

bool ChannelsHome::gridShown() const {
    return get_mapped() && state_.showingChannels.get() && !state_.active.get() && !state_.showingComingSoon.get() &&
           !state_.showingHistory.get();
}

void ChannelsHome::windowFocusMoved() {
    if (!keysOn_ || !gridShown()) return;
    Gtk::Widget* focus = keysOn_->get_focus();
    // Nothing focused (the key path took the focus off, or the toolkit let it
    // go with a hidden widget) leaves the cursor where it is.
    if (!focus) return;
    if (HomeTileCell* tile = tileHolding(focus)) {
        if (state_.cursor.get() == tile->id()) return;
        // A tile wholly in view (a click on it, Tab onto it) does not scroll
        // the page: a drag starting on it keeps the place it started from.
        auto frame = grid_.frameOf(tile->id());
        auto area = gridOnScreen();
        if (frame && area && frame->minX() >= area->minX() && frame->minY() >= area->minY() &&
            frame->maxX() <= area->maxX() && frame->maxY() <= area->maxY())
            quietCursor_ = tile->id();
        state_.cursor = tile->id();
        return;
    }
    // A menu open over the window (a tile's, the menu bar's) holds the focus
    // until it gives it back as it closes: the cursor stays meanwhile.
    for (Gtk::Widget* w = focus; w; w = w->get_parent())
        if (dynamic_cast<Gtk::Popover*>(w)) return;
    // Anything else holds the focus now: the cursor's ring goes with it.
    if (state_.cursor.get()) state_.cursor = std::nullopt;
}

HomeTileCell* ChannelsHome::tileHolding(Gtk::Widget* focus) {
    for (Gtk::Widget* w = focus; w && w != &grid_; w = w->get_parent())
        if (auto* tile = dynamic_cast<HomeTileCell*>(w); tile && tile->get_parent() == &grid_) return tile;
    return nullptr;
}

void ChannelsHome::focusCursorTile() {
    if (!keysOn_ || !gridShown()) return;
    Gtk::Widget* focus = keysOn_->get_focus();
    if (!state_.cursor.get()) {
        // The cursor went (Escape, back to the sidebar): the focus leaves its tile too.
        if (tileHolding(focus)) keysOn_->unset_focus();
        return;
    }
    const GridFocus::Id cursor = focusCursor();
    HomeTileCell* tile = cursor ? cell(*cursor) : nullptr;
    if (!tile || tile->get_parent() != &grid_ || focus == tile) return;
    tile->grab_focus();
}

void ChannelsHome::closeMenu() {
    if (!menu_) return;
    grid_.setPopover(nullptr);
    menu_->popdown();
    menu_->unparent();
    // Freed on the next turn: an item's activation may still be on its way out of it.
    MainQueue::post([menu = std::shared_ptr<Gtk::PopoverMenu>(menu_.release())] {});
}

void ChannelsHome::refreshLooks() {
    const double now = motionNow();
    const GridFocus::Id cursor = focusCursor();
    const GridFocus::Style style = selectionStyle();
    const bool reduce = reduceMotion();
    std::optional<std::string> draggedParent;
    if (dragging_ && dropOver_)
        for (const auto& c : presence_.channels())
            if (c.id == *dragging_) draggedParent = c.parentID;
    for (auto* cell : grid_.cells()) {
        cell->focusLook.apply(GridFocus::look(cell->id(), cursor, hovered_, dragging_, style), reduce, now);
        cell->setRing(cursor && *cursor == cell->id() ? std::optional<RGB>(palette_.signedIn) : std::nullopt);
        cell->setDragged(dragging_ == cell->id());
        cell->setDropMark(MoveDrop::mark(cell->id(), dragging_, dropOver_, draggedParent), palette_);
    }
    std::optional<HomePopoutLayer::Target> target;
    if (auto pop = GridFocus::popout(cursor, hovered_, dragging_, style)) {
        const auto& cells = grid_.cells();
        auto it = std::find_if(cells.begin(), cells.end(), [&](auto* c) { return c->id() == pop->id; });
        if (it != cells.end()) {
            int index = static_cast<int>(it - cells.begin());
            target = HomePopoutLayer::Target{(*it)->channel(), (*it)->tile().signedIn(), pop->scale,
                                             GridFocus::anchor(index, state_.gridColumns, static_cast<int>(cells.size())),
                                             hovered_ ? std::nullopt : std::optional<RGB>(palette_.signedIn),
                                             (*it)->tile().pictures()};
        }
    }
    grid_.popout().show(target, reduce);
    grid_.animate();
}

void ChannelsHome::cursorMaybeMoved() {
    const GridFocus::Id cursor = state_.cursor.get();
    if (cursor != lastCursor_) {
        lastCursor_ = cursor;
        refreshLooks();
        // The raw cursor scrolls, even while the sidebar holds the focus; no
        // cursor scrolls nowhere, nor one the focus brought to a tile in view.
        if (cursor && cursor != quietCursor_) scrollTo(tileIdentity(*cursor), true);
    }
    quietCursor_.reset();
    // A cursor set again (the menus' "Cursor Into the Channels" on the tile it
    // is on) takes the focus back too.
    focusCursorTile();
}

bool ChannelsHome::scrollTo(const std::string& identity, bool animated) {
    HomeTileCell* target = nullptr;
    for (auto* c : grid_.cells())
        if (c->get_name().raw() == identity) target = c;
    if (!target) return false;
    auto frame = grid_.frameOf(target->id());
    if (!frame || !grid_.get_realized() || grid_.get_width() <= 0) {
        pendingScroll_ = identity;  // once the grid has its places
        pendingAnimated_ = animated;
        if (grid_.get_realized() && grid_.get_mapped()) afterLayout();
        return true;
    }
    // Where the tile is on the scroll view now, plus how far it is scrolled:
    // its place in the scrolled content (the page's padding included).
    double x = 0, y = 0;
    if (!grid_.translate_coordinates(*this, frame->x, frame->y, x, y)) return false;
    auto adj = get_vadjustment();
    double goal = y + adj->get_value() + frame->height / 2 - adj->get_page_size() / 2;
    goal = std::clamp(goal, adj->get_lower(), std::max(adj->get_lower(), adj->get_upper() - adj->get_page_size()));
    const double now = motionNow();
    if (!animated) {
        scroll_.set(goal);
        adj->set_value(goal);
        return true;
    }
    scroll_.set(adj->get_value());
    scroll_.animate(goal, MotionCurve::easeOut(scrollDuration), now);
    scrollDriver_.start();
    return true;
}

bool ChannelsHome::moving() const {
    const double now = motionNow();
    if (scroll_.moving(now) || grid_.popoutMoving(now)) return true;
    for (const auto* cell : grid_.cells())
        if (cell->moving(now)) return true;
    return false;
}

bool ChannelsHome::scrollFrame(double now) {
    get_vadjustment()->set_value(scroll_.value(now));
    return scroll_.moving(now);
}

void ChannelsHome::afterLayout() {
    if (!pendingScroll_) return;
    // Layout finishes after this turn; scroll on the next one.
    MainQueue::after(0.05, [this, alive = alive_] {
        if (!*alive || !pendingScroll_) return;
        std::string identity = *pendingScroll_;
        pendingScroll_.reset();
        scrollTo(identity, pendingAnimated_);
    });
}

void ChannelsHome::scrollWhenShown(std::string channelID) {
    shownScrollTarget_ = std::move(channelID);
    if (get_mapped()) scheduleScrollHook();
}

void ChannelsHome::scheduleScrollHook() {
    if (!shownScrollTarget_) return;
    const std::string identity = tileIdentity(*shownScrollTarget_);
    auto scroll = [this, identity, alive = alive_] {
        if (*alive) scrollTo(identity, false);
    };
    hookFirst_ = MainQueue::after(options_.scrollHookFirst, scroll);
    hookSecond_ = MainQueue::after(options_.scrollHookSecond, scroll);
}

}  // namespace orlen
