/*
 * Lets the user change the chords and skip lengths held in the shortcut store, and lists the fixed
 * chords and the channels' fullscreen notes beside them. The constructor builds the sections once,
 * with an empty box for each changeable action; redraw() then empties and refills those boxes from
 * the store. Edits go to the store, whose changed signal leads back to redraw(). A chord is
 * changed by record(), which marks one slot as waiting so that fill() places a recorder there, and
 * recorded() takes its answer. Callbacks that may come late hold a weak reference to alive_, which
 * the destructor drops.
 */
#include "SettingsWindow/KeyboardSettingsCompact.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Platform/MainQueue.hpp"
#include "Settings/DSection.hpp"
#include "Settings/SettingsKitStyle.hpp"
#include "Settings/SettingsMuted.hpp"
#include "SettingsWindow/SettingsControlRow.hpp"
#include "Shortcuts/ShortcutRecorder.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "UserCommands/CommandTable.hpp"

namespace orlen {

namespace {

// Bounds of a skip in seconds, so the longest one reads "60 min". The spin buttons take both;
// seekChanged() applies the floor once more before storing.
constexpr int skipFloor = 1;
constexpr int skipCeiling = 3600;

// A chord's chip: the chord's text on a rounded tint, with an optional
// context menu on a secondary click (its popover is the chip's to let go).
class ChordChip : public Gtk::Button {
public:
    ChordChip(const std::string& text, Appearance& appearance) : label_(text) {
        add_css_class("flat");
        settingsPrimary(label_, appearance);
        SettingsKitStyle::followCss(label_, appearance, "chip-font", [](bool) {
            return std::string("* { font-size: 12px; font-weight: 500; font-feature-settings: \"tnum\"; }");
        });
        SettingsKitStyle::followCss(*this, appearance, "chip", [](bool dark) {
            Gdk::RGBA tint = SettingsMuted::color(dark);
            // The longest text, "rgba(255,255,255,0.15)", is 22 characters, well within the
            // buffer.
            char rgba[64];
            std::snprintf(rgba, sizeof rgba, "rgba(%d,%d,%d,0.15)", static_cast<int>(std::lround(tint.get_red() * 255)),
                          static_cast<int>(std::lround(tint.get_green() * 255)),
                          static_cast<int>(std::lround(tint.get_blue() * 255)));
            return std::string("* { padding: 3px 8px; min-height: 0; min-width: 0; border-radius: 6px; background: ") +
                   rgba + "; box-shadow: none; border: none; }";
        });
        set_child(label_);
        // A button with a child of its own is not read by that child's text.
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
        set_valign(Gtk::Align::CENTER);
    }
    ~ChordChip() override { letMenuGo(); }
    // Gives the chip a menu with one entry. The entry's name "chord.remove" is resolved through
    // the group "chord" inserted on the chip, which the popover reaches because the chip is its
    // parent.
    void menu(const std::string& title, std::function<void()> action) {
        auto group = Gio::SimpleActionGroup::create();
        group->add_action("remove", std::move(action));
        insert_action_group("chord", group);
        auto model = Gio::Menu::create();
        model->append(title, "chord.remove");
        menu_ = std::make_unique<Gtk::PopoverMenu>(model);
        menu_->set_parent(*this);
        // The toolkit lets the chip go before its wrapper: the popover goes first.
        signal_destroy().connect([this] { letMenuGo(); });
        menu_->set_has_arrow(false);
        auto click = Gtk::GestureClick::create();
        // Listens to the secondary button alone, so a primary click still reaches the button's own
        // clicked signal.
        click->set_button(3);
        click->signal_pressed().connect([this](int, double, double) { menu_->popup(); });
        add_controller(click);
    }

private:
    // May run twice, from the destroy signal and from the destructor; the parent check makes the
    // second call do nothing.
    void letMenuGo() {
        if (menu_ && menu_->get_parent()) menu_->unparent();
    }

