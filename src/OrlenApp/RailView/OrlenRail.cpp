#include "RailView/OrlenRail.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <gdkmm/contentprovider.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/centerbox.h>
#include <gtkmm/dragicon.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/SignInOverrides.hpp"
#include "Home/ChannelIcons.hpp"
#include "Home/MoveDrop.hpp"
#include "Home/SymbolView.hpp"
#include "MediaShell/ShellState.hpp"
#include "MediaShell/TextStyle.hpp"
#include "Platform/MainQueue.hpp"
#include "MediaShell/Pluralize.hpp"
#include "ChannelKeys/RailRowOrder.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RemoteRailBridge.hpp"
#include "RailView/RailPieces.hpp"
#include "Rail/RailState.hpp"
#include "Settings/SettingsOpener.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "Watching/RecentlyWatched.hpp"

namespace orlen {

namespace {

// A stored list of texts as a set; anything else reads as empty.
std::set<std::string> storedSet(const Defaults& defaults, const std::string& key) {
    std::set<std::string> out;
    auto v = defaults.value(key);
    if (v && v->is_array())
        for (const auto& e : *v)
            if (e.is_string()) out.insert(e.get<std::string>());
    return out;
}

void accessibleLabel(Gtk::Widget& widget, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

Gtk::Label* label(const std::string& text, double size, Pango::Weight weight, const RGB& color) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->set_xalign(0);
    l->set_ellipsize(Pango::EllipsizeMode::END);
    TextStyles::apply(*l, size, weight, color);
    return l;
}

}  // namespace

OrlenRail::OrlenRail(Parts parts, Chrome chrome, const Palette& palette)
    : Glib::ObjectBase("OrlenRail"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      parts_(std::move(parts)),
      chrome_(chrome),
      palette_(palette) {
    collapsed_ = storedSet(parts_.defaults, RailRules::collapsedKey);
    expanded_ = storedSet(parts_.defaults, RailRules::expandedParentsKey);
    sectionOrder_ = RailSections::loadSectionOrder(parts_.defaults);

    // The style sheet names this sidebar alone: a docked and a floating one
    // may stand in one window with different palettes. The sheet is the
    // display's while the sidebar lives, so its address names it.
    const std::string id = "orlen-rail-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    set_name(id);
    searchBox_.set_name(id + "-search");
    blocks_.set_name(id + "-blocks");
    close_.set_name(id + "-plain");
    plainButton_ = id + "-plain";
    css_ = Gtk::CssProvider::create();
    css_->load_from_data(
        // The blocks hold the rows' one drop area: the row or header a drag is over shows
        // the drop outline, never the blocks around them.
        "#" + id + "-blocks:drop(active) { box-shadow: none; }"
        "#" + id + "-search { background: " + palette_.background.cssHex() +
        "; border-radius: 8px; padding: 6px 9px; }"
        "#" + id + "-search entry, #" + id + "-search text { background: none; border: none; box-shadow: none;"
        " outline: none; min-height: 0; padding: 0; color: " + palette_.textPrimary.cssHex() + "; font-size: 13px; }"
        "#" + id + "-plain { background: none; border: none; box-shadow: none; padding: 0; min-width: 22px;"
        " min-height: 22px; }"
        "#" + id + "-chip, #" + id + "-chip-on { border: none; box-shadow: none; padding: 0; min-width: 0;"
        " min-height: 0; border-radius: 999px; background: " + palette_.background.cssHex() + "; }"
        "#" + id + "-chip-on { background: alpha(" + palette_.textPrimary.cssHex() + ", 0.14); }");
    display_ = get_display();
    Gtk::StyleContext::add_provider_for_display(display_, css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    set_size_request(wideWidth, -1);
    // The rows stretch across the sidebar, never the sidebar across the window.
    set_hexpand(false);

    // The top line: the search field, then the close button.
    searchBox_.set_hexpand(true);
    searchBox_.set_valign(Gtk::Align::START);
    searchBox_.append(*Gtk::make_managed<SymbolView>("magnifyingglass", 13, palette_.textSecondary));
    search_.set_placeholder_text("Search all libraries");
    search_.set_hexpand(true);
    search_.set_has_frame(false);
    search_.set_text(parts_.shell.search.get());
    searchBox_.set_tooltip_text("Search every library in the family, yours and everyone's");
    searchBox_.append(search_);
    searchBox_.set_margin_start(2);
    searchBox_.set_margin_end(2);
    searchBox_.set_margin_bottom(8);
    search_.signal_changed().connect([this] { searchEdited(); });

    close_.set_child(*Gtk::make_managed<SymbolView>("sidebar.leading", 16, palette_.textSecondary));
    close_.set_size_request(28, 28);
    close_.set_valign(Gtk::Align::START);
    close_.set_margin_bottom(8);
    close_.set_focus_on_click(false);
    accessibleLabel(close_, "Close the sidebar");
    close_.signal_clicked().connect([this] { parts_.rail.close(); });
    refreshCloseTooltip();

    topLine_.append(searchBox_);
    topLine_.append(close_);
    rows_.append(topLine_);
    rows_.append(blocks_);
    rows_.set_margin_start(8);
    rows_.set_margin_end(8);
    rows_.set_margin_top(static_cast<int>(topInset));
    rows_.set_margin_bottom(10);

    scroller_.set_child(rows_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_has_frame(false);
    applyHeight();
    append(scroller_);
    append(account_);
    if (parts_.accountRow)
        if (auto* row = parts_.accountRow(palette_)) account_.append(*row);

    railMenu_ = std::make_unique<RailMenu>(
        RailMenu::Parts{parts_.rail, parts_.defaults, parts_.shortcuts,
                        [&settings = parts_.settings] { settings.openSettings(std::nullopt); }});
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_released().connect([this](int, double x, double y) { secondaryClick(x, y); });
    add_controller(secondary);

    // Data changes rebuild once per turn; the focus only restyles.
    auto later = [this] { scheduleRebuild(); };
    connections_.push_back(parts_.presence.changed.connect([this] { presenceChanged(); }));
    connections_.push_back(parts_.channels.changed.connect(later));
    connections_.push_back(parts_.shell.changed.connect([this] {
        if (std::string(search_.get_text()) != parts_.shell.search.get()) {
            echoing_ = true;
            search_.set_text(parts_.shell.search.get());
            echoing_ = false;
        }
        scheduleRebuild();
    }));
    connections_.push_back(parts_.recent.changed.connect(later));
    connections_.push_back(parts_.icons.changed.connect(later));
    connections_.push_back(parts_.shortcuts.changed.connect([this] { refreshCloseTooltip(); }));
    connections_.push_back(parts_.focus.changed.connect([this] { restyle(); }));
    nestStyleWatch_ = parts_.defaults.observe(NestStyles::preferenceKey, [this, alive = std::weak_ptr<bool>(life_)](
                                                                           const std::string&, const auto&) {
        MainQueue::post([this, alive] {
            if (auto a = alive.lock(); a && *a) scheduleRebuild();
        });
    });

    if (parts_.dropbox.changed) connections_.push_back(parts_.dropbox.changed->connect(later));
    // The floating sidebar's height follows the menu's choice at once.
    heightWatch_ = parts_.defaults.observe(RailRules::heightKey, [this, alive = std::weak_ptr<bool>(life_)](
                                                                     const std::string&, const auto&) {
        MainQueue::post([this, alive] {
            if (auto a = alive.lock(); a && *a) applyHeight();
        });
    });

    // On screen it refreshes the sign-in marks and takes the remote's walk;
    // off screen it gives the walk back.
    signal_map().connect([this] {
        parts_.presence.refresh();
        armRemoteBridge();
    });
    signal_unmap().connect([this, alive = std::weak_ptr<bool>(life_)] {
        if (auto a = alive.lock(); a && *a) {
            disarmRemoteBridge();
            finishMotion();
        }
    });
    watched_ = watched();
    listen();
    rebuild();
}

OrlenRail::~OrlenRail() {
    disarmRemoteBridge();
    *life_ = false;
    for (auto& c : connections_) c.disconnect();
    closeMenu();
    railMenu_.reset();
    if (display_) Gtk::StyleContext::remove_provider_for_display(display_, css_);
}

void OrlenRail::applyHeight() {
    const bool fit = responsive();
    scroller_.set_propagate_natural_height(fit);
    scroller_.set_vexpand(!fit);
    set_vexpand(!fit);
    set_valign(fit ? Gtk::Align::START : Gtk::Align::FILL);
}

bool OrlenRail::secondaryClick(double x, double y) {
    double bx = 0, by = 0;
    translate_coordinates(blocks_, x, y, bx, by);
    // A row or header with a menu of its own opens that one.
    if (auto key = rowAt(bx, by); key && !menuLabels(*key).empty()) return false;
    for (Gtk::Widget* hit = blocks_.pick(bx, by, Gtk::PickFlags::DEFAULT); hit && hit != &blocks_;
         hit = hit->get_parent())
        if (auto* frame = dynamic_cast<RailRowFrame*>(hit))
            for (const auto& [section, header] : headers_)
                if (header == frame && !menuLabels(RailRules::sectionPrefix + section).empty()) return false;
    railMenu_->open(*this, x, y);
    return true;
}

double OrlenRail::now() const { return parts_.clock ? parts_.clock() : motionNow(); }

bool OrlenRail::responsive() const {
    return chrome_.floating && parts_.defaults.string(RailRules::heightKey).value_or("responsive") == "responsive";
}

NestStyle OrlenRail::nestStyle() const {
    return NestStyles::current(parts_.forcedNestStyle, parts_.defaults.string(NestStyles::preferenceKey));
}

std::vector<Channel> OrlenRail::tvChannels() const {
    std::vector<Channel> out;
    for (auto& c : parts_.presence.visible())
        if (c.category != "music") out.push_back(c);
    return out;
}

std::vector<Channel> OrlenRail::musicChannels() const {
    std::vector<Channel> out;
    for (auto& c : parts_.presence.visible())
        if (c.category == "music") out.push_back(c);
    return out;
}

bool OrlenRail::onHome() const { return parts_.channels.showingChannels.get() && !parts_.channels.active.get(); }

void OrlenRail::refreshCloseTooltip() {
    close_.set_tooltip_text(RailRules::closeTooltip(parts_.shortcuts.primary(ShortcutAction::toggleSidebar).display()));
}

void OrlenRail::searchEdited() {
    if (echoing_) return;
    const std::string text = search_.get_text();
    if (text == parts_.shell.search.get()) return;
    parts_.shell.search = text;
    // The search applies to the library: a non-empty one leaves the channels.
    if (!text.empty()) parts_.channels.showingChannels = false;
}

void OrlenRail::scheduleRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    MainQueue::post([this, alive = std::weak_ptr<bool>(life_)] {
        auto a = alive.lock();
        if (!a || !*a) return;
        rebuildQueued_ = false;
        rebuild();
    });
}

// Layout --------------------------------------------------------------------

void OrlenRail::bodyLaidOut(RailSectionBody& body) {
    const double t = now();
    for (auto* child = body.rows().get_first_child(); child; child = child->get_next_sibling()) {
        auto* frame = dynamic_cast<RailRowFrame*>(child);
        double x = 0, y = 0;
        if (!frame || !frame->key().starts_with("ch:") || !frame->translate_coordinates(blocks_, 0, 0, x, y)) continue;
        placed_[frame->key()] = y;
        auto from = slideFrom_.find(frame->key());
        if (from == slideFrom_.end()) continue;
        if (std::abs(from->second - y) >= 0.5) {
            AnimatedValue slide(from->second - y);
            slide.animate(0, reorderSpring(), t);
            slides_.insert_or_assign(from->first, slide);
            frame->setShift(from->second - y);
            driver_.start();
        }
        slideFrom_.erase(from);
    }
}

void OrlenRail::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Box::size_allocate_vfunc(width, height, baseline);
    if (menuPopover_) menuPopover_->present();
    if (railMenu_ && railMenu_->popover()) railMenu_->popover()->present();
}

void OrlenRail::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    chrome_.paint(*this, palette_, snapshot, [&] { Gtk::Box::snapshot_vfunc(snapshot); });
}

// Rows ----------------------------------------------------------------------

std::string OrlenRail::presenceShape() const {
    std::string out;
    for (const auto& c : parts_.presence.visible()) out += c.id + "," + c.name + "," + c.note + ";";
    out += "|";
    for (const auto& id : parts_.presence.nested.get()) out += id + ";";
    return out;
}

void OrlenRail::presenceChanged() {
    if (presenceShape() != shape_) {
        scheduleRebuild();
        return;
    }
    // Only the sign-in marks moved: redraw them where they are.
    for (auto& [key, row] : rowsByKey_) {
        if (!row.channel || !key.starts_with("ch:")) continue;
        row.frame->setSignedIn(parts_.presence.isSignedIn(*row.channel));
    }
}

std::string OrlenRail::channelOrder() const {
    std::string out;
    for (const auto& c : parts_.presence.visible()) out += c.id + "\n";
    return out;
}

void OrlenRail::rebuild() {
    ++rebuilds_;
    shape_ = presenceShape();
    closeMenu();
    // A new order of the channels: note where each channel row stands now
    // (with the part of a spring it is still in), to spring from there.
    if (auto order = channelOrder(); order != builtOrder_) {
        if (!builtOrder_.empty() && get_mapped()) {
            slideFrom_.clear();
            for (const auto& [key, row] : rowsByKey_)
                if (auto at = placed_.find(key); at != placed_.end()) slideFrom_[key] = at->second + row.frame->shift();
        }
        builtOrder_ = std::move(order);
    }
    bodies_.clear();
    while (auto* child = blocks_.get_first_child()) blocks_.remove(*child);
    order_.clear();
    rowsByKey_.clear();
    headers_.clear();
    headerEntries_.clear();
    blockKeys_.clear();

    chipsByParent_.clear();
    chips_.clear();

    plainRow("Home", "house", onHome(), false, [this] {
        parts_.channels.showingChannels = true;
        parts_.channels.home();
    });
    // The channel rows ask for the TV channels (their children) row by row: the list is read once a build.
    buildingTv_ = tvChannels();
    for (const auto& key : sectionOrder_) sectionBlock(key);
    buildingTv_.reset();
    restyle();
    restyleMarks();
    // Rows no longer drawn have nowhere to spring to; rows still springing keep their place in the spring.
    std::erase_if(slideFrom_, [this](const auto& from) { return !rowsByKey_.contains(from.first); });
    std::erase_if(placed_, [this](const auto& at) { return !rowsByKey_.contains(at.first); });
    const double t = now();
    for (const auto& [key, slide] : slides_)
        if (auto row = rowsByKey_.find(key); row != rowsByKey_.end()) row->second.frame->setShift(slide.value(t));

    // The walk follows a change of the channels shown, the history, the
    // collapsed sections or their order, while this sidebar holds it.
    if (auto now = watched(); now != watched_) {
        watched_ = std::move(now);
        if (parts_.bridge && parts_.bridge->armedBy(this)) parts_.focus.offer(focusRows());
    }
}

std::string OrlenRail::watched() const {
    std::string out;
    for (const auto& c : parts_.presence.visible()) out += c.id + "\n";
    out += "\x01";
    for (const auto& item : parts_.recent.items()) out += item.id() + "\n";
    out += "\x01";
    for (const auto& t : collapsed_) out += t + "\n";
    out += "\x01";
    for (const auto& k : sectionOrder_) out += k + "\n";
    return out;
}

std::optional<std::string> OrlenRail::rowAt(double x, double y) {
    Gtk::Widget* hit = blocks_.pick(x, y, Gtk::PickFlags::DEFAULT);
    for (; hit && hit != &blocks_; hit = hit->get_parent())
        if (auto* frame = dynamic_cast<RailRowFrame*>(hit); frame && rowsByKey_.contains(frame->key())) return frame->key();
    return std::nullopt;
}

void OrlenRail::listen() {
    // One pointer watcher and one click for all the rows, rather than two per row:
    // the row under the pointer claims the hover, and leaving the rows lets it go.
    auto motion = Gtk::EventControllerMotion::create();
    auto moved = [this](double x, double y) {
        auto key = rowAt(x, y);
        if (key == hovered_) return;
        if (hovered_) hoverRow(*hovered_, false);
        if (key) hoverRow(*key, true);
    };
    motion->signal_enter().connect(moved);
    motion->signal_motion().connect(moved);
    motion->signal_leave().connect([this] {
        if (hovered_) hoverRow(*hovered_, false);
    });
    blocks_.add_controller(motion);
    auto click = Gtk::GestureClick::create();
    click->set_button(0);
    click->signal_released().connect([this, click](int, double x, double y) {
        const unsigned button = click->get_current_button();
        auto key = rowAt(x, y);
        if (!key) {
            // A header's click opens or closes its section; its secondary click, its menu.
            auto header = movableAt(x, y);
            if (!header || !header->starts_with(RailRules::sectionPrefix)) return;
            if (button == GDK_BUTTON_SECONDARY)
                openMenu(*header);
            else if (button == GDK_BUTTON_PRIMARY)
                headerClicked(header->substr(std::string(RailRules::sectionPrefix).size()));
            return;
        }
        if (button == GDK_BUTTON_SECONDARY)
            openMenu(*key);
        else if (button == GDK_BUTTON_PRIMARY)
            activate(*key);
    });
    blocks_.add_controller(click);

    // One drag source for every channel row and header: a channel row drags its id, a
    // header "section:" and its key; a drag that ends in any way clears the marks.
    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    drag->signal_prepare().connect(
        [this](double x, double y) -> Glib::RefPtr<Gdk::ContentProvider> {
            auto key = movableAt(x, y);
            if (!key) return {};
            dragKey_ = *key;
            Glib::Value<Glib::ustring> v;
            v.init(v.value_type());
            v.set(dropArea(*key).target);
            return Gdk::ContentProvider::create(v);
        },
        false);
    drag->signal_drag_begin().connect([this](const Glib::RefPtr<Gdk::Drag>& d) {
        const bool header = dragKey_.starts_with(RailRules::sectionPrefix);
        std::string css = "label { background: alpha(" + palette_.surface.cssHex() +
                          ", 0.78); border-radius: 999px; padding: 5px 10px;";
        Gtk::Label* capsule = nullptr;
        if (header) {
            capsule = Gtk::make_managed<Gtk::Label>(
                upper(RailRules::sectionTitle(dragKey_.substr(std::string(RailRules::sectionPrefix).size()))));
            TextStyles::apply(*capsule, 10.5, Pango::Weight::BOLD, palette_.textSecondary);
            css += " letter-spacing: 1.2px;";
        } else {
            auto row = rowsByKey_.find(dragKey_);
            if (row == rowsByKey_.end() || !row->second.channel) return;
            channelDragBegan(row->second.channel->id);
            capsule = Gtk::make_managed<Gtk::Label>(row->second.channel->name);
            TextStyles::apply(*capsule, 13, Pango::Weight::SEMIBOLD, palette_.textPrimary);
            capsule->set_name("orlen-rail-capsule");
        }
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data(css + " }");
        capsule->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        Gtk::DragIcon::get_for_drag(d)->set_child(*capsule);
    });
    auto ended = [this] {
        if (dragKey_.empty()) return;  // a cancelled drag ends twice
        if (dragKey_.starts_with(RailRules::sectionPrefix))
            headerHover(std::nullopt);
        else
            channelDragEnded();
        dragKey_.clear();
    };
    drag->signal_drag_end().connect([ended](const Glib::RefPtr<Gdk::Drag>&, bool) { ended(); });
    drag->signal_drag_cancel().connect(
        [ended](const Glib::RefPtr<Gdk::Drag>&, Gdk::DragCancelReason) {
            ended();
            return false;
        },
        false);
    blocks_.add_controller(drag);

    // One drop area for them all: the row or header under the pointer takes the drag.
    auto drop = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE);
    auto over = [this](double x, double y) {
        auto key = movableAt(x, y);
        dropOn(key);
        return key ? Gdk::DragAction::MOVE : Gdk::DragAction{};
    };
    drop->signal_enter().connect(over, false);
    drop->signal_motion().connect(over, false);
    drop->signal_leave().connect([this] { dropOn(std::nullopt); });
    drop->signal_drop().connect(
        [this](const Glib::ValueBase& value, double x, double y) {
            auto key = movableAt(x, y);
            if (dropKey_ != key) dropOn(std::nullopt);
            dropOver(dropKey_, false);
            dropKey_.reset();
            if (!key) return false;
            std::optional<std::string> item;
            if (G_VALUE_HOLDS_STRING(value.gobj()))
                if (const char* text = g_value_get_string(value.gobj())) item = std::string(text);
            // The drop may rebuild the rows: the area is a copy.
            const MoveDrop area = dropArea(*key);
            return area.perform(item);
        },
        false);
    blocks_.add_controller(drop);
}

