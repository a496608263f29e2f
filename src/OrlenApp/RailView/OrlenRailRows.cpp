// The wide sidebar's rows: plain, channel, history and library rows, the
// section headers and blocks, and the hub chips under a channel.
#include "RailView/OrlenRail.hpp"

#include <utility>

#include <gtkmm/centerbox.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/SignInOverrides.hpp"
#include "Home/ChannelIcons.hpp"
#include "Home/SymbolView.hpp"
#include "MediaShell/ShellState.hpp"
#include "RailView/RailPieces.hpp"
#include "Settings/SettingsOpener.hpp"
#include "Watching/RecentlyWatched.hpp"

namespace orlen {

namespace {

// A one-line text in the app's face, cut short at its end.
Gtk::Label* railLabel(const std::string& text, double size, Pango::Weight weight, const RGB& color) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->set_xalign(0);
    // The default for names; text that has to be seen whole, such as a library's count or a chip's
    // name, turns this off again.
    l->set_ellipsize(Pango::EllipsizeMode::END);
    TextStyles::apply(*l, size, weight, color);
    return l;
}

}  // namespace

// The last step for every kind of row: names the frame, connects it, puts it into the box into_
// points at and files the record under its key. Keys must be unique, since a second row with the
// same key would replace the first one's record while both frames stay drawn.
void OrlenRail::addRow(Row row) {
    // Copied out first, since the closures need it later and the record is moved away at the end.
    const std::string key = row.frame->key();
    if (!row.title.empty()) accessibleLabel(*row.frame, row.title);
    // "menu.popup" opens the row's menu, as a long press on a touch screen asks.
    row.frame->setMenu([this, key] { openMenu(key); });
    row.frame->setActivate([this, key] { activate(key); });
    into_->append(*row.frame);
    // The order of drawing is kept apart from the map, which serves for finding a row by key.
    order_.push_back(key);
    rowsByKey_[key] = std::move(row);
}

// Makes a row with a symbol and a title, keyed "row:" and the title, so no two plain rows may
// share a title. A row that is on gets heavier text and a tint; a muted one, as the "Add" rows
// are, takes the secondary colour for both icon and text.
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
    // Set only when there is text, so a row without a tooltip is left alone.
    if (!tooltip.empty()) frame->setTip(tooltip);
    Row row;
    row.frame = frame;
    row.title = title;
    row.act = std::move(action);
    addRow(std::move(row));
    return *frame;
}

// Makes a row with a given key that shows a channel's icon where there is one and a symbol
// otherwise. It adds no menu entries; a caller that wants them sets them on the filed record
// afterwards.
void OrlenRail::simpleRow(const std::string& key, const std::string& title, const std::optional<Channel>& channel,
                          const std::string& symbol, bool dim, std::function<void()> action,
                          const std::string& tooltip) {
    auto* frame = Gtk::make_managed<RailRowFrame>(key, palette_);
    RailRowLook look;
    look.icons = &parts_.icons;
    look.iconColor = palette_.textSecondary;
    // A known channel can still lack an icon, so both are checked before the symbol is given up.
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
    // Kept even when the symbol is drawn, so the record knows its channel either way.
    row.channel = channel;
    addRow(std::move(row));
}

