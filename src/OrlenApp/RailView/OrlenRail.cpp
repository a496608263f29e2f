/*
 * Builds the wide sidebar and keeps it current: the search line, the blocks of rows and the
 * account row. Model changes queue a rebuild, which throws the blocks away and makes them again
 * from the present state; highlights and sign-in marks are redrawn in the rows that stand. Motion
 * is kept outside the rows, by section title or row key, so it carries on across a rebuild, and
 * frame() advances it. Layout reports row positions through bodyLaidOut(), and the next rebuild
 * uses them as the starting points for rows that move.
 */
#include "RailView/OrlenRail.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/SymbolView.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/MainQueue.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailSettings.hpp"
#include "Rail/RailState.hpp"
#include "Rail/RemoteRailBridge.hpp"
#include "RailView/RailPieces.hpp"
#include "RailView/RailViewSettings.hpp"
#include "Settings/SettingsOpener.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "Watching/RecentlyWatched.hpp"

namespace orlen {

namespace {

// A stored list of texts as a set; anything else reads as empty.
std::set<std::string> storedSet(const Defaults& defaults, const Setting<SettingList>& setting) {
    // Entries that are not strings are skipped one by one: ["A", 3, "B"] gives A and B.
    std::set<std::string> out;
    auto v = setting.stored(defaults);
    if (v)
        for (const auto& e : *v)
            if (e.is_string()) out.insert(e.get<std::string>());
    return out;
}

}  // namespace

OrlenRail::OrlenRail(Parts parts, Chrome chrome, const Palette& palette)
    : Glib::ObjectBase("OrlenRail"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      parts_(std::move(parts)),
      chrome_(chrome),
      palette_(palette) {
    // These three are read before anything is built, since both watched() and rebuild() at the end
    // of the constructor work from them.
    collapsed_ = storedSet(parts_.defaults, RailViewSettings::collapsed);
    expanded_ = storedSet(parts_.defaults, RailViewSettings::expandedParents);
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
    // Kept so that the destructor takes the sheet off the same display it was added to.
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
    accessibleLabel(search_, "Search all libraries");
    search_.set_hexpand(true);
    search_.set_has_frame(false);
    // Set before the change signal is connected, so the starting text does not count as an edit.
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
    // Presence has a handler of its own because a change of sign-in alone needs no rebuild.
    connections_.push_back(parts_.presence.changed.connect([this] { presenceChanged(); }));
    connections_.push_back(parts_.channels.changed.connect(later));
    connections_.push_back(parts_.shell.changed.connect([this] {
        if (std::string(search_.get_text()) != parts_.shell.search.get()) {
            // set_text fires the field's change signal; the flag makes searchEdited() ignore it,
            // so text that came from the shell is not treated as typed by the user.
            echoing_ = true;
            search_.set_text(parts_.shell.search.get());
            echoing_ = false;
        }
        // The shell also reports changes that no row shows; only a different shape is worth a
        // rebuild.
        if (shellShape() != shellShape_) scheduleRebuild();
    }));
    connections_.push_back(parts_.recent.changed.connect(later));
    connections_.push_back(parts_.icons.changed.connect(later));
    connections_.push_back(parts_.shortcuts.changed.connect([this] { refreshCloseTooltip(); }));
    connections_.push_back(parts_.focus.changed.connect([this] { restyle(); }));
    nestStyleWatch_ = RailSettings::nestStyle.observe(parts_.defaults, [this, alive = std::weak_ptr<bool>(life_)](
                                                                           const std::string&, const auto&) {
        // Preference observers run on the writing thread, so the work is posted to the main one.
        // The flag is tested there, before any member is touched, because the sidebar may have
        // gone in the meantime.
        MainQueue::post([this, alive] {
            if (auto a = alive.lock(); a && *a) scheduleRebuild();
        });
    });

    if (parts_.dropbox.changed) connections_.push_back(parts_.dropbox.changed->connect(later));
    // The floating sidebar's height follows the menu's choice at once.
    heightWatch_ = RailSettings::sidebarHeight.observe(parts_.defaults, [this, alive = std::weak_ptr<bool>(life_)](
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
        // Taking the widget down can unmap it after the destructor's body has run. The flag is
        // false by then, and the members are left alone; the destructor gives the walk back
        // itself.
        if (auto a = alive.lock(); a && *a) {
            disarmRemoteBridge();
            finishMotion();
        }
    });
    // Taken before the first build, so that build sees no change and offers no rows to the walk.
    watched_ = watched();
    listen();
    rebuild();
}

OrlenRail::~OrlenRail() {
    disarmRemoteBridge();
    *life_ = false;
    // The models can outlive the sidebar, and their handlers capture this.
    for (auto& c : connections_) c.disconnect();
    closeMenu();
    railMenu_.reset();
    // Without this the display would keep one sheet for each sidebar ever built.
    if (display_) Gtk::StyleContext::remove_provider_for_display(display_, css_);
}

// To fit, the scroller passes on the natural height of its rows and the sidebar stays at the top,
// ending where they end. Otherwise it expands and fills the height, and the rows scroll inside.
// Both cases set every property, so the choice can change while the sidebar is on screen.
void OrlenRail::applyHeight() {
    const bool fit = responsive();
    scroller_.set_propagate_natural_height(fit);
    scroller_.set_vexpand(!fit);
    set_vexpand(!fit);
    set_valign(fit ? Gtk::Align::START : Gtk::Align::FILL);
}

bool OrlenRail::secondaryClick(double x, double y) {
    // The click arrives in the sidebar's coordinates and the rows are looked up in those of the
    // blocks. The menu opens at the original point, since it is given the sidebar itself.
    double bx = 0, by = 0;
    translate_coordinates(blocks_, x, y, bx, by);
    // A row or header with a menu of its own opens that one.
    if (auto key = rowAt(bx, by); key && !menuLabels(*key).empty()) return false;
    // Headers are not found by rowAt(), so the widgets from the one hit up to the blocks are
    // compared with the known header frames. The false answer means the click was left to that
    // header's own menu.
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
    // A docked sidebar takes the full height whatever the preference says.
    return chrome_.floating && RailSettings::sidebarHeight.read(parts_.defaults) == "responsive";
}

NestStyle OrlenRail::nestStyle() const {
    return NestStyles::current(parts_.forcedNestStyle, RailSettings::nestStyle.stored(parts_.defaults));
}

std::vector<Channel> OrlenRail::tvChannels() const {
    std::vector<Channel> out;
    // Anything not marked "music" counts as TV, an empty or unknown category included, so each
    // visible channel lands in exactly one of the two lists.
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
    // The shell's own change signal follows the assignment below; by then field and shell agree,
    // so its handler does not set the text again.
    if (text == parts_.shell.search.get()) return;
    parts_.shell.search = text;
    // The search applies to the library: a non-empty one leaves the channels.
    if (!text.empty()) parts_.channels.showingChannels = false;
}

void OrlenRail::scheduleRebuild() {
    // Several changes in one turn share a rebuild: three signals post one task. The flag is
    // cleared before rebuild() runs, so a change made during the build queues another instead of
    // being lost.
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
    // Notes where each channel row now stands, measured in the blocks. A row that the last rebuild
    // gave a starting point is shifted back to it and springs to its new place: moved from 120 to
    // 80, it starts with a shift of 40, so it is still drawn at 120, and the shift then runs to 0.
    const double t = now();
    for (auto* child = body.rows().get_first_child(); child; child = child->get_next_sibling()) {
        auto* frame = dynamic_cast<RailRowFrame*>(child);
        double x = 0, y = 0;
        if (!frame || !frame->key().starts_with("ch:") || !frame->translate_coordinates(blocks_, 0, 0, x, y)) continue;
        placed_[frame->key()] = y;
        auto from = slideFrom_.find(frame->key());
        if (from == slideFrom_.end()) continue;
        // Less than half a pixel would not be seen as movement, so no spring is started.
        if (std::abs(from->second - y) >= 0.5) {
            AnimatedValue slide(from->second - y);
            slide.animate(0, reorderSpring(), t);
            slides_.insert_or_assign(from->first, slide);
            frame->setShift(from->second - y);
            driver_.start();
        }
        // Used once: a later layout of the same rows must not start the spring again.
        slideFrom_.erase(from);
    }
}

void OrlenRail::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Box::size_allocate_vfunc(width, height, baseline);
    // A popover attached to a custom widget has to be presented again from its parent's
    // allocation, or it keeps its old position when the sidebar changes size.
    if (menuPopover_) menuPopover_->present();
    if (railMenu_ && railMenu_->popover()) railMenu_->popover()->present();
}

void OrlenRail::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    chrome_.paint(*this, palette_, snapshot, [&] { Gtk::Box::snapshot_vfunc(snapshot); });
}

