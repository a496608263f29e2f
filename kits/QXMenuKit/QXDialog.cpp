/*
 * Shows dialog cards either inside a window, on an overlay layer that dims and disables the
 * content, or in an undecorated window of their own. The blocking form runs a nested main loop
 * until the card answers, its window is closed or the session is cancelled; the host form returns
 * at once and reports through a callback. Both build the same frame and hold a reference to it,
 * because unmounting drops the one held by the layer. A layer wraps the window's content at the
 * first mount and removes itself after the last unmount. The presenter drives a host from a
 * boolean binding.
 */
#include "QXMenuKit/QXDialog.hpp"

#include <algorithm>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/window.h>

#include "Platform/AppActivation.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXScreen.hpp"
#include "QXMenuKit/QXWeakRef.hpp"

namespace qx {

namespace {

// The key under which a window carries a plain pointer to its layer. No destroy function goes with
// it, so detach has to clear it.
GQuark layerQuark() {
    static GQuark q = g_quark_from_static_string("qx-modal-layer");
    return q;
}

// The card inside its shadow room, as every form mounts it.
struct Built {
    Gtk::Box* frame;
    QXDialogCard* card;
};

// Both widgets are managed and have no owner until the frame is mounted, so callers take their own
// reference to the frame. Style and scheme are set on the frame itself, so the card does not
// depend on where it is mounted.
Built build(const QXDialogContent& content, const QXMenuStyle& style, ColorScheme scheme,
            QXDialogCard::OnResult onResult) {
    auto* card = Gtk::make_managed<QXDialogCard>(content, std::move(onResult));
    card->set_margin(static_cast<int>(QXDialogCard::shadowRoom));
    card->set_valign(Gtk::Align::START);
    auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    frame->set_size_request(static_cast<int>(QXDialogPlacement::frameWidth), -1);
    frame->append(*card);
    frame->add_css_class("qx-dialog-frame");
    QXEnvironment::setStyle(*frame, style);
    QXEnvironment::setColorScheme(*frame, scheme);
    return {frame, card};
}

// Height is measured for the fixed frame width, since wrapped text grows taller as the width
// shrinks. The natural height is the one used.
double fittingHeight(Gtk::Widget& frame) {
    int min = 0, nat = 0, b1 = 0, b2 = 0;
    frame.measure(Gtk::Orientation::VERTICAL, static_cast<int>(QXDialogPlacement::frameWidth), min, nat, b1, b2);
    return nat;
}

// One step above the application priority, so these rules win over style sheets installed at that
// priority.
void installWindowLook(GdkDisplay* display) {
    QXDisplayStyle::install(display, "qx-dialog-window",
                            "window.qx-dialog-window, window.qx-dialog-window > contents {"
                            " background: transparent; box-shadow: none; border: none; }\n",
                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// A card's own window, for a card shown over no window.
Gtk::Window* ownWindow(Gtk::Widget& frame, bool modal, const std::string& title) {
    // A toplevel has no parent to own it, so this one is a plain allocation that the caller must
    // hand to destroyWindow.
    auto* window = new Gtk::Window();
    window->set_title(title);
    installWindowLook(window->get_display() ? window->get_display()->gobj() : nullptr);
    window->add_css_class("qx-dialog-window");
    window->set_decorated(false);
    window->set_resizable(false);
    window->set_modal(modal);
    window->set_child(frame);
    const double visibleHeight =
        QXScreen::workAreaUnderPointer(window->get_display()->gobj()).value_or(QXRect{0, 0, 1200, 800}).height;
    // A card taller than the work area is held to it less both edges; without a known area, a
    // height of 800 is assumed.
    const double height = std::min(fittingHeight(frame), visibleHeight - 2 * QXDialogPlacement::edge);
    window->set_default_size(static_cast<int>(QXDialogPlacement::frameWidth), static_cast<int>(height));
    // On X11 over the monitor under the pointer; elsewhere the compositor
    // places it.
    window->signal_map().connect([window, height] {
        const QXRect area =
            QXScreen::workAreaUnderPointer(window->get_display()->gobj()).value_or(QXRect{0, 0, 1200, 800});
        const QXRect at = QXDialogPlacement::place(area, area, QXDialogPlacement::frameWidth, height);
        QXScreen::moveWindow(*window, {at.x, at.y});
    });
    return window;
}

// Callers unset the child first, so the frame outlives the window and is released through their
// own reference.
void destroyWindow(Gtk::Window* window) {
    if (!window) return;
    window->set_visible(false);
    gtk_window_destroy(window->gobj());
    delete window;
}

}  // namespace

// One running blocking session.
struct QXDialog::Session {
    GMainLoop* loop;
    QXDialogResult* cell;
    QXDialogCard* card;
    // Set by whichever ending comes first; later ones see it and leave the result alone.
    bool ended = false;
};

// ----- placement

QXRect QXDialogPlacement::place(const QXRect& reference, const QXRect& visible, double width, double fittingHeight) {
    // The outer maximum keeps the height from going negative when the area is smaller than its two
    // edges.
    const double height = std::max(0.0, std::min(fittingHeight, visible.height - 2 * edge));
    // Centred on the reference: a width of 400 over a reference from 0 to 1000 starts at 300. The
    // right limit is applied after the left, so a card wider than the area keeps its right side in
    // view.
    double x = reference.midX() - width / 2;
    if (x <= visible.minX()) x = visible.minX();
    if (visible.maxX() - width < x) x = visible.maxX() - width;
    double y = reference.midY() - height / 2 - reference.height * lift;
    // The bottom limit comes first and the top limit second, so the top wins when both cannot be
    // met.
    if (y + height >= visible.maxY() - edge) y = visible.maxY() - edge - height;
    if (y < visible.minY() + edge) y = visible.minY() + edge;
    return {x, y, width, height};
}

// ----- layer

QXModalLayer::QXModalLayer(Gtk::Window& window, Gtk::Widget* content)
    : Glib::ObjectBase("QXModalLayer"), window_(window), content_(content) {
    // Stacks the window's content and its cards: each is read on its own.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    add_css_class("qx-modal-layer");
    // Connected ahead of the default handler, so position decides for frames and a false answer
    // falls through to the overlay's own placement.
    signal_get_child_position().connect(sigc::mem_fun(*this, &QXModalLayer::position), false);
}

QXModalLayer* QXModalLayer::of(Gtk::Window& window) { return of(window.gobj()); }

QXModalLayer* QXModalLayer::of(GtkWindow* window) {
    return static_cast<QXModalLayer*>(g_object_get_qdata(G_OBJECT(window), layerQuark()));
}

// Returns the existing layer when there is one, so stacked cards share it. Otherwise the window's
// content is moved under a new layer.
QXModalLayer& QXModalLayer::attach(Gtk::Window& window) {
    if (auto* layer = of(window)) return *layer;
    Gtk::Widget* content = window.get_child();
    GtkWidget* raw = content ? content->gobj() : nullptr;
    if (raw) {
        // Taking the content out of the window drops the window's reference; this one keeps it
        // alive until the overlay holds it.
        g_object_ref(raw);
        gtk_window_set_child(window.gobj(), nullptr);
    }
    auto* layer = Gtk::make_managed<QXModalLayer>(window, content);
    if (raw) {
        gtk_overlay_set_child(layer->gobj(), raw);
        g_object_unref(raw);
    }
    window.set_child(*layer);
    g_object_set_qdata(G_OBJECT(window.gobj()), layerQuark(), layer);
    return *layer;
}

// Reverses attach. The window's pointer is cleared first so that no lookup finds a layer about to
// end, and the content is held by a reference while it changes parent.
void QXModalLayer::detach() {
    g_object_set_qdata(G_OBJECT(window_.gobj()), layerQuark(), nullptr);
    GtkWidget* raw = content_ ? content_->gobj() : nullptr;
    if (raw) {
        g_object_ref(raw);
        gtk_overlay_set_child(gobj(), nullptr);
    }
    // Dropping the layer from the window ends it (it is managed).
    gtk_window_set_child(window_.gobj(), raw);
    if (raw) g_object_unref(raw);
}

void QXModalLayer::mount(Gtk::Widget& frame, QXDialogCard& card) {
    // Only the first card records and disables the content. A second would record the disabled
    // state, and the content would then stay disabled after the last unmount.
    if (mounts_.empty() && content_) {
        contentWasSensitive_ = content_->get_sensitive();
        content_->set_sensitive(false);
    }
    Gtk::Widget* dim = QXDialogBackdrop::make();
    auto click = Gtk::GestureClick::create();
    // The weak reference lives on the heap because GLib tracks it by address and the click handler
    // outlives this call. It is released when the dim is destroyed.
    GWeakRef* target = g_new0(GWeakRef, 1);
    g_weak_ref_init(target, G_OBJECT(card.gobj()));
    click->signal_pressed().connect([target](int, double, double) {
        // Handed back once the press is over, so the dim keeps nothing.
        auto* card = static_cast<GtkWidget*>(g_weak_ref_get(target));
        if (!card) return;
        orlen::MainQueue::post([card] {
            if (gtk_widget_get_mapped(card))
                if (auto* c = dynamic_cast<QXDialogCard*>(Glib::wrap(card))) c->refocus();
            g_object_unref(card);
        });
    });
    dim->add_controller(click);
    dim->signal_destroy().connect([target] {
        g_weak_ref_clear(target);
        g_free(target);
    });
    // Overlays stack in the order added: the dim covers the content and earlier cards, and the new
    // frame lies above it.
    add_overlay(*dim);
    add_overlay(frame);
    mounts_.push_back({&frame, dim, &card});
}

// Does nothing for a frame that is not mounted. The caller must hold its own reference to the
// frame, and must not use the layer afterwards, as the last unmount ends it.
void QXModalLayer::unmount(Gtk::Widget& frame) {
    auto it = std::find_if(mounts_.begin(), mounts_.end(), [&](const Mount& m) { return m.frame == &frame; });
    if (it == mounts_.end()) return;
    // Copied because the erase below invalidates the iterator, while both widgets are still
    // needed.
    Mount m = *it;
    mounts_.erase(it);
    remove_overlay(*m.dim);
    remove_overlay(*m.frame);
    if (mounts_.empty()) {
        if (content_) content_->set_sensitive(contentWasSensitive_);
        detach();  // `this` is gone after this
    }
}

Gtk::Widget* QXModalLayer::dimOf(Gtk::Widget& frame) const {
    for (const Mount& m : mounts_)
        if (m.frame == &frame) return m.dim;
    return nullptr;
}

bool QXModalLayer::position(Gtk::Widget* child, Gdk::Rectangle& allocation) {
    for (const Mount& m : mounts_) {
        if (m.frame != child) continue;
        const QXRect area{0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())};
        // Measured again at each layout, so the card follows changes to its content and to the
        // window's size.
        const QXRect at = QXDialogPlacement::place(area, area, QXDialogPlacement::frameWidth, fittingHeight(*child));
        allocation = Gdk::Rectangle(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)),
                                    static_cast<int>(std::lround(at.width)), static_cast<int>(std::lround(at.height)));
        return true;
    }
    return false;  // the dim fills the layer
}