// Draws one channel. With flat set it never counts as nested, which suits music and the badge
// style. Otherwise two questions are kept apart: whether the channel is nested, which its menu
// needs, and whether it is drawn beneath its parent, which sets its indent and size. A nested
// channel at the top level answers yes to the first and no to the second.
void OrlenRail::channelRow(const Channel& channel, bool flat, const std::optional<Channel>& badge, bool underParent) {
    const std::string key = "ch:" + channel.id;
    // The last opened channel counts as active only while channels are on show, and the pointer is
    // tested before its id is read.
    const bool active = parts_.channels.showingChannels.get() && parts_.channels.active.get() &&
                        parts_.channels.active.get()->id == channel.id;
    const bool signedIn = parts_.presence.isSignedIn(channel);
    // Still nested (its menu pulls it out), but drawn as a row of its own when its parent has none.
    const bool nestedInMenu = !flat && parts_.presence.isNested(channel);
    const bool nestedRow = nestedInMenu && underParent;
    const NestStyle style = nestStyle();
    // Only these two styles use the smaller child look: a 17 icon and 12.5 text in place of 22 and
    // 13.5.
    const bool child = nestedRow && (style == NestStyle::hairline || style == NestStyle::disclosure);
    bool hasChildren = false;
    if (style == NestStyle::disclosure) {
        auto nested = [this](const Channel& c) { return parts_.presence.isNested(c); };
        std::vector<Channel> fresh;
        // During a build the list already at hand is used, which saves working it out again for
        // each row. Otherwise fresh owns the new list, so the reference stays valid to the end of
        // the method.
        const auto& tv = buildingTv_ ? *buildingTv_ : (fresh = tvChannels());
        hasChildren = !RailRules::children(channel, tv, nested).empty();
    }

    auto* frame = Gtk::make_managed<RailRowFrame>(key, palette_);
    RailRowLook look;
    look.icons = &parts_.icons;
    look.spacing = child ? 7 : 8;
    // The guide is set for nested rows alone; other rows keep the default of RailRowLook.
    if (nestedRow) look.guideHeight = child ? 16 : 18;
    look.channel = channel;
    look.iconSize = look.iconWidth = look.iconHeight = child ? 17 : 22;
    look.iconRadius = child ? 4 : 5;
    look.iconColor = palette_.textSecondary;
    // A signed-out channel's icon is drawn paler, at 0.6 of its colour, and has no check.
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
    // True only in the disclosure style, so in the other styles chevron stays null and nothing is
    // put at the row's end.
    if (hasChildren) {
        chevron = Gtk::make_managed<Gtk::Button>();
        chevron->set_name(plainButton_);
        const bool open = expanded_.contains(channel.id);
        chevron->set_child(
            *Gtk::make_managed<SymbolView>(open ? "chevron.down" : "chevron.right", 9, palette_.textSecondary));
        chevron->set_size_request(22, 22);
        // The spoken label says what a press will do, while the state below says how things stand
        // now.
        accessibleLabel(*chevron, (open ? "Hide the channels under " : "Show the channels under ") + channel.name);
        gtk_accessible_update_state(GTK_ACCESSIBLE(chevron->gobj()), GTK_ACCESSIBLE_STATE_EXPANDED,
                                    open ? TRUE : FALSE, -1);
        // Without this, a click on the chevron would take the keyboard focus from where it was.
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
    // A function rather than a list, so the sign-in facts are read when the menu is opened. Only
    // nestedInMenu stays as it was when the row was drawn.
    row.entries = [this, channel, nestedInMenu] { return channelEntries(channel, nestedInMenu); };
    addRow(std::move(row));
}

// Stores the mark before the refresh, so the refresh can take it into account. True marks the
// channel in, false marks it out, and no value is what "detect" passes.
void OrlenRail::setOverride(const std::string& id, std::optional<bool> signedIn) {
    SignInOverrides(parts_.defaults).set(id, signedIn);
    parts_.presence.refresh();
}

// Builds a section's header and files it for menus, clicks and drags. Two kinds of name are in
// use: collapsed_ goes by the section's title, while headers_, headerEntries_ and headerTitles_ go
// by its key. Mixing them up would make a lookup miss without any error.
void OrlenRail::sectionHeader(const std::string& key, std::size_t count, std::vector<Entry> entries) {
    const std::string title = RailRules::sectionTitle(key);
    const bool isCollapsed = collapsed_.contains(title);
    auto* frame = Gtk::make_managed<RailRowFrame>("section:" + key, palette_);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* text = railLabel(RailRules::sectionCaption(key), 10.5, Pango::Weight::BOLD, palette_.textSecondary);
    // The label's attributes are fetched, added to and set again, because setting a list with the
    // spacing alone would drop those already there.
    auto attrs = text->get_attributes();
    // Pango counts in units of 1/1024, so 1.2 becomes 1228 after the cast.
    auto spacing = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(1.2 * PANGO_SCALE));
    attrs.insert(spacing);
    text->set_attributes(attrs);
    text->set_hexpand(true);
    box->append(*text);
    // The number stands in for the hidden rows: a closed section of 7 shows "7", while an open or
    // an empty one shows none.
    if (isCollapsed && count >= 1) {
        auto* badge = railLabel(std::to_string(count), 10, Pango::Weight::SEMIBOLD, palette_.textSecondary);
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

    // Tells assistive tools whether the section is open, which sighted users see from the chevron.
    gtk_accessible_update_state(GTK_ACCESSIBLE(frame->gobj()), GTK_ACCESSIBLE_STATE_EXPANDED,
                                isCollapsed ? FALSE : TRUE, -1);
    frame->setMenu([this, key] { openMenu("section:" + key); });
    frame->setActivate([this, title] { toggleSection(title); });

    std::vector<Entry> menu;
    // The toggle comes first in every header's menu, so even a section that passes no entries has
    // a menu to open.
    menu.push_back({isCollapsed ? "Expand" : "Collapse", [this, title] { toggleSection(title); }});
    for (auto& e : entries) menu.push_back(std::move(e));
    headerEntries_[key] = std::move(menu);
    headers_[key] = frame;
    headerTitles_[key] = title;
    blocks_.append(*frame);
}

// Builds one section from its key: counts the lists, stops if the rules say the block is absent,
// then adds the header and, unless the section is shut, a body with its rows. The rows reach the
// body through into_, which is pointed at it for the length of this call.
void OrlenRail::sectionBlock(const std::string& key) {
    auto nested = [this](const Channel& c) { return parts_.presence.isNested(c); };
    std::vector<Channel> fresh;
    // The same choice as in channelRow: the list of the running build, or a fresh one kept alive
    // here.
    const auto& tv = buildingTv_ ? *buildingTv_ : (fresh = tvChannels());
    const auto music = musicChannels();
    const auto history = parts_.recent.history.get();
    const auto cloud = parts_.shell.model.cloudPeers();
    const auto family = parts_.shell.model.familyPeers();
    RailRules::Counts counts{tv.size(), music.size(), history.size(), cloud.size(), family.size()};
    // An absent block leaves before its key is recorded, so blockKeys_ lists just the blocks that
    // are drawn, in their order.
    if (!RailRules::blockPresent(key, counts)) return;
    blockKeys_.push_back(key);
    const std::string title = RailRules::sectionTitle(key);
    const bool shut = collapsed_.contains(title);

    // This block is a single row without a header or body, so it cannot be collapsed and returns
    // before either is made.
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
    // The count is read without a check, so headerCount must return a value for each key that gets
    // this far.
    sectionHeader(key, *RailRules::headerCount(key, counts), std::move(entries));
    // A closed section has no rows, unless it is still closing.
    const double t = now();
    auto motion = openness_.find(title);
    // A section that was just shut still needs its rows while the movement runs. Shut and at rest,
    // the method stops at the header; shut and moving, it goes on and builds the body.
    const bool closing = shut && motion != openness_.end() && motion->second.moving(t);
    if (shut && !closing) return;
    auto* body = Gtk::make_managed<RailSectionBody>();
    // A rebuild in the middle of a movement takes up the present value, so the section does not
    // jump. With no movement on record the body is fully open, at 1.
    body->setOpenness(motion != openness_.end() ? motion->second.value(t) : 1);
    body->laidOut.connect([this](RailSectionBody& laid) { bodyLaidOut(laid); });
    blocks_.append(*body);
    bodies_[title] = body;
    // From here addRow and nestedRows fill this body instead of the outer box.
    into_ = &body->rows();
    // Points into_ back at blocks_ however the method is left, so the next block is not added
    // inside this body.
    struct Back {
        Gtk::Box*& into;
        Gtk::Box& blocks;
        ~Back() { into = &blocks; }
    } back{into_, blocks_};

    if (key == "tv") {
        const NestStyle style = nestStyle();
        // Each top-level channel is followed at once by its own children, so a family stays
        // together in the drawing order.
        for (const auto& c : RailRules::topLevel(tv, nested)) {
            channelRow(c, false, std::nullopt, false);
            nestedRows(c, RailRules::children(c, tv, nested), style);
        }
        plainRow("Add a service", "plus", false, true, [this] {
            // The row is drawn even without a picker, so the callback is tested when it is
            // pressed.
            if (parts_.showPicker) parts_.showPicker();
        });
    } else if (key == "music") {
        // Music channels are drawn flat: no indent, and no nested entries in their menus.
        for (const auto& c : music) channelRow(c, true, std::nullopt);
    } else if (key == "recent") {
        for (const auto& item : parts_.recent.items()) {
            // A history item can outlive its channel. The row then shows the clock symbol and the
            // bare channel id in its tooltip, and pressing it does nothing, as openRecent finds no
            // channel.
            const auto channel = catalogChannel(item.channelID);
            const std::string id = item.id();
            simpleRow("recent:" + id, item.title, channel, "clock.arrow.circlepath", false,
                      [this, channelID = item.channelID, url = item.url] { openRecent(channelID, url); },
                      item.title + " on " + (channel ? channel->name : item.channelID) + "; right-click to remove");
            // This has to come after simpleRow, which files the record, and must use the same key;
            // with another key the brackets would create an empty record.
            rowsByKey_["recent:" + id].entries = [this, id] {
                return std::vector<Entry>{{"Remove from Recently watched", [this, id] { parts_.recent.remove(id); }},
                                          {"Clear Recently watched", [this] { parts_.recent.clear(); }}};
            };
        }
    } else if (key == "cloud") {
        for (const auto& peer : cloud) libraryRow(peer, true);
        plainRow("Connect a service", "plus", false, true, [this] { connectService(); }, "Sign in to Dropbox, or add another cloud folder, in Settings \u25B8 Folders");
    } else {
        // Any key not named above ends here, as the family's library. The rules decide in one
        // place which of the three fixed rows is lit, from the page, peer and mode together.
        const auto lit = RailRules::libraryLit(parts_.channels.showingChannels.get(), parts_.shell.selectedPeer.get(),
                                               parts_.shell.mode.get());
        plainRow("Everyone", "square.stack.3d.up", lit.everyone, false,
                 [this] { parts_.channels.showingChannels = false; });
        for (const auto& peer : family) libraryRow(peer, false);
        auto press = [this](LibraryViewModel::Mode row) { pressLibraryMode(row); };
        plainRow("Music", "music.note", lit.music, false, [press] { press(LibraryViewModel::Mode::music); });
        plainRow("Video", "film", lit.video, false, [press] { press(LibraryViewModel::Mode::video); });
        // Drawn only when there is a callback, so the closure can call it without a test.
        if (parts_.addFolder)
            plainRow("Add a folder", "plus", false, true, [this] { parts_.addFolder(); },
                     "Share a folder with the family: local, or a Dropbox, OneDrive, iCloud Drive or Google Drive "
                     "folder (Ctrl+O)");
    }
}

// Library rows, hub chips and the actions the walk shares -----------------------

std::optional<Channel> OrlenRail::catalogChannel(const std::string& id) const {
    // Returns a copy, so the result does not depend on the catalogue staying as it is.
    for (const auto& c : parts_.presence.channels())
        if (c.id == id) return c;
    return std::nullopt;
}

// With no callback set, Dropbox counts as not scanning.
bool OrlenRail::dropboxScanning() const { return parts_.dropbox.scanning && parts_.dropbox.scanning(); }

void OrlenRail::openRecent(const std::string& channelID, const std::string& url) {
    auto channel = catalogChannel(channelID);
    if (!channel) return;
    // Only a web address the channel's page can load.
    if (!url.starts_with("https://") && !url.starts_with("http://")) return;
    // Set before open, so the address is already waiting when the channel opens.
    parts_.channels.pendingURL = url;
    parts_.channels.open(*channel);
}

// Leaves the channels, picks the peer and puts the mode back to all, so a music or video filter
// from before does not hide part of the new library.
void OrlenRail::selectLibrary(const std::string& name) {
    parts_.channels.showingChannels = false;
    parts_.shell.selectedPeer = name;
    parts_.shell.mode = LibraryViewModel::Mode::all;
}

// The present mode goes in with the pressed row, so the rules can answer differently when that row
// is already on. The selected peer is not touched and stays picked.
void OrlenRail::pressLibraryMode(LibraryViewModel::Mode row) {
    parts_.channels.showingChannels = false;
    parts_.shell.mode = RailRules::pressMode(parts_.shell.mode.get(), row);
}

void OrlenRail::connectService() {
    parts_.settings.openSettings("folders");
}

// Makes the row for a family member's library or a cloud folder, with "cloud:" or "peer:" before
// the name, so the same name in both sections gives two keys. It is selected only while channels
// are not on show.
void OrlenRail::libraryRow(const LibraryViewModel::PeerStatus& peer, bool cloud) {
    const std::string key = (cloud ? "cloud:" : "peer:") + peer.name;
    const bool selected = !parts_.channels.showingChannels.get() && parts_.shell.selectedPeer.get() == peer.name;
    // Only a cloud library can be in this middle state of still being listed.
    const bool listing = cloud && RailRules::listing(peer.name, peer.reachable, dropboxScanning());
    const std::string count =
        RailRules::libraryCount(peer.reachable, listing, peer.reachable ? parts_.shell.counts(peer.name) : 0);

    auto* frame = Gtk::make_managed<RailRowFrame>(key, palette_);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* mark = Gtk::make_managed<Gtk::CenterBox>();
    mark->set_size_request(18, -1);
    mark->set_hexpand(false);
    if (cloud) {
        // Checked in this order: a reachable cloud has the online colour even while listing, an
        // unreachable one is grey during listing, and offline is what remains.
        const RGB color = peer.reachable ? palette_.online : listing ? palette_.textSecondary : palette_.offline;
        mark->set_center_widget(*Gtk::make_managed<SymbolView>("cloud.fill", 11, color));
    } else {
        mark->set_center_widget(*Gtk::make_managed<RailDot>(7, peer.reachable ? palette_.online : palette_.offline));
    }
    box->append(*mark);
    auto* name = railLabel(peer.name, 13.5, selected ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL, palette_.textPrimary);
    name->set_hexpand(true);
    box->append(*name);
    auto* counted = railLabel(count, 10, Pango::Weight::NORMAL, palette_.textSecondary);
    // The name takes the spare width and is the one cut short; the count keeps its full text.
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
        // Only the row named "Dropbox" asks for an account, and only if there is a callback; the
        // other clouds pass none.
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

// Draws a parent's children in the chosen style. Disclosure stops unless the parent is expanded
// and then draws the same rows as hairline. Badge draws them flat, with the parent passed as the
// badge. The two chip styles put them all on one line.
void OrlenRail::nestedRows(const Channel& parent, const std::vector<Channel>& children, NestStyle style) {
    // Without this, a parent with no children would get an empty chip line with its margin.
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
            // Notes which chips stand under this parent, in the order they are drawn.
            auto& ids = chipsByParent_[parent.id];
            for (const auto& child : children) {
                line->append(hubChip(child, style == NestStyle::iconsOnly));
                ids.push_back(child.id);
            }
            // Chips do not pass through addRow, so they have no row record, no menu of their own
            // and cannot be dragged.
            into_->append(*line);
            return;
        }
    }
}