// Building the blocks -------------------------------------------------------

std::string OrlenRail::presenceShape() const {
    // Holds what the channel rows are built from. Sign-in is left out on purpose, so that
    // presenceChanged() can tell a change of marks from a change of rows.
    std::string out;
    for (const auto& c : parts_.presence.visible()) out += c.id + "," + c.name + "," + c.note + ";";
    out += "|";
    for (const auto& id : parts_.presence.nested.get()) out += id + ";";
    return out;
}

std::string OrlenRail::shellShape() const {
    auto& shell = parts_.shell;
    // The control characters keep cases apart that would otherwise read alike: no selected peer
    // differs from one with an empty name, and an unreachable peer from a reachable one with a
    // count of 0. The bar closes each group, so a peer that moves from cloud to family changes the
    // text.
    std::string out = shell.search.get() + "\n" + shell.selectedPeer.get().value_or("\x01") + "\n" +
                      std::to_string(static_cast<int>(shell.mode.get())) + "\n";
    for (const auto& peers : {shell.model.cloudPeers(), shell.model.familyPeers()}) {
        for (const auto& peer : peers)
            out += peer.name + (peer.reachable ? "\x02" : "\x03") +
                   std::to_string(peer.reachable ? shell.counts(peer.name) : 0) + "\n";
        out += "|";
    }
    return out;
}