    Gtk::Label label_;
    std::unique_ptr<Gtk::PopoverMenu> menu_;
};

// Gathers label texts depth first, in the order the widgets stand. A label ends the descent, and
// an empty or hidden one adds nothing. Only the label's own visible flag is tested, so a label
// inside a hidden box still counts. Child popovers are left out, which keeps the text of a chip's
// menu out of the row's text.
void collectText(Gtk::Widget& widget, std::vector<std::string>& out) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
        if (widget.get_visible() && !label->get_text().empty()) out.emplace_back(label->get_text());
        return;
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (!dynamic_cast<Gtk::Popover*>(child)) collectText(*child, out);
}

}  // namespace

// Whole minutes are written as minutes: 120 gives "2 min", while 90 gives "90 s". Both forms can
// be read back by parseSeconds().
std::string KeyboardSettingsCompact::Copy::seconds(int n) {
    if (n % 60 == 0) return std::to_string(n / 60) + " min";
    return std::to_string(n) + " s";
}

// Reads a whole number with an optional unit "s" or "min", in lower case; no unit means seconds.
// Spaces around and inside the unit are dropped, so " 5 min " gives 300 and "90" gives 90. Text
// without leading digits, such as "-5", gives nothing, and so does anything else after the number:
// "1 min 30" leaves the unit "min30".
std::optional<int> KeyboardSettingsCompact::Copy::parseSeconds(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t digits = i;
    long n = 0;
    // Stops once n has passed 1,000,000, so n stays below 10,000,010 and the later multiplication
    // by 60 fits even a 32-bit long. Digits left over fall into the unit and make the text
    // invalid: "12345678" stops at 1234567 and leaves "8".
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n <= 1'000'000)
        n = n * 10 + (text[i++] - '0');
    if (i == digits) return std::nullopt;
    std::string unit;
    for (; i < text.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i]))) unit += text[i];
    if (unit.empty() || unit == "s") return static_cast<int>(std::min(n, 1'000'000L));
    // Capped after the conversion: "20000 min" would be 1,200,000 and comes back as 1,000,000. The
    // spin button's own range narrows it further.
    if (unit == "min") return static_cast<int>(std::min(n * 60, 1'000'000L));
    return std::nullopt;
}

// Lists the group's actions that get a row, in the order of ShortcutActions::all(). An action
// skipped here has no entry in rows_, so the lookups by action do not find it.
std::vector<ShortcutAction> KeyboardSettingsCompact::rowActions(ShortcutGroup group) {
    std::vector<ShortcutAction> out;
    for (ShortcutAction action : ShortcutActions::all()) {
        // Pinning has no chord of its own to set here; sending to a TV or
        // speaker has no counterpart on this system.
        if (action == ShortcutAction::pinSidebar || action == ShortcutAction::sendTo) continue;
        if (ShortcutActions::group(action) == group) out.push_back(action);
    }
    return out;
}

KeyboardSettingsCompact::KeyboardSettingsCompact(const SettingsContext& context, ShortcutStore& store, KeyRouter& keys)
    : DensityForm(context, {}), context_(context), store_(store), keys_(keys) {
    // The sections come before the first redraw(), which needs rows_ and skips_ filled.
    for (ShortcutGroup group : ShortcutGroups::all()) add(*groupSection(group));
    add(*fixedSection(CommandTable::windowsGroup));
    add(*fixedSection(CommandTable::comingSoonGroup));
    add(*defaultsSection());
    changed_ = store_.changed.connect([this] { redraw(); });
    redraw();
}

KeyboardSettingsCompact::~KeyboardSettingsCompact() {
    changed_.disconnect();
    // Makes the weak references held by the recorder's callback and the posted redraw expire, so
    // neither touches the pane afterwards.
    alive_.reset();
}