std::optional<std::string> OrlenRail::movableAt(double x, double y) {
    for (Gtk::Widget* hit = blocks_.pick(x, y, Gtk::PickFlags::DEFAULT); hit && hit != &blocks_; hit = hit->get_parent()) {
        auto* frame = dynamic_cast<RailRowFrame*>(hit);
        if (!frame) continue;
        const std::string& key = frame->key();
        if (key.starts_with("ch:")) {
            auto row = rowsByKey_.find(key);
            if (row != rowsByKey_.end() && row->second.channel) return key;
        } else if (key.starts_with(RailRules::sectionPrefix) &&
                   headers_.contains(key.substr(std::string(RailRules::sectionPrefix).size()))) {
            return key;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

RailRowFrame* OrlenRail::movable(const std::string& key) const {
    if (key.starts_with(RailRules::sectionPrefix)) return header(key.substr(std::string(RailRules::sectionPrefix).size()));
    return row(key);
}

void OrlenRail::dropOver(const std::optional<std::string>& key, bool on) {
    RailRowFrame* frame = key ? movable(*key) : nullptr;
    if (!frame) return;
    if (on)
        frame->set_state_flags(Gtk::StateFlags::DROP_ACTIVE, false);
    else
        frame->unset_state_flags(Gtk::StateFlags::DROP_ACTIVE);
}

void OrlenRail::dropOn(const std::optional<std::string>& key) {
    if (key == dropKey_) return;
    if (dropKey_) {
        dropOver(dropKey_, false);
        dropArea(*dropKey_).exited();
    }
    dropKey_ = key;
    if (key) {
        dropOver(key, true);
        dropArea(*key).entered();
    }
}

MoveDrop OrlenRail::dropArea(const std::string& key) {
    if (key.starts_with(RailRules::sectionPrefix))
        return MoveDrop{key,
                        [this](const std::string& dragged, const std::string& target) {
                            headerDrop(dragged, target.substr(std::string(RailRules::sectionPrefix).size()));
                        },
                        [this](const std::optional<std::string>& target) { headerHover(target); }};
    const auto row = rowsByKey_.find(key);
    const std::string id = row != rowsByKey_.end() && row->second.channel ? row->second.channel->id : key.substr(3);
    return MoveDrop{id, [this](const std::string& dragged, const std::string& target) { channelDrop(dragged, target); },
                    [this](const std::optional<std::string>& target) { channelHover(target); }};
}

void OrlenRail::addRow(Row row) {
    const std::string key = row.frame->key();
    if (!row.title.empty()) accessibleLabel(*row.frame, row.title);
    // "menu.popup" opens the row's menu, as a long press on a touch screen asks.
    row.frame->setMenu([this, key] { openMenu(key); });
    into_->append(*row.frame);
    order_.push_back(key);
    rowsByKey_[key] = std::move(row);
}

RailRowFrame& OrlenRail::plainRow(const std::string& title, const std::string& symbol, bool on, bool muted,
                                  std::function<void()> action, const std::string& tooltip) {
    auto* frame = Gtk::make_managed<RailRowFrame>("row:" + title, palette_);
    const RGB color = muted ? palette_.textSecondary : palette_.textPrimary;
    RailRowLook look;
    look.symbol = symbol;
    look.iconSize = 14;
    look.iconWidth = 18;
    look.iconHeight = 14;
    look.iconColor = color;
    look.title = title;
    look.weight = on ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL;
    look.textColor = color;
    look.padY = 5;
    frame->setLook(std::move(look));
    frame->setTint(on);
    if (!tooltip.empty()) frame->setTip(tooltip);
    Row row;
    row.frame = frame;
    row.title = title;
    row.act = std::move(action);
    addRow(std::move(row));
    return *frame;
}

void OrlenRail::simpleRow(const std::string& key, const std::string& title, const std::optional<Channel>& channel,
                          const std::string& symbol, bool dim, std::function<void()> action,
                          const std::string& tooltip) {
    auto* frame = Gtk::make_managed<RailRowFrame>(key, palette_);
    RailRowLook look;
    look.icons = &parts_.icons;
    look.iconColor = palette_.textSecondary;
    if (channel && parts_.icons.icon(*channel)) {
        look.channel = channel;
        look.iconSize = 18;
        look.iconRadius = 4;
    } else {
        look.symbol = symbol;
        look.iconSize = 16;
    }
    look.title = title;
    look.textColor = palette_.textPrimary;
    look.opacity = dim ? 0.7 : 1;
    frame->setLook(std::move(look));
    if (!tooltip.empty()) frame->setTip(tooltip);
    Row row;
    row.frame = frame;
    row.title = title;
    row.act = std::move(action);
    row.channel = channel;
    addRow(std::move(row));
}

void OrlenRail::channelRow(const Channel& channel, bool flat, const std::optional<Channel>& badge, bool underParent) {
    const std::string key = "ch:" + channel.id;
    const bool active = parts_.channels.showingChannels.get() && parts_.channels.active.get() &&
                        parts_.channels.active.get()->id == channel.id;
    const bool signedIn = parts_.presence.isSignedIn(channel);
    // Still nested (its menu pulls it out), but drawn as a row of its own when its parent has none.
    const bool nestedInMenu = !flat && parts_.presence.isNested(channel);
    const bool nestedRow = nestedInMenu && underParent;
    const NestStyle style = nestStyle();
    const bool child = nestedRow && (style == NestStyle::hairline || style == NestStyle::disclosure);
    bool hasChildren = false;
    if (style == NestStyle::disclosure) {
        auto nested = [this](const Channel& c) { return parts_.presence.isNested(c); };
        std::vector<Channel> fresh;
        const auto& tv = buildingTv_ ? *buildingTv_ : (fresh = tvChannels());
        hasChildren = !RailRules::children(channel, tv, nested).empty();
    }

    auto* frame = Gtk::make_managed<RailRowFrame>(key, palette_);
    RailRowLook look;
    look.icons = &parts_.icons;
    look.spacing = child ? 7 : 8;
    if (nestedRow) look.guideHeight = child ? 16 : 18;
    look.channel = channel;
    look.iconSize = look.iconWidth = look.iconHeight = child ? 17 : 22;
    look.iconRadius = child ? 4 : 5;
    look.iconColor = palette_.textSecondary;
    look.saturation = signedIn ? 1.0 : 0.6;
    look.title = channel.name;
    look.textSize = child ? 12.5 : 13.5;
    look.weight = active ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL;
    look.textColor = palette_.textPrimary;
    look.badge = badge;
    look.checkColor = palette_.signedIn;
    look.check = signedIn;
    look.padY = child ? 2 : 4;  // 2.5 rounds to the pixel grid
    frame->setLook(std::move(look));
    Gtk::Button* chevron = nullptr;
    if (hasChildren) {
        chevron = Gtk::make_managed<Gtk::Button>();
        chevron->set_name(plainButton_);
        const bool open = expanded_.contains(channel.id);
        chevron->set_child(
            *Gtk::make_managed<SymbolView>(open ? "chevron.down" : "chevron.right", 9, palette_.textSecondary));
        chevron->set_size_request(22, 22);
        chevron->set_focus_on_click(false);
        chevron->signal_clicked().connect([this, id = channel.id] { toggleExpanded(id); });
        frame->setTrailing(*chevron);
    }
    frame->setTint(active);
    if (!channel.note.empty()) frame->setTip(channel.note);

    Row row;
    row.frame = frame;
    row.title = channel.name;
    row.channel = channel;
    row.nestedRow = nestedRow;
    row.chevron = chevron;
    row.act = [this, channel] { parts_.channels.open(channel); };
    row.entries = [this, channel, nestedInMenu] { return channelEntries(channel, nestedInMenu); };
    addRow(std::move(row));
}

std::vector<OrlenRail::Entry> OrlenRail::channelEntries(const Channel& channel, bool nestedRow) {
    RailRules::ChannelFacts facts;
    if (channel.parentID) {
        for (const auto& c : parts_.presence.channels())
            if (c.id == *channel.parentID) facts.parentName = c.name;
    }
    facts.nestedRow = nestedRow;
    facts.noLoginNeeded = ChannelPresence::noLoginNeeded().contains(channel.id);
    facts.signedIn = parts_.presence.isSignedIn(channel);
    facts.hasOverride = SignInOverrides(parts_.defaults, parts_.presence.overrideKey).mark(channel.id).has_value();
    facts.hasWebApp = channel.safariWebAppURL().has_value();
    std::vector<Entry> out;
    for (auto& e : RailRules::channelMenu(facts)) {
        std::function<void()> act;
        const std::string id = channel.id;
        if (e.action == "unnest") {
            act = [this, id] {
                auto nested = parts_.presence.nested.get();
                nested.erase(id);
                parts_.presence.nested = nested;
            };
        } else if (e.action == "nest") {
            act = [this, id] { parts_.presence.nest(id); };
        } else if (e.action == "mark-out") {
            act = [this, id] { setOverride(id, false); };
        } else if (e.action == "mark-in") {
            act = [this, id] { setOverride(id, true); };
        } else if (e.action == "detect") {
            act = [this, id] { setOverride(id, std::nullopt); };
        } else if (e.action == "remove") {
            act = [this, id] { parts_.presence.hide(id); };
        } else if (e.action == "webapp") {
            act = [channel] { channel.openSafariWebApp(); };
        }
        out.push_back({e.label, std::move(act)});
    }
    return out;
}

void OrlenRail::setOverride(const std::string& id, std::optional<bool> signedIn) {
    SignInOverrides(parts_.defaults, parts_.presence.overrideKey).set(id, signedIn);
    parts_.presence.refresh();
}

void OrlenRail::sectionHeader(const std::string& key, std::size_t count, std::vector<Entry> entries) {
    const std::string title = RailRules::sectionTitle(key);
    const bool isCollapsed = collapsed_.contains(title);
    auto* frame = Gtk::make_managed<RailRowFrame>("section:" + key, palette_);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* text = label(upper(title), 10.5, Pango::Weight::BOLD, palette_.textSecondary);
    auto attrs = text->get_attributes();
    auto spacing = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(1.2 * PANGO_SCALE));
    attrs.insert(spacing);
    text->set_attributes(attrs);
    text->set_hexpand(true);
    box->append(*text);
    if (isCollapsed && count >= 1) {
        auto* badge = label(std::to_string(count), 10, Pango::Weight::SEMIBOLD, palette_.textSecondary);
        badge->set_name("count");
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data("label { background: alpha(" + palette_.textSecondary.cssHex() +
                                 ", 0.14); border-radius: 999px; padding: 1px 5px; }");
        badge->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        box->append(*badge);
    }
    auto* chevron = Gtk::make_managed<SymbolView>(isCollapsed ? "chevron.right" : "chevron.down", 9,
                                                  palette_.textSecondary);
    chevron->set_opacity(isCollapsed ? 0.9 : 0.35);
    box->append(*chevron);
    box->set_margin_start(10);
    box->set_margin_end(10);
    box->set_margin_top(14);
    box->set_margin_bottom(4);
    frame->setChild(*box);
    frame->set_tooltip_text(RailRules::headerTooltip(title, isCollapsed, count));
    accessibleLabel(*frame, RailRules::headerAccessibility(title, isCollapsed, count));

    frame->setMenu([this, key] { openMenu("section:" + key); });

    std::vector<Entry> menu;
    menu.push_back({isCollapsed ? "Expand" : "Collapse", [this, title] { toggleSection(title); }});
    for (auto& e : entries) menu.push_back(std::move(e));
    headerEntries_[key] = std::move(menu);
    headers_[key] = frame;
    blocks_.append(*frame);
}

void OrlenRail::sectionBlock(const std::string& key) {
    auto nested = [this](const Channel& c) { return parts_.presence.isNested(c); };
    std::vector<Channel> fresh;
    const auto& tv = buildingTv_ ? *buildingTv_ : (fresh = tvChannels());
    const auto music = musicChannels();
    const auto history = parts_.recent.history.get();
    const auto cloud = parts_.shell.model.cloudPeers();
    const auto family = parts_.shell.model.familyPeers();
    RailRules::Counts counts{tv.size(), music.size(), history.size(), cloud.size(), family.size()};
    if (!RailRules::blockPresent(key, counts)) return;
    blockKeys_.push_back(key);
    const std::string title = RailRules::sectionTitle(key);
    const bool shut = collapsed_.contains(title);

    if (key == "comingsoon") {
        plainRow("Coming soon", "calendar", parts_.channels.showingComingSoon.get(), false,
                 [this] { parts_.channels.showComingSoon(); },
                 "Films and episodes arriving on the services you have");
        return;
    }
    std::vector<Entry> entries;
    if (key == "tv") {
        entries.push_back({"Show as tiles", [this] {
                               parts_.channels.showingChannels = true;
                               parts_.channels.home();
                           }});
    } else if (key == "recent") {
        entries.push_back({"Show all history", [this] { parts_.channels.showHistory(); }});
        entries.push_back({"Clear Recently watched", [this] { parts_.recent.clear(); }});
    }
    sectionHeader(key, *RailRules::headerCount(key, counts), std::move(entries));
    // A closed section has no rows, unless it is still closing.
    const double t = now();
    auto motion = openness_.find(title);
    const bool closing = shut && motion != openness_.end() && motion->second.moving(t);
    if (shut && !closing) return;
    auto* body = Gtk::make_managed<RailSectionBody>();
    body->setOpenness(motion != openness_.end() ? motion->second.value(t) : 1);
    body->laidOut.connect([this](RailSectionBody& laid) { bodyLaidOut(laid); });
    blocks_.append(*body);
    bodies_[title] = body;
    into_ = &body->rows();
    struct Back {
        Gtk::Box*& into;
        Gtk::Box& blocks;
        ~Back() { into = &blocks; }
    } back{into_, blocks_};

    if (key == "tv") {
        const NestStyle style = nestStyle();
        for (const auto& c : RailRules::topLevel(tv, nested)) {
            channelRow(c, false, std::nullopt, false);
            nestedRows(c, RailRules::children(c, tv, nested), style);
        }
        plainRow("Add a service", "plus", false, true, [this] {
            if (parts_.showPicker) parts_.showPicker();
        });
    } else if (key == "music") {
        for (const auto& c : music) channelRow(c, true, std::nullopt);
    } else if (key == "recent") {
        for (const auto& item : parts_.recent.items()) {
            const auto channel = catalogChannel(item.channelID);
            const std::string id = item.id();
            simpleRow("recent:" + id, item.title, channel, "clock.arrow.circlepath", false,
                      [this, channelID = item.channelID, url = item.url] { openRecent(channelID, url); },
                      item.title + " on " + (channel ? channel->name : item.channelID) + "; right-click to remove");
            rowsByKey_["recent:" + id].entries = [this, id] {
                return std::vector<Entry>{{"Remove from Recently watched", [this, id] { parts_.recent.remove(id); }},
                                          {"Clear Recently watched", [this] { parts_.recent.clear(); }}};
            };
        }
    } else if (key == "cloud") {
        for (const auto& peer : cloud) libraryRow(peer, true);
        plainRow("Connect a service", "plus", false, true, [this] { connectService(); }, "Sign in to Dropbox, or add another cloud folder, in Settings \u25B8 Folders");
    } else {
        const auto lit = RailRules::libraryLit(parts_.channels.showingChannels.get(), parts_.shell.selectedPeer.get(),
                                               parts_.shell.mode.get());
        plainRow("Everyone", "square.stack.3d.up", lit.everyone, false,
                 [this] { parts_.channels.showingChannels = false; });
        for (const auto& peer : family) libraryRow(peer, false);
        auto press = [this](LibraryViewModel::Mode row) { pressLibraryMode(row); };
        plainRow("Music", "music.note", lit.music, false, [press] { press(LibraryViewModel::Mode::music); });
        plainRow("Video", "film", lit.video, false, [press] { press(LibraryViewModel::Mode::video); });
        if (parts_.addFolder)
            plainRow("Add a folder", "plus", false, true, [this] { parts_.addFolder(); },
                     "Share a folder with the family: local, or a Dropbox, OneDrive, iCloud Drive or Google Drive "
                     "folder (Ctrl+O)");
    }
}

// Library rows, hub chips and the actions the walk shares -----------------------

std::optional<Channel> OrlenRail::catalogChannel(const std::string& id) const {
    for (const auto& c : parts_.presence.channels())
        if (c.id == id) return c;
    return std::nullopt;
}

bool OrlenRail::dropboxScanning() const { return parts_.dropbox.scanning && parts_.dropbox.scanning(); }

void OrlenRail::openRecent(const std::string& channelID, const std::string& url) {
    auto channel = catalogChannel(channelID);
    if (!channel) return;
    // Only a web address the channel's page can load.
    if (!url.starts_with("https://") && !url.starts_with("http://")) return;
    parts_.channels.pendingURL = url;
    parts_.channels.open(*channel);
}

void OrlenRail::selectLibrary(const std::string& name) {
    parts_.channels.showingChannels = false;
    parts_.shell.selectedPeer = name;
    parts_.shell.mode = LibraryViewModel::Mode::all;
}

void OrlenRail::pressLibraryMode(LibraryViewModel::Mode row) {
    parts_.channels.showingChannels = false;
    parts_.shell.mode = RailRules::pressMode(parts_.shell.mode.get(), row);
}

void OrlenRail::connectService() {
    parts_.settings.openSettings("folders");
}

void OrlenRail::libraryRow(const LibraryViewModel::PeerStatus& peer, bool cloud) {
    const std::string key = (cloud ? "cloud:" : "peer:") + peer.name;
    const bool selected = !parts_.channels.showingChannels.get() && parts_.shell.selectedPeer.get() == peer.name;
    const bool listing = cloud && RailRules::listing(peer.name, peer.reachable, dropboxScanning());
    const std::string count =
        RailRules::libraryCount(peer.reachable, listing, peer.reachable ? parts_.shell.counts(peer.name) : 0);

    auto* frame = Gtk::make_managed<RailRowFrame>(key, palette_);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* mark = Gtk::make_managed<Gtk::CenterBox>();
    mark->set_size_request(18, -1);
    mark->set_hexpand(false);
    if (cloud) {
        const RGB color = peer.reachable ? palette_.online : listing ? palette_.textSecondary : palette_.offline;
        mark->set_center_widget(*Gtk::make_managed<SymbolView>("cloud.fill", 11, color));
    } else {
        mark->set_center_widget(*Gtk::make_managed<RailDot>(7, peer.reachable ? palette_.online : palette_.offline));
    }
    box->append(*mark);
    auto* name = label(peer.name, 13.5, selected ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL, palette_.textPrimary);
    name->set_hexpand(true);
    box->append(*name);
    auto* counted = label(count, 10, Pango::Weight::NORMAL, palette_.textSecondary);
    counted->set_ellipsize(Pango::EllipsizeMode::NONE);
    box->append(*counted);
    box->set_opacity(RailRules::libraryOpacity(peer.reachable, listing));
    box->set_margin_start(10);
    box->set_margin_end(10);
    box->set_margin_top(5);
    box->set_margin_bottom(5);
    frame->setChild(*box);
    frame->setTint(selected);
    if (cloud) {
        std::optional<std::string> account;
        if (peer.name == "Dropbox" && parts_.dropbox.account) account = parts_.dropbox.account();
        frame->set_tooltip_text(RailRules::cloudTooltip(peer.name, account));
    }
    Row row;
    row.frame = frame;
    row.title = peer.name;
    row.count = count;
    row.content = box;
    row.act = [this, name = peer.name] { selectLibrary(name); };
    addRow(std::move(row));
}

void OrlenRail::nestedRows(const Channel& parent, const std::vector<Channel>& children, NestStyle style) {
    if (children.empty()) return;
    switch (style) {
        case NestStyle::disclosure:
            if (!expanded_.contains(parent.id)) return;
            [[fallthrough]];
        case NestStyle::hairline:
            for (const auto& child : children) channelRow(child, false, std::nullopt);
            return;
        case NestStyle::badge:
            for (const auto& child : children) channelRow(child, true, parent);
            return;
        case NestStyle::chips:
        case NestStyle::iconsOnly: {
            auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            line->set_margin_start(40);
            line->set_margin_end(8);
            line->set_margin_bottom(4);
            auto& ids = chipsByParent_[parent.id];
            for (const auto& child : children) {
                line->append(hubChip(child, style == NestStyle::iconsOnly));
                ids.push_back(child.id);
            }
            into_->append(*line);
            return;
        }
    }
}

Gtk::Button& OrlenRail::hubChip(const Channel& channel, bool iconOnly) {
    const bool active = parts_.channels.showingChannels.get() && parts_.channels.active.get() &&
                        parts_.channels.active.get()->id == channel.id;
    auto* chip = Gtk::make_managed<Gtk::Button>();
    chip->set_name(plainButton_.substr(0, plainButton_.size() - std::string("plain").size()) + (active ? "chip-on" : "chip"));
    chip->set_focus_on_click(false);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    const double size = iconOnly ? 20 : 15;
    auto* icon = Gtk::make_managed<ChannelIconView>(parts_.icons, channel, size, 4, palette_.textSecondary);
    box->append(*icon);
    if (!iconOnly) {
        auto* name = label(channel.name, 11.5, active ? Pango::Weight::SEMIBOLD : Pango::Weight::MEDIUM,
                           palette_.textPrimary);
        name->set_ellipsize(Pango::EllipsizeMode::NONE);
        box->append(*name);
    }
    const int side = iconOnly ? 3 : 7;
    box->set_margin_start(side);
    box->set_margin_end(side);
    box->set_margin_top(3);
    box->set_margin_bottom(3);
    chip->set_child(*box);
    chip->set_tooltip_text(channel.name);
    accessibleLabel(*chip, channel.name);
    chip->signal_clicked().connect([this, channel] { parts_.channels.open(channel); });
    chips_[channel.id] = chip;
    return *chip;
}

// The remote's walk -------------------------------------------------------------

std::vector<RailFocus::Row> OrlenRail::focusRows() {
    std::map<std::string, RailFocus::Row> byKey;
    std::vector<RailRowOrder::Section> sections;
    for (const auto& section : RailSections::all()) {
        const std::string key = section.key;
        RailRowOrder::Section s;
        s.key = key;
        s.collapsed = key != "comingsoon" && collapsed_.contains(RailRules::sectionTitle(key));
        auto add = [&](std::string rowKey, std::string title, std::function<void()> act) {
            s.rows.push_back(rowKey);
            byKey[rowKey] = RailFocus::Row{rowKey, std::move(title), std::move(act)};
        };
        auto channel = [&](const Channel& c) { add("ch:" + c.id, c.name, [this, c] { parts_.channels.open(c); }); };
        if (key == "tv") {
            auto nested = [this](const Channel& c) { return parts_.presence.isNested(c); };
            const auto tv = tvChannels();
            const NestStyle style = nestStyle();
            for (const auto& c : RailRules::topLevel(tv, nested)) {
                channel(c);
                if (NestStyles::listsChildren(style, expanded_.contains(c.id)))
                    for (const auto& child : RailRules::children(c, tv, nested)) channel(child);
            }
            add("row:Add a service", "Add a service", [this] {
                if (parts_.showPicker) parts_.showPicker();
            });
        } else if (key == "music") {
            for (const auto& c : musicChannels()) channel(c);
        } else if (key == "recent") {
            for (const auto& item : parts_.recent.items())
                add("recent:" + item.id(), item.title,
                    [this, channelID = item.channelID, url = item.url] { openRecent(channelID, url); });
        } else if (key == "comingsoon") {
            add("row:Coming soon", "Coming soon", [this] { parts_.channels.showComingSoon(); });
        } else if (key == "library") {
            add("row:Everyone", "Everyone", [this] { parts_.channels.showingChannels = false; });
            for (const auto& peer : parts_.shell.model.familyPeers())
                add("peer:" + peer.name, peer.name, [this, name = peer.name] { selectLibrary(name); });
            add("row:Music", "Music", [this] { pressLibraryMode(LibraryViewModel::Mode::music); });
            add("row:Video", "Video", [this] { pressLibraryMode(LibraryViewModel::Mode::video); });
            if (parts_.addFolder) add("row:Add a folder", "Add a folder", [this] { parts_.addFolder(); });
        } else if (key == "cloud") {
            // Return on a cloud row does what its click does: the remote can open Dropbox.
            for (const auto& peer : parts_.shell.model.cloudPeers())
                add("cloud:" + peer.name, peer.name, [this, name = peer.name] { selectLibrary(name); });
            add("row:Connect a service", "Connect a service", [this] { connectService(); });
        }
        sections.push_back(std::move(s));
    }
    std::vector<RailFocus::Row> out;
    for (auto& key : RailRowOrder::flatten(sectionOrder_, sections)) out.push_back(std::move(byKey[key]));
    return out;
}

void OrlenRail::armRemoteBridge() {
    if (!parts_.bridge) return;
    parts_.focus.offer(focusRows());
    // The hooks may outlive this sidebar: they reach it only while it lives,
    // and answer as empty hooks after. The focus and the rail state outlive it.
    auto alive = [token = std::weak_ptr<bool>(life_)] {
        auto a = token.lock();
        return a && *a;
    };
    RailFocus& focus = parts_.focus;
    RailState& rail = parts_.rail;
    RemoteRailHooks hooks;
    hooks.isFocused = [alive, &focus] { return alive() && focus.key.get().has_value(); };
    hooks.focusedTitle = [alive, &focus]() -> std::optional<std::string> {
        if (!alive()) return std::nullopt;
        auto title = focus.focusedTitle();
        if (!title) return std::nullopt;
        return "in " + *title;
    };
    hooks.enter = [this, alive, &focus, &rail] {
        if (!alive()) return false;
        rail.holdForRemoteFocus();
        focus.offer(focusRows());
        const bool entered = focus.enter();
        if (!entered) rail.releaseRemoteFocus();
        return entered;
    };
    hooks.exit = [alive, &focus, &rail] {
        if (!alive()) return;
        focus.key = std::nullopt;
        rail.releaseRemoteFocus();
    };
    hooks.key = [alive, &focus, &rail](const std::string& k) {
        if (!alive()) return false;
        // The row's action may close or rebuild this sidebar: only the
        // focus and the rail state are touched after it.
        const bool taken = focus.press(k);
        if (taken && k == "Return") rail.releaseRemoteFocus();
        return taken;
    };
    parts_.bridge->arm(std::move(hooks), this);
}

void OrlenRail::disarmRemoteBridge() {
    // A sidebar leaving while another one holds the walk leaves it alone.
    if (!parts_.bridge || !parts_.bridge->armedBy(this)) return;
    parts_.focus.key = std::nullopt;
    parts_.bridge->disarm(this);
}

std::string OrlenRail::rowCount(const std::string& key) const {
    auto it = rowsByKey_.find(key);
    return it == rowsByKey_.end() ? std::string() : it->second.count;
}

double OrlenRail::rowOpacity(const std::string& key) const {
    auto it = rowsByKey_.find(key);
    if (it == rowsByKey_.end()) return 0;
    if (const auto& look = it->second.frame->look()) return look->opacity;
    const Gtk::Widget* content = it->second.content ? it->second.content : it->second.frame->child();
    return content ? content->get_opacity() : 1;
}

std::vector<std::string> OrlenRail::chips(const std::string& parentID) const {
    auto it = chipsByParent_.find(parentID);
    return it == chipsByParent_.end() ? std::vector<std::string>{} : it->second;
}

Gtk::Button* OrlenRail::chip(const std::string& id) const {
    auto it = chips_.find(id);
    return it == chips_.end() ? nullptr : it->second;
}

// State changes -------------------------------------------------------------

void OrlenRail::toggleSection(const std::string& title) {
    openness_.erase(title);
    parts_.defaults.set(RailRules::collapsedKey, RailRules::toggle(collapsed_, title));
    scheduleRebuild();
}

void OrlenRail::headerClicked(const std::string& sectionKey) {
    const std::string title = RailRules::sectionTitle(sectionKey);
    const bool opening = collapsed_.contains(title);
    const double t = now();
    // From where it is shown now: a click during the motion turns it back.
    auto motion = openness_.try_emplace(title, opening ? 0.0 : 1.0).first;
    motion->second.animate(opening ? 1.0 : 0.0, collapseCurve(), t);
    parts_.defaults.set(RailRules::collapsedKey, RailRules::toggle(collapsed_, title));
    driver_.start();
    scheduleRebuild();
}

RailSectionBody* OrlenRail::sectionBody(const std::string& sectionKey) const {
    auto it = bodies_.find(RailRules::sectionTitle(sectionKey));
    return it == bodies_.end() ? nullptr : it->second;
}

bool OrlenRail::frame() {
    const double t = now();
    bool more = false, closed = false;
    for (auto it = openness_.begin(); it != openness_.end();) {
        if (auto body = bodies_.find(it->first); body != bodies_.end()) body->second->setOpenness(it->second.value(t));
        if (it->second.moving(t)) {
            more = true;
            ++it;
            continue;
        }
        // At rest: a closed section's rows go with the next build.
        closed = closed || it->second.target() == 0;
        it = openness_.erase(it);
    }
    for (auto it = slides_.begin(); it != slides_.end();) {
        const bool springing = it->second.moving(t);
        if (auto row = rowsByKey_.find(it->first); row != rowsByKey_.end())
            row->second.frame->setShift(springing ? it->second.value(t) : 0);
        if (springing) {
            more = true;
            ++it;
        } else {
            it = slides_.erase(it);
        }
    }
    if (closed) scheduleRebuild();
    return more;
}

void OrlenRail::finishMotion() {
    driver_.stop();
    bool closing = false;
    for (const auto& [title, motion] : openness_) closing = closing || motion.target() == 0;
    openness_.clear();
    for (auto& [title, body] : bodies_) body->setOpenness(1);
    slides_.clear();
    slideFrom_.clear();
    for (auto& [key, row] : rowsByKey_) row.frame->setShift(0);
    if (closing) scheduleRebuild();
}

void OrlenRail::toggleExpanded(const std::string& id) {
    parts_.defaults.set(RailRules::expandedParentsKey, RailRules::toggleExpanded(expanded_, id));
    scheduleRebuild();
}

void OrlenRail::hoverRow(const std::string& key, bool inside) {
    hovered_ = inside ? std::optional<std::string>(key) : RailRules::afterLeave(hovered_, key);
    restyle();
}

void OrlenRail::headerHover(const std::optional<std::string>& target) {
    sectionDropOver_ = RailRules::sectionHover(target);
    restyleMarks();
}

void OrlenRail::headerDrop(const std::string& dragged, const std::string& sectionKey) {
    sectionDropOver_.reset();
    restyleMarks();
    auto moved = RailRules::moveSection(sectionOrder_, dragged, std::string(RailRules::sectionPrefix) + sectionKey);
    if (!moved) return;
    sectionOrder_ = *moved;
    parts_.defaults.set(RailSections::orderKey, sectionOrder_);
    scheduleRebuild();
}

void OrlenRail::channelDragBegan(const std::string& id) {
    draggingID_ = id;
    restyleMarks();
}

void OrlenRail::channelDragEnded() {
    // However the drag ended (dropped, let go outside, cancelled), no mark stays.
    draggingID_.reset();
    dropOver_.reset();
    sectionDropOver_.reset();
    restyleMarks();
}

void OrlenRail::channelHover(const std::optional<std::string>& id) {
    dropOver_ = id;
    restyleMarks();
}

void OrlenRail::channelDrop(const std::string& dragged, const std::string& target) {
    dropOver_.reset();
    draggingID_.reset();
    restyleMarks();
    if (dragged.starts_with(RailRules::sectionPrefix)) return;  // a section is no channel
    parts_.presence.move(dragged, target);
}

void OrlenRail::restyle() {
    const auto& focused = parts_.focus.key.get();
    for (auto& [key, row] : rowsByKey_) row.frame->setHighlight(RailRules::highlight(key, hovered_, focused));
}

void OrlenRail::restyleMarks() {
    std::optional<std::string> draggedParent;
    if (draggingID_)
        for (const auto& c : parts_.presence.channels())
            if (c.id == *draggingID_) draggedParent = c.parentID;
    for (auto& [key, row] : rowsByKey_) {
        if (!row.channel || !key.starts_with("ch:")) continue;
        const auto mark = MoveDrop::mark(row.channel->id, draggingID_, dropOver_, draggedParent);
        row.frame->setMark(mark == MoveDrop::Mark::ring   ? RailRowFrame::Mark::outline
                           : mark == MoveDrop::Mark::line ? RailRowFrame::Mark::line
                                                          : RailRowFrame::Mark::none,
                           row.nestedRow ? 28 : 8, 8);
    }
    for (auto& [key, frame] : headers_)
        frame->setMark(sectionDropOver_ == key ? RailRowFrame::Mark::line : RailRowFrame::Mark::none, 6, 6);
}

// Queries and menus -----------------------------------------------------------

RailRowFrame* OrlenRail::row(const std::string& key) const {
    auto it = rowsByKey_.find(key);
    return it == rowsByKey_.end() ? nullptr : it->second.frame;
}

std::vector<std::string> OrlenRail::rowKeys() const { return order_; }

RailRowFrame* OrlenRail::header(const std::string& sectionKey) const {
    auto it = headers_.find(sectionKey);
    return it == headers_.end() ? nullptr : it->second;
}

std::vector<std::string> OrlenRail::blocks() const { return blockKeys_; }

std::string OrlenRail::rowTitle(const std::string& key) const {
    auto it = rowsByKey_.find(key);
    return it == rowsByKey_.end() ? std::string() : it->second.title;
}

Gtk::Button* OrlenRail::chevron(const std::string& id) const {
    auto it = rowsByKey_.find("ch:" + id);
    return it == rowsByKey_.end() ? nullptr : it->second.chevron;
}

bool OrlenRail::activate(const std::string& key) {
    auto it = rowsByKey_.find(key);
    if (it == rowsByKey_.end() || !it->second.act) return false;
    auto act = it->second.act;  // the action may rebuild the rows
    act();
    return true;
}

std::vector<std::string> OrlenRail::menuLabels(const std::string& key) const {
    std::vector<std::string> out;
    if (key.starts_with(RailRules::sectionPrefix)) {
        auto it = headerEntries_.find(key.substr(std::string(RailRules::sectionPrefix).size()));
        if (it != headerEntries_.end())
            for (auto& e : it->second) out.push_back(e.label);
        return out;
    }
    auto it = rowsByKey_.find(key);
    if (it != rowsByKey_.end() && it->second.entries)
        for (auto& e : it->second.entries()) out.push_back(e.label);
    return out;
}

bool OrlenRail::choose(const std::string& key, const std::string& label) {
    std::vector<Entry> entries;
    if (key.starts_with(RailRules::sectionPrefix)) {
        auto it = headerEntries_.find(key.substr(std::string(RailRules::sectionPrefix).size()));
        if (it != headerEntries_.end()) entries = it->second;
    } else if (auto it = rowsByKey_.find(key); it != rowsByKey_.end() && it->second.entries) {
        entries = it->second.entries();
    }
    for (auto& e : entries)
        if (e.label == label && e.act) {
            e.act();
            return true;
        }
    return false;
}

bool OrlenRail::openMenu(const std::string& key) {
    Gtk::Widget* anchor = key.starts_with(RailRules::sectionPrefix)
                              ? static_cast<Gtk::Widget*>(header(key.substr(std::string(RailRules::sectionPrefix).size())))
                              : static_cast<Gtk::Widget*>(row(key));
    const auto labels = menuLabels(key);
    if (!anchor || labels.empty() || !get_root()) return false;
    closeMenu();
    auto model = Gio::Menu::create();
    auto group = Gio::SimpleActionGroup::create();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string name = "e" + std::to_string(i);
        model->append(labels[i], "railmenu." + name);
        group->add_action(name, [this, key, label = labels[i], alive = std::weak_ptr<bool>(life_)] {
            // Run after the menu has gone: the choice may rebuild the rows.
            MainQueue::post([this, key, label, alive] {
                if (auto a = alive.lock(); a && *a) choose(key, label);
            });
        });
    }
    menuPopover_ = std::make_unique<Gtk::PopoverMenu>(model);
    menuPopover_->insert_action_group("railmenu", group);
    menuPopover_->set_has_arrow(false);
    menuPopover_->set_position(Gtk::PositionType::BOTTOM);
    menuPopover_->set_parent(*this);
    double x = 0, y = 0;
    anchor->translate_coordinates(*this, anchor->get_width() / 2.0, anchor->get_height() / 2.0, x, y);
    menuPopover_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    menuPopover_->popup();
    return true;
}

void OrlenRail::closeMenu() {
    if (!menuPopover_) return;
    menuPopover_->popdown();
    menuPopover_->unparent();
    MainQueue::post([menu = std::shared_ptr<Gtk::PopoverMenu>(menuPopover_.release())] {});
}

}  // namespace orlen