void OrlenRail::presenceChanged() {
    if (presenceShape() != shape_) {
        scheduleRebuild();
        return;
    }
    // Only the sign-in marks moved: redraw them where they are.
    for (auto& [key, row] : rowsByKey_) {
        // Other rows can show the same channel; only those with the "ch:" prefix are given the
        // mark here.
        if (!row.channel || !key.starts_with("ch:")) continue;
        row.frame->setSignedIn(parts_.presence.isSignedIn(*row.channel));
    }
}

std::string OrlenRail::channelOrder() const {
    std::string out;
    // Only ids, so a renamed channel rebuilds its row without starting a spring.
    for (const auto& c : parts_.presence.visible()) out += c.id + "\n";
    return out;
}

void OrlenRail::rebuild() {
    ++rebuilds_;
    // Recorded before the rows are made, so later signals are compared with the state this build
    // started from.
    shape_ = presenceShape();
    shellShape_ = shellShape();
    closeMenu();
    // A new order of the channels: note where each channel row stands now
    // (with the part of a spring it is still in), to spring from there.
    if (auto order = channelOrder(); order != builtOrder_) {
        // The first build has no earlier places, and an unmapped sidebar has nobody to show the
        // motion to.
        if (!builtOrder_.empty() && get_mapped()) {
            slideFrom_.clear();
            // A row laid out at 80 with 15 of its shift left is seen at 95, so the new spring
            // starts from 95 and does not jump.
            for (const auto& [key, row] : rowsByKey_)
                if (auto at = placed_.find(key); at != placed_.end()) slideFrom_[key] = at->second + row.frame->shift();
        }
        builtOrder_ = std::move(order);
    }
    bodies_.clear();
    while (auto* child = blocks_.get_first_child()) blocks_.remove(*child);
    // These maps point into the widgets just removed, so they are emptied in the same step and
    // filled again as the blocks are made.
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
    // Dropped at once, so that nothing after the build reads an outdated list.
    buildingTv_.reset();
    // The new frames know nothing of the pointer or the focus, so the highlight is worked out
    // again.
    restyle();
    restyleMarks();
    // Rows no longer drawn have nowhere to spring to; rows still springing keep their place in the spring.
    std::erase_if(slideFrom_, [this](const auto& from) { return !rowsByKey_.contains(from.first); });
    std::erase_if(placed_, [this](const auto& at) { return !rowsByKey_.contains(at.first); });
    const double t = now();
    // A new frame takes over the shift its spring has reached at this moment; without it the row
    // would jump to its final place until the next frame.
    for (const auto& [key, slide] : slides_)
        if (auto row = rowsByKey_.find(key); row != rowsByKey_.end()) row->second.frame->setShift(slide.value(t));

    // The walk follows a change of the channels shown, the history, the
    // collapsed sections or their order, while this sidebar holds it.
    if (auto now = watched(); now != watched_) {
        watched_ = std::move(now);
        // A docked and a floating sidebar can both exist; only the one that holds the remote's
        // hooks may replace the rows being walked.
        if (parts_.bridge && parts_.bridge->armedBy(this)) parts_.focus.offer(focusRows());
    }
}

std::string OrlenRail::watched() const {
    // The parts are divided by "\x01", so an id that leaves one list and enters the next still
    // changes the text.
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
    // The pick gives the deepest widget, such as a label inside a row, so the search climbs to the
    // frame around it. Frames that are not listed as rows are passed over.
    Gtk::Widget* hit = blocks_.pick(x, y, Gtk::PickFlags::DEFAULT);
    for (; hit && hit != &blocks_; hit = hit->get_parent())
        if (auto* frame = dynamic_cast<RailRowFrame*>(hit); frame && rowsByKey_.contains(frame->key())) return frame->key();
    return std::nullopt;
}