// ----- blocking form

QXDialogResult QXDialog::runModal(const QXDialogContent& content, const QXMenuStyle& style, Gtk::Window* parent) {
    // Starts as cancelled, so endings that only quit the loop, such as a closed window, need not
    // set a result.
    QXDialogResult cell = QXDialogResult::canceled();
    Session session{g_main_loop_new(nullptr, FALSE), &cell, nullptr};

    const ColorScheme scheme =
        parent ? QXEnvironment::of(*parent).colorScheme() : appearance_.colorScheme.get();
    Built built = build(content, style, scheme, [&session](const QXDialogResult& result) {
        if (session.ended) return;
        session.ended = true;
        *session.cell = result;
        g_main_loop_quit(session.loop);
    });
    session.card = built.card;
    Gtk::Widget* frame = built.frame;
    // Held while the session runs: unmounting drops the layer's reference.
    g_object_ref(frame->gobj());

    // Every other window of the process is out of reach for the session.
    std::vector<Gtk::Window*> stilled;
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        // Windows that were already insensitive are skipped, so the restore below does not enable
        // them. The parent is left out because it holds the card; its content is disabled by the
        // layer.
        if (w == parent || !w->get_visible() || !w->get_sensitive()) continue;
        w->set_sensitive(false);
        stilled.push_back(w);
    }

    GWeakRef focusBefore, parentRef;
    g_weak_ref_init(&focusBefore, nullptr);
    g_weak_ref_init(&parentRef, parent ? G_OBJECT(parent->gobj()) : nullptr);
    Gtk::Window* own = nullptr;
    sigc::connection closing;
    if (parent) {
        // Read before the mount, which disables the content and so takes the focus away from it.
        if (Gtk::Widget* f = parent->get_focus()) g_weak_ref_set(&focusBefore, G_OBJECT(f->gobj()));
        QXModalLayer::attach(*parent).mount(*frame, *built.card);
        // Returning false lets the parent go on closing, while the card's own window below returns
        // true and stays until it is torn down after the loop.
        closing = parent->signal_close_request().connect(
            [&session] {
                if (!session.ended) {
                    session.ended = true;
                    g_main_loop_quit(session.loop);
                }
                return false;
            },
            false);
        orlen::AppActivation::activate(G_OBJECT(parent->gobj()));
    } else {
        // Over no window the card follows this owner's appearance.
        QXEnvironment::setAppearance(*frame, appearance_);
        own = ownWindow(*frame, true, content.title);
        closing = own->signal_close_request().connect(
            [&session] {
                if (!session.ended) {
                    session.ended = true;
                    g_main_loop_quit(session.loop);
                }
                return true;
            },
            false);
        orlen::AppActivation::activate(G_OBJECT(own->gobj()));
    }

    // Sessions can nest, and the last entry is the innermost. The pointer refers to this call's
    // stack, so it is removed as soon as the loop returns.
    sessions_.push_back(&session);
    {
        orlen::MainQueue::ModalSession modal;
        g_main_loop_run(session.loop);
    }
    std::erase(sessions_, &session);

    // A parent destroyed by its close is gone; its layer went with it.
    if (parent && !weakGet<GtkWindow>(parentRef)) parent = nullptr;
    else closing.disconnect();
    if (parent) {
        if (auto* layer = QXModalLayer::of(*parent)) layer->unmount(*frame);
    } else if (own) {
        own->unset_child();
        destroyWindow(own);
    }
    // Windows may have been destroyed while the loop ran, so the saved pointers are only compared
    // with the current list before any is used.
    const std::vector<Gtk::Window*> living = Gtk::Window::list_toplevels();
    for (Gtk::Window* w : stilled)
        if (std::find(living.begin(), living.end(), w) != living.end()) w->set_sensitive(true);
    if (parent && parent->get_visible()) {
        orlen::AppActivation::activate(G_OBJECT(parent->gobj()));
        // Possible only after the unmount has made the content sensitive again. The weak reference
        // covers a widget destroyed meanwhile, and the mapped test one that is now hidden.
        if (auto* f = weakGet<GtkWidget>(focusBefore); f && gtk_widget_get_mapped(f)) gtk_widget_grab_focus(f);
    }
    g_weak_ref_clear(&focusBefore);
    g_weak_ref_clear(&parentRef);
    g_object_unref(frame->gobj());
    g_main_loop_unref(session.loop);
    return cell;
}