// Makes a button that opens the channel, with its icon and, unless iconOnly, its name. The tooltip
// and spoken label carry the name in both forms, since an icon alone would not tell it. The caller
// has to put the returned button into a box.
Gtk::Button& OrlenRail::hubChip(const Channel& channel, bool iconOnly) {
    const bool active = parts_.channels.showingChannels.get() && parts_.channels.active.get() &&
                        parts_.channels.active.get()->id == channel.id;
    auto* chip = Gtk::make_managed<Gtk::Button>();
    // Swaps the end of the plain button's name for the chip's, so "a-plain" becomes "a-chip", or
    // "a-chip-on" when active. It relies on plainButton_ ending in "plain", as five characters are
    // cut without a check.
    chip->set_name(plainButton_.substr(0, plainButton_.size() - std::string("plain").size()) + (active ? "chip-on" : "chip"));
    chip->set_focus_on_click(false);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    const double size = iconOnly ? 20 : 15;
    auto* icon = Gtk::make_managed<ChannelIconView>(parts_.icons, channel, size, 4, palette_.textSecondary);
    box->append(*icon);
    if (!iconOnly) {
        auto* name = railLabel(channel.name, 11.5, active ? Pango::Weight::SEMIBOLD : Pango::Weight::MEDIUM,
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
    // Filed by channel id, so a second chip for the same channel would take the first one's place
    // here.
    chips_[channel.id] = chip;
    return *chip;
}

}  // namespace orlen