std::string OrlenRail::rowCount(const std::string& key) const {
    auto it = rowsByKey_.find(key);
    return it == rowsByKey_.end() ? std::string() : it->second.count;
}

double OrlenRail::rowOpacity(const std::string& key) const {
    auto it = rowsByKey_.find(key);
    // A row that is not drawn counts as fully transparent. Otherwise the frame's look decides,
    // then the content widget, then the frame's child, and a row with none of these reads as 1.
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
    // Drops a motion still running, so the section changes in one step instead of being animated.
    openness_.erase(title);
    RailViewSettings::collapsed.write(parts_.defaults, RailRules::toggle(collapsed_, title));
    scheduleRebuild();
}

void OrlenRail::headerClicked(const std::string& sectionKey) {
    const std::string title = RailRules::sectionTitle(sectionKey);
    // Read before the write below, which flips the stored state.
    const bool opening = collapsed_.contains(title);
    const double t = now();
    // From where it is shown now: a click during the motion turns it back.
    auto motion = openness_.try_emplace(title, opening ? 0.0 : 1.0).first;
    motion->second.animate(opening ? 1.0 : 0.0, collapseCurve(), t);
    RailViewSettings::collapsed.write(parts_.defaults, RailRules::toggle(collapsed_, title));
    driver_.start();
    scheduleRebuild();
}

RailSectionBody* OrlenRail::sectionBody(const std::string& sectionKey) const {
    // The bodies are kept by title, as the collapsed set is, so the key is translated first.
    auto it = bodies_.find(RailRules::sectionTitle(sectionKey));
    return it == bodies_.end() ? nullptr : it->second;
}

// Advances all motion to one moment and answers whether any is left to run. Finished entries are
// erased while looping, so each branch moves the iterator itself. A motion whose section or row is
// not built still runs out and is removed.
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
        // The last step sets exactly 0, so a finished row is not left a fraction away from its
        // place.
        if (auto row = rowsByKey_.find(it->first); row != rowsByKey_.end())
            row->second.frame->setShift(springing ? it->second.value(t) : 0);
        if (springing) {
            more = true;
            ++it;
        } else {
            it = slides_.erase(it);
        }
    }
    // Asked for once after both loops, however many sections closed in this frame.
    if (closed) scheduleRebuild();
    return more;
}

void OrlenRail::finishMotion() {
    driver_.stop();
    bool closing = false;
    // Noted before the motions are cleared, because a section that was closing still needs the
    // rebuild that removes its rows.
    for (const auto& [title, motion] : openness_) closing = closing || motion.target() == 0;
    openness_.clear();
    // Every body is set fully open, closing ones too; the queued build then drops the rows of the
    // closed sections.
    for (auto& [title, body] : bodies_) body->setOpenness(1);
    slides_.clear();
    slideFrom_.clear();
    for (auto& [key, row] : rowsByKey_) row.frame->setShift(0);
    if (closing) scheduleRebuild();
}

void OrlenRail::toggleExpanded(const std::string& id) {
    RailViewSettings::expandedParents.write(parts_.defaults, RailRules::toggleExpanded(expanded_, id));
    scheduleRebuild();
}

void OrlenRail::hoverRow(const std::string& key, bool inside) {
    // The leave of one row can arrive after the enter of the next, so afterLeave() is given both
    // the hovered key and the row that was left.
    hovered_ = inside ? std::optional<std::string>(key) : RailRules::afterLeave(hovered_, key);
    restyle();
}

void OrlenRail::restyle() {
    const auto& focused = parts_.focus.key.get();
    // Goes over every row, so the one that lost the pointer or focus is cleared in the same pass
    // that marks the new one.
    for (auto& [key, row] : rowsByKey_) row.frame->setHighlight(RailRules::highlight(key, hovered_, focused));
}

// Queries -------------------------------------------------------------------

RailRowFrame* OrlenRail::row(const std::string& key) const {
    // The pointer is good only until the next rebuild, which replaces the frames; look the row up
    // again after one.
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
    // Takes the bare channel id and adds the row prefix: "news" looks up "ch:news".
    auto it = rowsByKey_.find("ch:" + id);
    return it == rowsByKey_.end() ? nullptr : it->second.chevron;
}

}  // namespace orlen