void QXDialog::cancelAll() {
    // Goes from the innermost session outwards. An outer loop can return only after the inner ones
    // have unwound; each runModal call then removes its own entry.
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
        Session* s = *it;
        if (s->ended) continue;
        s->ended = true;
        *s->cell = QXDialogResult::canceled();
        g_main_loop_quit(s->loop);
    }
}

std::optional<std::string> QXDialog::currentTitle() const {
    if (sessions_.empty()) return std::nullopt;
    return sessions_.back()->card ? sessions_.back()->card->content().title : std::string();
}

int QXDialog::running() const { return static_cast<int>(sessions_.size()); }

QXDialogCard* QXDialog::currentCard() const { return sessions_.empty() ? nullptr : sessions_.back()->card; }

// ----- host

QXDialogHost::~QXDialogHost() {
    *alive_ = false;
    // The flag is already false here, so handlers that still hold it do nothing to this host.
    close();
    if (parent_) {
        g_weak_ref_clear(parent_);
        g_free(parent_);
    }
}

Gtk::Window* QXDialogHost::window() const {
    if (own_) return own_;
    GtkWindow* parent = parent_ ? weakGet<GtkWindow>(*parent_) : nullptr;
    return parent ? Glib::wrap(parent) : nullptr;
}

void QXDialogHost::show(const QXDialogContent& content, const QXMenuStyle& style, ColorScheme scheme,
                        Gtk::Window* over, OnResult onResult) {
    // A dialog still showing is replaced, and its result handler is dropped without being called.
    close();
    std::weak_ptr<bool> alive = alive_;
    Built built = build(content, style, scheme, [this, alive, onResult](const QXDialogResult& result) {
        if (auto a = alive.lock(); a && *a) close();
        if (onResult) onResult(result);
    });
    frame_ = built.frame;
    card_ = built.card;
    g_object_ref(frame_->gobj());
    onResult_ = std::move(onResult);
    if (over) {
        if (!parent_) {
            parent_ = g_new0(GWeakRef, 1);
            g_weak_ref_init(parent_, nullptr);
        }
        g_weak_ref_set(parent_, G_OBJECT(over->gobj()));
        QXModalLayer::attach(*over).mount(*frame_, *card_);
        closing_ = over->signal_close_request().connect(
            [this, alive] {
                if (auto a = alive.lock(); !a || !*a) return false;
                // Moved out first because close empties the member; the handler then runs with the
                // dialog already gone.
                OnResult taken = std::move(onResult_);
                close();
                if (taken) taken(QXDialogResult::canceled());
                return false;
            },
            false);
    } else {
        own_ = ownWindow(*frame_, false, content.title);
        orlen::AppActivation::activate(G_OBJECT(own_->gobj()));
    }
}

