#include "Commands/WindowKeys.hpp"

#include <gtk/gtk.h>

#include "ChannelModel/ChannelState.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "QXMenuKit/QXDialogCard.hpp"
#include "Shell/Scenes.hpp"
#include "UserCommands/CommandTable.hpp"

namespace orlen {

namespace {
bool inPopover(GtkWidget* w) {
    for (; w; w = gtk_widget_get_parent(w))
        if (GTK_IS_POPOVER(w)) return true;
    return false;
}

// The outermost editable around the focus (a search entry, not the text inside it).
GtkEditable* editableAround(GtkWidget* focus) {
    GtkEditable* found = nullptr;
    for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
        if (GTK_IS_EDITABLE(w)) found = GTK_EDITABLE(w);
        else if (found) break;
    return found;
}
}  // namespace

KeyRouter::WindowAnswer WindowKeys::answer(const KeyRouter::Press& press, const std::optional<KeyCombo>& chord,
                                           ChannelState& channels) {
    using A = KeyRouter::WindowAnswer;
    if (!press.window) return A::none;
    // Read from the C window: a gtkmm wrapper made here for a window made in C
    // (the toolkit's file chooser) would outlive it.
    GtkWindow* window = press.window;
    if (auto* layer = qx::QXModalLayer::of(window); layer && layer->mounted() > 0) {
        if (auto* card = layer->topCard(); card && card->press(press.keyval)) return A::taken;
        return A::pass;
    }
    const std::string scene = Scenes::sceneOf(window);
    if (scene == Scenes::mainID) {
        const bool tab = press.keyval == GDK_KEY_Tab || press.keyval == GDK_KEY_ISO_Left_Tab ||
                         press.keyval == GDK_KEY_KP_Tab;
        if (tab && channels.cursor.get()) channels.cursor = std::nullopt;
        return A::none;
    }
    if (!chord) return A::pass;
    if (CommandTable::is("closeWindow", *chord)) {
        gtk_window_close(window);
        return A::taken;
    }
    if (CommandTable::is("closeSettings", *chord) && scene == Scenes::settingsID) {
        GtkWidget* focus = gtk_window_get_focus(window);
        if (inPopover(focus)) return A::pass;
        if (GtkEditable* field = editableAround(focus); field && *gtk_editable_get_text(field)) {
            gtk_editable_set_text(field, "");
            return A::taken;
        }
        gtk_window_close(window);
        return A::taken;
    }
    return chord->command || chord->control ? A::actionsOnly : A::pass;
}

}  // namespace orlen
