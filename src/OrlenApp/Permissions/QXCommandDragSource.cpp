#include "OrlenApp/Permissions/QXCommandDragSource.hpp"

#include <cmath>

#include <gdkmm/clipboard.h>
#include <gdkmm/paintable.h>
#include <giomm/menu.h>
#include <gtk/gtk.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/native.h>
#include <gtkmm/picture.h>
#include <gtkmm/popovermenu.h>

namespace qx {

namespace {

constexpr const char* commandMark = "qx-command-drag";

}  // namespace

bool QXDragPress::moved(QXPoint to) {
    if (!downAt_) return false;
    if (std::hypot(to.x - downAt_->x, to.y - downAt_->y) <= threshold) return false;
    downAt_.reset();
    return true;
}

QXCommandDragSource::QXCommandDragSource(std::string command, Glib::RefPtr<Gdk::Paintable> icon,
                                         std::vector<MenuItem> leading)
    : command_(std::move(command)), icon_(std::move(icon)), items_(std::move(leading)) {
    set_name("qx-command-drag-source");
    set_hexpand(true);
    set_vexpand(true);
    set_halign(Gtk::Align::FILL);
    set_valign(Gtk::Align::FILL);
    set_focusable(false);
    items_.push_back({copyTitle, [this] { copyCommand(); }});

    actions_ = Gio::SimpleActionGroup::create();
    menu_ = Gio::Menu::create();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto name = "item" + std::to_string(i);
        actions_->add_action(name, [this, i] { items_[i].action(); });
        menu_->append(items_[i].title, "tile." + name);
    }
    insert_action_group("tile", actions_);
    // Read by what its menu does, never by its type name; the command is its description.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, copyTitle,
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, command_.c_str(), -1);

    auto drag = Gtk::GestureDrag::create();
    drag->set_button(GDK_BUTTON_PRIMARY);
    drag->signal_drag_begin().connect([this](double x, double y) { press_.press({x, y}); });
    drag->signal_drag_update().connect([this, d = drag.get()](double dx, double dy) {
        double sx = 0, sy = 0;
        if (!d->get_start_point(sx, sy)) return;
        if (press_.moved({sx + dx, sy + dy})) {
            d->set_state(Gtk::EventSequenceState::CLAIMED);
            beginDrag({sx, sy});
            // The drag holds the pointer from here; its release never reaches
            // the gesture, so the next press must find it idle.
            d->reset();
        }
    });
    drag->signal_drag_end().connect([this](double, double) { press_.release(); });
    add_controller(drag);

    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this, s = secondary.get()](int, double x, double y) {
        s->set_state(Gtk::EventSequenceState::CLAIMED);
        showMenu(x, y);
    });
    add_controller(secondary);
    // The menu goes with the view's mapping: the toolkit must find no child
    // left when it lets go of the view.
    signal_unmap().connect([this] { dropMenu(); });
}

QXCommandDragSource::~QXCommandDragSource() = default;

void QXCommandDragSource::dropMenu() {
    if (!popover_) return;
    popover_->unparent();
    delete popover_;
    popover_ = nullptr;
}

std::vector<std::string> QXCommandDragSource::menuTitles() const {
    std::vector<std::string> titles;
    for (const auto& item : items_) titles.push_back(item.title);
    return titles;
}

bool QXCommandDragSource::menuShowing() const { return popover_ && popover_->get_visible(); }

bool QXCommandDragSource::activateMenuItem(const std::string& title) {
    for (const auto& item : items_)
        if (item.title == title) {
            item.action();
            return true;
        }
    return false;
}

void QXCommandDragSource::copyCommand() {
    if (command_.empty()) return;
    get_clipboard()->set_text(command_);
}

void QXCommandDragSource::showMenu(double x, double y) {
    if (command_.empty() && items_.size() == 1) return;
    if (!popover_) {
        popover_ = new Gtk::PopoverMenu(menu_);
        popover_->set_parent(*this);
        popover_->set_has_arrow(false);
    }
    Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
    popover_->set_pointing_to(at);
    popover_->popup();
}