Gtk::Widget* KeyboardSettingsCompact::groupSection(ShortcutGroup group) {
    const std::string title = ShortcutGroups::rawValue(group);
    titles_.push_back(title);
    std::vector<Gtk::Widget*> widgets;
    for (ShortcutAction action : rowActions(group)) {
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        content->set_valign(Gtk::Align::CENTER);
        // Each title is asked its width without the row's height (the titles wrap).
        widgets.push_back(SettingsControlRow::widthFirstRow(
            ShortcutActions::title(action), *content,
            ShortcutActions::detail(action).value_or(ShortcutActions::title(action))));
        // The box is still empty here; only its pointer is kept, and redraw() fills it on each
        // change while the title stays in place.
        rows_.push_back({action, content});
    }
    // The skip lengths belong to no single action, so their row is added by hand, in this group
    // alone.
    if (group == ShortcutGroup::playback)
        widgets.push_back(SettingsControlRow::widthFirstRow(Copy::skipSeconds, *seekRow(), Copy::skipTooltip));
    return Gtk::make_managed<DSection>(context_, title, widgets);
}

// Builds one spin button per skip length and keeps them in skips_ under the same index as the
// store's list. The first has no sign before it; the others show the one from skipSigns.
Gtk::Widget* KeyboardSettingsCompact::seekRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    for (std::size_t i = 0; i < skips_.size(); ++i) {
        auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
        group->set_valign(Gtk::Align::CENTER);
        if (i > 0) {
            auto* sign = Gtk::make_managed<Gtk::Label>(Copy::skipSigns[i]);
            settingsMuted(*sign, context_.appearance);
            SettingsKitStyle::followCss(*sign, context_.appearance, "skip-sign",
                                        [](bool) { return std::string("* { font-size: 12px; }"); });
            group->append(*sign);
        }
        // Starts at the built-in length until redraw() puts in the stored one. The arrows move the
        // first field by 5 seconds and the others by 30, a page step is 60, and the page size of 0
        // lets the value reach the ceiling itself.
        auto* spin = Gtk::make_managed<Gtk::SpinButton>(
            Gtk::Adjustment::create(ShortcutStore::builtInSeek()[i], skipFloor, skipCeiling, i == 0 ? 5 : 30, 60, 0));
        // Read by what it sets: the plain skip, then the Ctrl, Alt and Super ones.
        const std::string spoken = std::string(Copy::skipSeconds) + (i > 0 ? std::string(", ") + Copy::skipSigns[i] : "");
        gtk_accessible_update_property(GTK_ACCESSIBLE(spin->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(), -1);
        spin->set_width_chars(6);
        spin->set_alignment(1);
        // The length reads as whole minutes where it is one, else as seconds.
        spin->signal_output().connect(
            [spin] {
                // Writes the text itself and returns true, so the default number formatting does
                // not replace it. The false below puts the handler before the default one.
                spin->set_text(Copy::seconds(spin->get_value_as_int()));
                return true;
            },
            false);
        spin->signal_input().connect(
            [spin](double& value) {
                // The shown text carries a unit, which plain number parsing would not understand,
                // so the reading is done here as well. The result 1 tells the spin button that
                // value has been set.
                auto typed = Copy::parseSeconds(spin->get_text());
                if (!typed) return GTK_INPUT_ERROR;
                value = *typed;
                return 1;
            },
            false);
        spin->signal_value_changed().connect([this, i] {
            // While redraw() copies the store into the fields, their change signals must not be
            // written back to the store.
            if (!syncing_) seekChanged(i);
        });
        group->append(*spin);
        skips_[i] = spin;
        row->append(*group);
    }
    return row;
}

// Lists the commands of one group whose chords cannot be changed here. Several chords of a command
// are joined with orWord into one label, and the label is kept under the command's name for
// fixedText().
Gtk::Widget* KeyboardSettingsCompact::fixedSection(const std::string& group) {
    titles_.push_back(group);
    std::vector<Gtk::Widget*> widgets;
    for (const UserCommand* command : CommandTable::fixed()) {
        if (command->group != group) continue;
        std::string shown;
        for (const KeyCombo& chord : command->chords)
            shown += (shown.empty() ? "" : std::string(" ") + Copy::orWord + " ") + chord.display();
        auto* chords = Gtk::make_managed<Gtk::Label>(shown);
        chords->set_valign(Gtk::Align::CENTER);
        chords->set_xalign(0);
        settingsMuted(*chords, context_.appearance);
        widgets.push_back(SettingsControlRow::widthFirstRow(command->title, *chords, command->title));
        fixedRows_.emplace_back(command->name, chords);
    }
    return Gtk::make_managed<DSection>(context_, group, widgets);
}

