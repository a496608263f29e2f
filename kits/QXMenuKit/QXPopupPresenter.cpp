/*
 * Runs a popup from request to close. Both ways of presenting fill a request and pass it on to be
 * opened, which closes the earlier popup, takes a new token and has the maker build the panel.
 * Closes by the owner and closes reported by the panel meet in one place, where the token decides
 * whether they still apply.
 */
#include "QXMenuKit/QXPopupPresenter.hpp"

#include <stdexcept>

namespace qx {

const char* name(QXPopupClose reason) {
    switch (reason) {
        case QXPopupClose::dismissed: return "dismissed";
        case QXPopupClose::outside: return "outside";
        case QXPopupClose::ownField: return "ownField";
        case QXPopupClose::replaced: return "replaced";
        case QXPopupClose::parentClosed: return "parentClosed";
    }
    return "?";
}

QXPopupPresenter::QXPopupPresenter(std::unique_ptr<QXPopupPanelMaker> maker, std::shared_ptr<orlen::Clock> clock)
    : maker_(std::move(maker)), clock_(std::move(clock)) {
    if (!clock_) throw std::invalid_argument("QXPopupPresenter: no clock was given");
}

QXPopupPresenter::~QXPopupPresenter() {
    // The owner's onClose is not called on this path.
    if (panel_) panel_->remove();
}

std::int64_t QXPopupPresenter::present(const QXAnchor& anchor, const QXMenuStyle& style, ColorScheme scheme,
                                       double minWidth, OnClose onClose, Content content) {
    Gtk::Widget* widget = anchor.widget();
    if (!widget || !maker_->canAnchor(widget)) {
        // The earlier popup closes even though no new one can open, and the token taken below
        // makes its late events stale.
        close(QXPopupClose::replaced);
        ++ledger_.current;
        if (onClose) onClose(QXPopupClose::dismissed);
        return ledger_.current;
    }
    QXPopupRequest request;
    request.anchor = widget;
    request.style = style;
    request.scheme = scheme;
    request.minWidth = minWidth;
    request.content = std::move(content);
    return open(std::move(request), std::move(onClose));
}

std::int64_t QXPopupPresenter::present(const QXRect& rect, Gtk::Window* parent, const QXMenuStyle& style,
                                       ColorScheme scheme, double minWidth, OnClose onClose, Content content) {
    QXPopupRequest request;
    request.parent = parent;
    request.rect = rect;
    request.style = style;
    request.scheme = scheme;
    request.minWidth = minWidth;
    request.content = std::move(content);
    return open(std::move(request), std::move(onClose));
}

std::int64_t QXPopupPresenter::open(QXPopupRequest request, OnClose onClose) {
    close(QXPopupClose::replaced);
    const std::int64_t token = ++ledger_.current;
    request.token = token;
    // The token is bound here, so a report from an older panel no longer matches the ledger. The
    // call can destroy the panel that holds this function, so the panel must call a copy.
    request.closedBySurface = [this, token](QXPopupClose reason) { close(reason, token); };
    onClose_ = std::move(onClose);
    panel_ = maker_->make(std::move(request));
    if (!panel_) {
        // The surface could not be made: the owner learns at once, as for an
        // anchor in no window.
        OnClose callback = std::move(onClose_);
        onClose_ = nullptr;
        if (callback) callback(QXPopupClose::dismissed);
    }
    return token;
}

void QXPopupPresenter::close(QXPopupClose reason, std::optional<std::int64_t> ifToken) {
    if (ifToken && *ifToken != ledger_.current) return;
    if (!panel_) return;
    // Emptying panel_ first makes a nested close, set off by the removal, return at once.
    std::unique_ptr<QXPopupPanel> panel = std::move(panel_);
    panel->remove();
    // Focus goes back only when the owner dismissed the popup; after an outside press or a
    // replacement it stays where it went.
    if (reason == QXPopupClose::dismissed) panel->returnFocus();
    panel.reset();
    // Moved out before the call, because the callback may present again and store a new onClose_.
    OnClose callback = std::move(onClose_);
    onClose_ = nullptr;
    if (callback) callback(reason);
}

void QXPopupPresenter::refit() {
    if (panel_) panel_->refit();
}

}  // namespace qx