// Tears down without reporting a result, and may be called when nothing is shown. The frame and
// card members are emptied before the teardown, so a nested call stops at the frame check.
void QXDialogHost::close() {
    onResult_ = nullptr;
    closing_.disconnect();
    if (!frame_) return;
    Gtk::Widget* frame = frame_;
    frame_ = nullptr;
    card_ = nullptr;
    if (own_) {
        own_->unset_child();
        destroyWindow(own_);
        own_ = nullptr;
    } else if (auto* parent = parent_ ? weakGet<GtkWindow>(*parent_) : nullptr) {
        if (auto* layer = QXModalLayer::of(parent)) layer->unmount(*frame);
        if (gtk_widget_get_visible(GTK_WIDGET(parent))) orlen::AppActivation::activate(G_OBJECT(parent));
    }
    if (parent_) g_weak_ref_set(parent_, nullptr);
    g_object_unref(frame->gobj());
}

// ----- presenter

QXDialogPresenter::QXDialogPresenter(Gtk::Widget& view, Binding isPresented, QXDialogContent content,
                                     std::function<void(const QXDialogResult&)> onResult)
    : view_(view), binding_(std::move(isPresented)), content_(std::move(content)), onResult_(std::move(onResult)) {
    update();
}

// Brings the host in line with the binding, and can be called repeatedly: a dialog already showing
// is left as it is. The constructor calls it too, so a binding that starts true shows the dialog
// at once.
void QXDialogPresenter::update() {
    const bool want = binding_.get && binding_.get();
    if (!want) {
        host_.close();
        return;
    }
    if (host_.showing()) return;
    const QXEnvironment env = QXEnvironment::of(view_);
    auto* window = dynamic_cast<Gtk::Window*>(view_.get_root());
    // A window not yet on screen cannot show a card, so the card gets its own window instead.
    if (window && !window->get_mapped()) window = nullptr;
    host_.show(content_, env.style, env.colorScheme(), window, [this](const QXDialogResult& result) {
        // The binding is cleared before the result is reported, so a handler that sets it again is
        // not overwritten.
        if (binding_.set) binding_.set(false);
        if (onResult_) onResult_(result);
    });
}

std::unique_ptr<QXDialogPresenter> qxDialog(Gtk::Widget& view, QXDialogPresenter::Binding isPresented,
                                            QXDialogContent content,
                                            std::function<void(const QXDialogResult&)> onResult) {
    return std::make_unique<QXDialogPresenter>(view, std::move(isPresented), std::move(content), std::move(onResult));
}

}  // namespace qx
