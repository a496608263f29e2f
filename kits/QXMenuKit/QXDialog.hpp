#pragma once
// Dialog cards on screen. A card goes over a window in a `QXModalLayer`: an
// overlay that wraps the window's own child for as long as a card is up,
// with the dimmed page over the content and the card's frame (544 wide, the
// card plus its shadow room) centred and 8 % of the height above centre,
// kept 20 inside top and bottom. A click on the dim gives the keyboard back
// to the card. Two forms use it:
//  - `QXDialog::runModal`, blocking: the window's content and every other
//    window of the process are insensitive, a nested main loop runs until the
//    card answers or the window is asked to close (`canceled`), then the dim
//    and the card go and sensitivity and the old focus come back. Without a
//    window the card shows in a modal, undecorated, transparent window of its
//    own (on X11 over the monitor under the pointer; on Wayland wherever the
//    compositor puts it).
//  - `QXDialogHost` (and `qxDialog` over a Boolean), not blocking.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/overlay.h>

#include "QXMenuKit/QXDialogCard.hpp"
#include "QXMenuKit/QXMenuStyle.hpp"

namespace Gtk {
class Window;
}

namespace orlen {
class Appearance;
}

namespace qx {

// Where a card frame goes inside a reference rectangle (y down).
struct QXDialogPlacement {
    static constexpr double frameWidth = QXDialogCard::maxWidth + 2 * QXDialogCard::shadowRoom;  // 544
    static constexpr double edge = 20;
    static constexpr double lift = 0.08;

    // The frame of `fittingHeight` (capped at the visible height less 40),
    // centred on `reference`, lifted by 8 % of its height, kept inside
    // `visible` left and right and 20 inside it at top and bottom (the top
    // wins when both cannot hold).
    static QXRect place(const QXRect& reference, const QXRect& visible, double width, double fittingHeight);
};

// The overlay that carries the dim and the cards of one window.
class QXModalLayer : public Gtk::Overlay {
public:
    // The window's layer, wrapping its child; made on first use.
    static QXModalLayer& attach(Gtk::Window& window);
    // The window's layer when it has one.
    static QXModalLayer* of(Gtk::Window& window);
    // The same for a window seen only from C (a key press's window), with no
    // gtkmm wrapper made for it.
    static QXModalLayer* of(GtkWindow* window);

    // Puts a dim and `frame` (a card with its shadow room) over the content;
    // the content becomes insensitive.
    void mount(Gtk::Widget& frame, QXDialogCard& card);
    // Takes them away; with nothing left the layer gives the window its child
    // back. The layer may be gone afterwards.
    void unmount(Gtk::Widget& frame);

    // The content (the window's own child).
    Gtk::Widget* content() const { return content_; }
    Gtk::Widget* dimOf(Gtk::Widget& frame) const;
    std::size_t mounted() const { return mounts_.size(); }
    // The card mounted last (the one the keyboard answers), none without one.
    QXDialogCard* topCard() const { return mounts_.empty() ? nullptr : mounts_.back().card; }

    // Made by attach only.
    QXModalLayer(Gtk::Window& window, Gtk::Widget* content);

private:
    struct Mount {
        Gtk::Widget* frame;
        Gtk::Widget* dim;
        QXDialogCard* card;
    };
    bool position(Gtk::Widget* child, Gdk::Rectangle& allocation);
    void detach();

    Gtk::Window& window_;
    Gtk::Widget* content_;
    bool contentWasSensitive_ = true;
    std::vector<Mount> mounts_;
};

// The blocking card sessions of one application, innermost last. Main thread only.
class QXDialog {
public:
    // A card shown over no window follows `appearance`.
    explicit QXDialog(orlen::Appearance& appearance) : appearance_(appearance) {}
    QXDialog(const QXDialog&) = delete;
    QXDialog& operator=(const QXDialog&) = delete;

    // Shows `content` over `parent` (used as given) and waits for the answer.
    QXDialogResult runModal(const QXDialogContent& content, const QXMenuStyle& style, Gtk::Window* parent);
    // Ends every running session with `canceled` (innermost first).
    void cancelAll();
    // The innermost running session's card title.
    std::optional<std::string> currentTitle() const;
    int running() const;
    // The innermost running session's card (tests and benchmarks).
    QXDialogCard* currentCard() const;

private:
    struct Session;
    orlen::Appearance& appearance_;
    std::vector<Session*> sessions_;
};

// Shows one card at a time without blocking. Destroying the host with its card
// up takes the card and the dim away.
class QXDialogHost {
public:
    using OnResult = std::function<void(const QXDialogResult&)>;

    QXDialogHost() = default;
    ~QXDialogHost();
    QXDialogHost(const QXDialogHost&) = delete;
    QXDialogHost& operator=(const QXDialogHost&) = delete;

    // Replaces any card this host shows (that one reports nothing).
    void show(const QXDialogContent& content, const QXMenuStyle& style, ColorScheme scheme, Gtk::Window* over,
              OnResult onResult);
    // Takes the card away without an answer; harmless when none is up.
    void close();
    bool showing() const { return frame_ != nullptr; }
    QXDialogCard* card() const { return card_; }
    Gtk::Window* window() const;

private:
    Gtk::Widget* frame_ = nullptr;
    QXDialogCard* card_ = nullptr;
    Gtk::Window* own_ = nullptr;  // the card's own window when shown over none
    GWeakRef* parent_ = nullptr;
    OnResult onResult_;
    sigc::connection closing_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A card that follows a Boolean: shown over `view`'s window while it is true.
// The answer first sets it false, then reaches `onResult`; setting it false
// from outside takes the card away without an answer.
class QXDialogPresenter {
public:
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    QXDialogPresenter(Gtk::Widget& view, Binding isPresented, QXDialogContent content,
                      std::function<void(const QXDialogResult&)> onResult);
    // Call after the Boolean changed (the presenter runs once at creation).
    void update();
    QXDialogHost& host() { return host_; }

private:
    Gtk::Widget& view_;
    Binding binding_;
    QXDialogContent content_;
    std::function<void(const QXDialogResult&)> onResult_;
    QXDialogHost host_;
};

std::unique_ptr<QXDialogPresenter> qxDialog(Gtk::Widget& view, QXDialogPresenter::Binding isPresented,
                                            QXDialogContent content,
                                            std::function<void(const QXDialogResult&)> onResult);

}  // namespace qx