void QXCommandDragSource::beginDrag(QXPoint at) {
    if (command_.empty()) return;
    auto* native = get_native();
    if (!native) return;
    auto* nativeWidget = dynamic_cast<Gtk::Widget*>(native);
    double nx = 0, ny = 0, tx = 0, ty = 0;
    if (!nativeWidget || !translate_coordinates(*nativeWidget, at.x, at.y, nx, ny)) return;
    gtk_native_get_surface_transform(native->gobj(), &tx, &ty);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(gobj())));
    GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!device) return;
    GdkSurface* surface = gtk_native_get_surface(native->gobj());
    double px = nx + tx, py = ny + ty;
    gdk_surface_get_device_position(surface, device, &px, &py, nullptr);

    // Plain text only: dropped on a terminal it is the command, never a file.
    GBytes* bytes = g_bytes_new(command_.data(), command_.size());
    GdkContentProvider* parts[2] = {gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", bytes),
                                    gdk_content_provider_new_for_bytes("text/plain", bytes)};
    g_bytes_unref(bytes);
    GdkContentProvider* content = gdk_content_provider_new_union(parts, 2);
    // The offset from where the pointer is now to where the press went down.
    GdkDrag* drag = gdk_drag_begin(surface, device, content, GDK_ACTION_COPY, nx + tx - px, ny + ty - py);
    g_object_unref(content);
    if (!drag) return;
    g_object_set_data(G_OBJECT(drag), commandMark, GINT_TO_POINTER(1));
    // Every window of this application refuses the drop: the command is for a terminal.
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next)
        refuseCommandDrops(GTK_WIDGET(at->data));
    g_list_free(windows);
    ++drags_;
    if (icon_) {
        auto* picture = gtk_picture_new_for_paintable(icon_->gobj());
        gtk_widget_set_size_request(picture, iconSize, iconSize);
        gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
        gtk_drag_icon_set_child(GTK_DRAG_ICON(gtk_drag_icon_get_for_drag(drag)), picture);
    }
    gdk_drag_set_hotspot(drag, iconSize / 2, iconSize / 2);
    // The source ends each drag itself, or the display keeps its pointer grab.
    g_signal_connect(drag, "dnd-finished", G_CALLBACK(+[](GdkDrag* d, gpointer) { gdk_drag_drop_done(d, TRUE); }),
                     nullptr);
    g_signal_connect(drag, "cancel",
                     G_CALLBACK(+[](GdkDrag* d, GdkDragCancelReason, gpointer) { gdk_drag_drop_done(d, FALSE); }),
                     nullptr);
    dragBegun.emit(drag);
    g_object_unref(drag);
}

bool QXCommandDragSource::isCommandDrag(GdkDrag* drag) {
    return drag && g_object_get_data(G_OBJECT(drag), commandMark) != nullptr;
}

void QXCommandDragSource::refuseCommandDrops(Gtk::Widget& root) { refuseCommandDrops(root.gobj()); }

void QXCommandDragSource::refuseCommandDrops(GtkWidget* root) {
    static constexpr const char* mark = "qx-refuses-command-drops";
    if (g_object_get_data(G_OBJECT(root), mark)) return;
    g_object_set_data(G_OBJECT(root), mark, GINT_TO_POINTER(1));
    // Taken in the capture phase, before any text field below it can accept
    // the drop, and then refused.
    auto target = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::COPY | Gdk::DragAction::MOVE);
    target->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    target->signal_accept().connect(
        [](const Glib::RefPtr<Gdk::Drop>& drop) { return isCommandDrag(gdk_drop_get_drag(drop->gobj())); }, false);
    target->signal_enter().connect([](double, double) { return Gdk::DragAction(0); }, false);
    target->signal_motion().connect([](double, double) { return Gdk::DragAction(0); }, false);
    target->signal_drop().connect([](const Glib::ValueBase&, double, double) { return false; }, false);
    // The controller goes to the C widget: a gtkmm wrapper made here for a
    // window made in C would outlive it. The window holds its own reference.
    gtk_widget_add_controller(root, GTK_EVENT_CONTROLLER(g_object_ref(target->gobj())));
}

}  // namespace qx
