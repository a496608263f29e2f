#pragma once
// The popup owner of an application: made once by whoever owns its windows
// and handed to every control that shows a popup. Every presentation first
// closes the popup that is open (reason `replaced`) and is numbered by a
// token, so a control can only ever close its own popup and late events of an
// old one do nothing. The surface itself is made by a panel maker: popovers on the
// display (QXPopoverPanel), or a stand-in in tests.
#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Clock.hpp"
#include "QXMenuKit/QXAnchor.hpp"
#include "QXMenuKit/QXMenuStyle.hpp"
#include "QXMenuKit/QXPath.hpp"

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace qx {

// Why a popup closed.
enum class QXPopupClose {
    dismissed,    // its owner closed it (or it could not be shown by anchor)
    outside,      // it closed by itself with the pointer off the anchor
    ownField,     // it closed by itself with the pointer on the anchor
    replaced,     // another popup is being presented
    parentClosed  // the window it hangs from is closing or hidden
};
const char* name(QXPopupClose reason);

struct QXPopupLedger {
    std::int64_t current = 0;  // the most recent presentation's token
};

// One open popup's surface, as the presenter drives it.
class QXPopupPanel {
public:
    virtual ~QXPopupPanel() = default;
    // Takes the surface off the screen at once (no fade); reports nothing.
    virtual void remove() = 0;
    // Gives the keyboard back to the widget that held it before the popup.
    virtual void returnFocus() = 0;
    // Resizes to the content after it changed size.
    virtual void refit() = 0;
    // The widget on the display (the popover), none for a surface that shows
    // nothing.
    virtual Gtk::Widget* surface() const { return nullptr; }
};

// What a panel maker gets for one presentation.
struct QXPopupRequest {
    Gtk::Widget* anchor = nullptr;  // the control, when presented by anchor
    Gtk::Window* parent = nullptr;  // else the window, with `rect` in its coordinates
    QXRect rect;
    QXMenuStyle style;
    ColorScheme scheme = ColorScheme::light;
    double minWidth = 0;
    std::function<Gtk::Widget*()> content;  // builds the popup's view (a managed widget)
    std::int64_t token = 0;
    // The panel reports closes it did not start (outside, ownField,
    // parentClosed) through this.
    std::function<void(QXPopupClose)> closedBySurface;
};

class QXPopupPanelMaker {
public:
    virtual ~QXPopupPanelMaker() = default;
    // Whether a popup can hang from `anchor` now (it exists and lies in a window).
    virtual bool canAnchor(Gtk::Widget* anchor) = 0;
    virtual std::unique_ptr<QXPopupPanel> make(QXPopupRequest request) = 0;
};

class QXPopupPresenter {
public:
    using OnClose = std::function<void(QXPopupClose)>;
    using Content = std::function<Gtk::Widget*()>;

    // `clock` is the one the menus presented here read (the type-ahead's
    // pause, the press that a dismissal swallows) unless given their own.
    QXPopupPresenter(std::unique_ptr<QXPopupPanelMaker> maker, std::shared_ptr<orlen::Clock> clock);
    ~QXPopupPresenter();

    // Presents `content` hanging from the anchor's widget. When the anchor
    // names no widget in a window: closes the open popup with `replaced`, uses
    // up a token, calls `onClose(dismissed)` and returns that token.
    std::int64_t present(const QXAnchor& anchor, const QXMenuStyle& style, ColorScheme scheme, double minWidth,
                         OnClose onClose, Content content);
    // Presents against `rect` (in `parent`'s coordinates).
    std::int64_t present(const QXRect& rect, Gtk::Window* parent, const QXMenuStyle& style, ColorScheme scheme,
                         double minWidth, OnClose onClose, Content content);

    // Closes the open popup when `ifToken` is none or names it; the owner's
    // callback is the last thing done, so it may present again.
    void close(QXPopupClose reason, std::optional<std::int64_t> ifToken = std::nullopt);
    void refit();

    bool isOpen() const { return panel_ != nullptr; }
    const std::shared_ptr<orlen::Clock>& clock() const { return clock_; }
    // The open popup's widget on the display (its popover), for tests and
    // benchmarks; none when closed. Each presenter answers for its own popup.
    Gtk::Widget* openSurface() const { return panel_ ? panel_->surface() : nullptr; }
    const QXPopupLedger& ledger() const { return ledger_; }

private:
    std::int64_t open(QXPopupRequest request, OnClose onClose);

    std::unique_ptr<QXPopupPanelMaker> maker_;
    std::shared_ptr<orlen::Clock> clock_;
    std::unique_ptr<QXPopupPanel> panel_;
    OnClose onClose_;
    QXPopupLedger ledger_;
};

}  // namespace qx
