// The wide sidebar's pointer: one hover, one click, one drag source and one
// drop area for all its rows and headers, and the marks a drag leaves on them.
#include "RailView/OrlenRail.hpp"

#include <gdkmm/contentprovider.h>
#include <gtkmm/dragicon.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "Rail/RailSettings.hpp"
#include "Home/MoveDrop.hpp"
#include "MediaShell/TextStyle.hpp"

namespace orlen {

// Sets up four controllers on blocks_, to be done once, since another call would add a second set.
// The handlers look up the key under the pointer at each event, so rebuilt rows need no connecting
// of their own. Clicks go on to activate, openMenu or headerClicked, and drags to dropOn and the
// MoveDrop that dropArea makes.
void OrlenRail::listen() {
    // One pointer watcher and one click for all the rows, rather than two per row:
    // the row under the pointer claims the hover, and leaving the rows lets it go.
    auto motion = Gtk::EventControllerMotion::create();
    auto moved = [this](double x, double y) {
        auto key = rowAt(x, y);
        // Motion within one row ends here, so hover changes only at a row's edge, and the old row
        // is let go before the new one takes it.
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
    // Zero listens to every button; the handler then asks which one it was.
    click->set_button(0);
    click->signal_released().connect([this, click](int, double x, double y) {
        const unsigned button = click->get_current_button();
        // A row under the pointer comes first; a header is looked for only when there is none.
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
            // An empty provider refuses the drag, so a plain, history or library row cannot be
            // picked up.
            if (!key) return {};
            // Kept because the begin and end signals carry no position to find the row by.
            dragKey_ = *key;
            Glib::Value<Glib::ustring> v;
            v.init(v.value_type());
            // The text that travels is the drop area's target: the row "ch:abc" sends "abc", while
            // the header "section:tv" sends its whole key. The prefix is how channelDrop later
            // tells a section from a channel.
            v.set(dropArea(*key).target);
            return Gdk::ContentProvider::create(v);
        },
        false);
    drag->signal_drag_begin().connect([this](const Glib::RefPtr<Gdk::Drag>& d) {
        const bool header = dragKey_.starts_with(RailRules::sectionPrefix);
        // The rule stays open until it is loaded below, so a header can add its letter spacing
        // before the closing brace.
        std::string css = "label { background: alpha(" + palette_.surface.cssHex() +
                          ", 0.78); border-radius: 999px; padding: 5px 10px;";
        Gtk::Label* capsule = nullptr;
        if (header) {
            capsule = Gtk::make_managed<Gtk::Label>(
                RailRules::sectionCaption(dragKey_.substr(std::string(RailRules::sectionPrefix).size())));
            TextStyles::apply(*capsule, 10.5, Pango::Weight::BOLD, palette_.textSecondary);
            css += " letter-spacing: 1.2px;";
        } else {
            auto row = rowsByKey_.find(dragKey_);
            // The row may have gone since the drag was prepared; then no capsule is made and no
            // channel is marked as dragged.
            if (row == rowsByKey_.end() || !row->second.channel) return;
            // Only a channel drag sets draggingID_; a header drag goes by dragKey_ alone.
            channelDragBegan(row->second.channel->id);
            capsule = Gtk::make_managed<Gtk::Label>(row->second.channel->name);
            TextStyles::apply(*capsule, 13, Pango::Weight::SEMIBOLD, palette_.textPrimary);
            capsule->set_name("orlen-rail-capsule");
        }
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data(css + " }");
        // Added to this label's own style context, so the rule reaches no other label.
        capsule->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        Gtk::DragIcon::get_for_drag(d)->set_child(*capsule);
    });
    // Clears the marks for the kind of drag that ran. The key is emptied last because the branch
    // above reads it, and an empty key is what stops the second call.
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
            // False tells GTK the failed drag was not handled here, so it plays its own ending.
            return false;
        },
        false);
    blocks_.add_controller(drag);