// Gives the chords shown for the command, or an empty string when it has no row in a fixed
// section.
std::string KeyboardSettingsCompact::fixedText(const std::string& command) const {
    for (const auto& [name, label] : fixedRows_)
        if (name == command) return label->get_text();
    return "";
}

Gtk::Widget* KeyboardSettingsCompact::defaultsSection() {
    titles_.push_back(Copy::defaults);
    auto* lines = Gtk::make_managed<Gtk::Grid>();
    lines->set_row_spacing(4);
    lines->set_column_spacing(8);
    auto channels = ChannelCatalog::builtin();
    // The custom channels follow the built-in ones and are read once, as the section is built;
    // redraw() does not renew this list.
    for (Channel& custom : CustomChannels::all(context_.preferences)) channels.push_back(std::move(custom));
    int line = 0;
    for (const Channel& channel : channels) {
        auto* name = Gtk::make_managed<Gtk::Label>(channel.name);
        name->set_xalign(0);
        name->set_valign(Gtk::Align::START);
        name->set_size_request(110, -1);
        // A long name is cut with an ellipsis, which leaves the width to the wrapping note beside
        // it.
        name->set_ellipsize(Pango::EllipsizeMode::END);
        name->set_max_width_chars(14);
        SettingsKitStyle::followCss(*name, context_.appearance, "service-name",
                                    [](bool) { return std::string("* { font-size: 12px; font-weight: 600; }"); });
        auto* note = Gtk::make_managed<Gtk::Label>(channel.fullscreenNeedsHelp ? Copy::needsHelp : Copy::ownPlayer);
        note->set_xalign(0);
        note->set_wrap(true);
        note->set_hexpand(true);
        settingsMuted(*note, context_.appearance);
        SettingsKitStyle::followCss(*note, context_.appearance, "service-note",
                                    [](bool) { return std::string("* { font-size: 12px; }"); });
        lines->attach(*name, 0, line);
        lines->attach(*note, 1, line);
        ++line;
    }
    services_.set_label(Copy::services);
    // An expander is not read by the text it shows.
    gtk_accessible_update_property(GTK_ACCESSIBLE(services_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, Copy::services, -1);
    services_.set_child(*lines);
    services_.set_expanded(false);
    resetAll_.set_label(Copy::resetAll);
    resetAll_.set_halign(Gtk::Align::START);
    // Nothing is redrawn here; the pane follows through the store's changed signal.
    resetAll_.signal_clicked().connect([this] { store_.resetAll(); });
    return Gtk::make_managed<DSection>(context_, Copy::defaults, std::vector<Gtk::Widget*>{&services_, &resetAll_});
}

// Makes the chip for one slot of an action; a click starts recording for that same slot. The
// widget name is what chip() searches for, so the two must stay in step. Only the alternate gets
// the removal menu, since the primary chip is always drawn.
Gtk::Button* KeyboardSettingsCompact::chordChip(ShortcutAction action, bool alternate, const std::string& text) {
    auto* chip = Gtk::make_managed<ChordChip>(text, context_.appearance);
    chip->set_tooltip_text(Copy::chipTooltip);
    chip->set_name(alternate ? "alternate" : "primary");
    chip->signal_clicked().connect([this, action, alternate] { record(action, alternate); });
    if (alternate) chip->menu(Copy::removeThis, [this, action] { removeAlternate(action); });
    return chip;
}

// Appends to the row's box, which must be empty, otherwise the widgets would appear twice. The
// order is the primary chip, then the alternate or the link that adds one, then the reset button,
// and last the recorder.
void KeyboardSettingsCompact::fill(Row& row) {
    const ShortcutAction a = row.action;
    Gtk::Box& box = *row.content;
    box.append(*chordChip(a, false, store_.primary(a).display()));
    // A stored alternate is shown for whichever action has one, while the link to add a first one
    // is offered for two actions only.
    if (auto second = store_.alternate(a)) {
        auto* word = Gtk::make_managed<Gtk::Label>(Copy::orWord);
        SettingsKitStyle::install(*word);
        word->add_css_class(SettingsKitStyle::callout);
        settingsMuted(*word, context_.appearance);
        box.append(*word);
        box.append(*chordChip(a, true, second->display()));
    } else if (a == ShortcutAction::toggleSidebar || a == ShortcutAction::playPause) {
        auto* add = Gtk::make_managed<Gtk::Button>(Copy::addAnother);
        add->set_name("add-another");
        add->add_css_class("caption");
        orlenLink(*add, context_.appearance, std::nullopt, false);
        add->set_valign(Gtk::Align::CENTER);
        add->signal_clicked().connect([this, a] { record(a, true); });
        box.append(*add);
    }
    // The reset button exists only while the action differs from its default, so backToDefault()
    // finds none otherwise.
    if (!store_.isDefault(a)) {
        auto* back = Gtk::make_managed<Gtk::Button>();
        back->set_name("back-to-default");
        back->set_icon_name("edit-undo-symbolic");
        back->add_css_class("flat");
        back->set_tooltip_text(Copy::backToDefault);
        gtk_accessible_update_property(GTK_ACCESSIBLE(back->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       Copy::backToDefault, -1);
        settingsMuted(*back, context_.appearance);
        back->set_valign(Gtk::Align::CENTER);
        back->signal_clicked().connect([this, a] { store_.reset(a); });
        box.append(*back);
    }
    // recording_ names a single slot, so at most one row holds a recorder. The test looks at the
    // action alone, because the recorder stands at the end of the row for either slot.
    if (recording_ && recording_->action == a) {
        auto* waiting = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        waiting->set_valign(Gtk::Align::CENTER);
        auto* press = Gtk::make_managed<Gtk::Label>(Copy::pressKeys);
        press->set_xalign(0);
        SettingsKitStyle::followCss(*press, context_.appearance, "press-keys", [](bool dark) {
            return "* { font-size: 0.85em; color: " +
                   SettingsKitStyle::hex(Palette::forScheme(dark).accent.displayColor()) + "; }";
        });
        auto* desktop = Gtk::make_managed<Gtk::Label>(Copy::desktopKeys);
        desktop->set_xalign(0);
        desktop->set_wrap(true);
        desktop->set_max_width_chars(28);
        desktop->add_css_class("caption");
        settingsMuted(*desktop, context_.appearance);
        // Copied so that the answer carries the slot it was asked for, whatever recording_ holds
        // by then; recorded() compares the two.
        const Recording at = *recording_;
        auto* recorder = Gtk::make_managed<ShortcutRecorder>(
            keys_, [this, at, alive = std::weak_ptr(alive_)](std::optional<KeyCombo> chord) {
                if (alive.lock()) recorded(at, std::move(chord));
            });
        waiting->append(*press);
        waiting->append(*desktop);
        waiting->append(*recorder);
        box.append(*waiting);
    }
}

void KeyboardSettingsCompact::redraw() {
    // Every row is emptied before any is filled, so the recorder that goes
    // leaves the key path before the one that comes takes it.
    for (Row& row : rows_)
        while (auto* child = row.content->get_first_child()) row.content->remove(*child);
    for (Row& row : rows_) fill(row);
    // Setting a value below makes the spin button emit its change signal, which would otherwise
    // store the skips again one by one.
    syncing_ = true;
    const auto& seek = store_.seek();
    for (std::size_t i = 0; i < skips_.size() && i < seek.size(); ++i) skips_[i]->set_value(seek[i]);
    syncing_ = false;
    // There is something to reset when a chord is overridden or a skip length differs from the
    // built-in ones.
    resetAll_.set_sensitive(!store_.overrides().empty() || store_.seek() != ShortcutStore::builtInSeek());
}

// Starts waiting for a chord in this slot. A recording already under way elsewhere is replaced,
// and the redraw takes its recorder out.
void KeyboardSettingsCompact::record(ShortcutAction action, bool alternate) {
    recording_ = Recording{action, alternate};
    redraw();
}

void KeyboardSettingsCompact::recorded(const Recording& at, std::optional<KeyCombo> chord) {
    // An answer for a slot that is no longer waited for is dropped, for example after record()
    // moved on to another one.
    if (recording_ != at) return;
    // Cleared before the store is written, because a redraw started by the store's signal would
    // otherwise build a recorder again.
    recording_.reset();
    // Without a chord nothing is stored and the old one stays; the redraw posted below then takes
    // the waiting box away.
    if (chord) {
        if (at.alternate)
            store_.set(at.action, std::nullopt, ShortcutStore::AlternateChoice(std::in_place, *chord));
        else
            store_.set(at.action, *chord);
    }
    // The recorder that called is let go once the key press is over.
    MainQueue::post([this, alive = std::weak_ptr(alive_)] {
        if (alive.lock()) redraw();
    });
}

// Passes noAlternate() for the alternate and an empty value for the primary, so the call names a
// change to the alternate slot only.
void KeyboardSettingsCompact::removeAlternate(ShortcutAction action) {
    store_.set(action, std::nullopt, ShortcutStore::noAlternate());
}

void KeyboardSettingsCompact::seekChanged(std::size_t i) {
    // Takes the whole list, changes one entry and stores the list again, so the other skip lengths
    // keep their values.
    auto seek = store_.seek();
    if (i >= seek.size()) return;
    seek[i] = std::max(skipFloor, skips_[i]->get_value_as_int());
    store_.setSeek(std::move(seek));
    // Brings the reset button up to date at once: setting a skip back to its built-in length can
    // leave nothing to reset.
    resetAll_.set_sensitive(!store_.overrides().empty() || store_.seek() != ShortcutStore::builtInSeek());
}

// An action without a row gets the first row's box, so callers should ask only for actions that
// rowActions() lists. There must be at least one row.
Gtk::Box& KeyboardSettingsCompact::rowContent(ShortcutAction action) {
    for (Row& row : rows_)
        if (row.action == action) return *row.content;
    return *rows_.front().content;
}

// Joins the visible texts of the action's row, from left to right, with single spaces. The title
// is not part of it, as it lies outside the content box.
std::string KeyboardSettingsCompact::rowText(ShortcutAction action) const {
    std::vector<std::string> parts;
    for (const Row& row : rows_)
        if (row.action == action) {
            for (auto* child = row.content->get_first_child(); child; child = child->get_next_sibling())
                collectText(*child, parts);
        }
    std::string out;
    for (auto& part : parts) out += (out.empty() ? "" : " ") + part;
    return out;
}

namespace {
// Looks at the direct children only and gives null when no button bears the name. The pointer
// holds until the next redraw(), which removes the row's widgets.
Gtk::Button* namedButton(Gtk::Box& box, const char* name) {
    for (auto* child = box.get_first_child(); child; child = child->get_next_sibling())
        if (auto* button = dynamic_cast<Gtk::Button*>(child); button && button->get_name() == name) return button;
    return nullptr;
}
}  // namespace

// Null for the alternate while the action has none.
Gtk::Button* KeyboardSettingsCompact::chip(ShortcutAction action, bool alternate) {
    return namedButton(rowContent(action), alternate ? "alternate" : "primary");
}
// Null once the action has an alternate, and for actions that are not offered a second chord.
Gtk::Button* KeyboardSettingsCompact::addAnother(ShortcutAction action) {
    return namedButton(rowContent(action), "add-another");
}
Gtk::Button* KeyboardSettingsCompact::backToDefault(ShortcutAction action) {
    return namedButton(rowContent(action), "back-to-default");
}

}  // namespace orlen