    // One drop area for them all: the row or header under the pointer takes the drag.
    auto drop = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE);
    // Shared by enter and motion. Over anything that cannot take the drag it returns no action,
    // and dropOn clears the last target.
    auto over = [this](double x, double y) {
        auto key = movableAt(x, y);
        dropOn(key);
        return key ? Gdk::DragAction::MOVE : Gdk::DragAction{};
    };
    // The false connects ahead of the class's own handler, so the action returned here is the one
    // GTK uses.
    drop->signal_enter().connect(over, false);
    drop->signal_motion().connect(over, false);
    drop->signal_leave().connect([this] { dropOn(std::nullopt); });
    drop->signal_drop().connect(
        [this](const Glib::ValueBase& value, double x, double y) {
            auto key = movableAt(x, y);
            // A drop somewhere other than the last hover point first leaves the old target in
            // full. In the usual case just the state flag is cleared here, and headerDrop or
            // channelDrop resets the hover mark.
            if (dropKey_ != key) dropOn(std::nullopt);
            dropOver(dropKey_, false);
            dropKey_.reset();
            if (!key) return false;
            // Stays empty when the value is not text or its text is null, and perform is given it
            // that way.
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

// Climbs from the widget under the pointer towards blocks_, and the first RailRowFrame met decides
// the answer. A channel row must have a "ch:" key and a channel on record, and a header must still
// be in headers_. A "recent:" row may carry a channel too, but its key keeps it from being moved.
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

// Sets or clears the drop state on the frame for a key. No key, or a key whose frame has gone in a
// rebuild, is quietly passed over.
void OrlenRail::dropOver(const std::optional<std::string>& key, bool on) {
    RailRowFrame* frame = key ? movable(*key) : nullptr;
    if (!frame) return;
    if (on)
        frame->set_state_flags(Gtk::StateFlags::DROP_ACTIVE, false);
    else
        frame->unset_state_flags(Gtk::StateFlags::DROP_ACTIVE);
}

// Moves the drag from one target to the next, and does nothing while the target stays the same.
// Going from "ch:a" to "ch:b" clears a's flag, calls its exited(), stores "ch:b", sets b's flag
// and calls its entered(). With no key only the leaving half runs.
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

// Builds the drop area for a key on demand, so nothing has to be kept per row. A header's target
// is its full key, cut to the bare section key before headerDrop. A channel's target is its id.
MoveDrop OrlenRail::dropArea(const std::string& key) {
    if (key.starts_with(RailRules::sectionPrefix))
        return MoveDrop{key,
                        [this](const std::string& dragged, const std::string& target) {
                            headerDrop(dragged, target.substr(std::string(RailRules::sectionPrefix).size()));
                        },
                        [this](const std::optional<std::string>& target) { headerHover(target); }};
    const auto row = rowsByKey_.find(key);
    // If the row has gone, the id is what follows the three characters of "ch:", so "ch:abc" gives
    // "abc". The key must be at least that long, or substr throws.
    const std::string id = row != rowsByKey_.end() && row->second.channel ? row->second.channel->id : key.substr(3);
    return MoveDrop{id, [this](const std::string& dragged, const std::string& target) { channelDrop(dragged, target); },
                    [this](const std::optional<std::string>& target) { channelHover(target); }};
}

// sectionDropOver_ holds a section key as headers_ has it, without the prefix, because
// restyleMarks compares the two.
void OrlenRail::headerHover(const std::optional<std::string>& target) {
    sectionDropOver_ = RailRules::sectionHover(target);
    restyleMarks();
}

// Clears the mark first, so it goes even when the drop moves nothing. The prefix cut off in
// dropArea is put back here, as moveSection is given both sections by their full keys.
void OrlenRail::headerDrop(const std::string& dragged, const std::string& sectionKey) {
    sectionDropOver_.reset();
    restyleMarks();
    auto moved = RailRules::moveSection(sectionOrder_, dragged, std::string(RailRules::sectionPrefix) + sectionKey);
    // No new order means nothing is written and no rebuild is asked for.
    if (!moved) return;
    sectionOrder_ = *moved;
    RailSettings::sectionOrder.write(parts_.defaults, sectionOrder_);
    scheduleRebuild();
}

void OrlenRail::channelDragBegan(const std::string& id) {
    draggingID_ = id;
    restyleMarks();
}

// The ending of a channel drag. It may follow channelDrop, which has already reset two of the
// three fields; resetting them again changes nothing.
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

// The marks are cleared before the move, while the rows they are drawn on are still there, and
// before the early return, so a refused section leaves none behind.
void OrlenRail::channelDrop(const std::string& dragged, const std::string& target) {
    dropOver_.reset();
    draggingID_.reset();
    restyleMarks();
    if (dragged.starts_with(RailRules::sectionPrefix)) return;  // a section is no channel
    parts_.presence.move(dragged, target);
}

// Works out every mark again from draggingID_, dropOver_ and sectionDropOver_. Callers change a
// field and then call this, so no old mark has to be tracked down and removed. The dragged
// channel's parent is looked up because MoveDrop::mark also takes it into account.
void OrlenRail::restyleMarks() {
    std::optional<std::string> draggedParent;
    if (draggingID_)
        for (const auto& c : parts_.presence.channels())
            if (c.id == *draggingID_) draggedParent = c.parentID;
    for (auto& [key, row] : rowsByKey_) {
        // History rows can hold a channel as well, so the key is checked too; otherwise they would
        // be marked along with the channel's own row.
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

}  // namespace orlen
