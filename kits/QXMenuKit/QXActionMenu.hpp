#pragma once
// The kit's action-menu button: the caller's label as a plain button that
// shows its sections as an action list in the kit's one popup. A chosen row's
// action runs only once the popup has closed as `dismissed` (no popup showing,
// the keyboard back where it was); any other close drops it. A click on the
// button while its popup shows closes the popup for good: the click's own
// activation is swallowed for 0.5 s.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/button.h>

#include "Platform/Clock.hpp"
#include "QXMenuKit/QXAnchor.hpp"
#include "QXMenuKit/QXMenuAction.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "QXMenuKit/QXRunAfterClose.hpp"

namespace qx {

struct QXActionMenuOptions {
    std::shared_ptr<orlen::Clock> clock;        // the presenter's when none
    // Whether a press that closes the popup on this button also reaches
    // the button; the display's answer when none.
    std::optional<bool> pressReachesButton;
};

class QXActionMenu : public Gtk::Button {
public:
    using Options = QXActionMenuOptions;


    // Its popup goes through `presenter`, which outlives it.
    QXActionMenu(std::string accessibilityLabel, std::vector<QXMenuSection> sections, Gtk::Widget& label,
                 QXPopupPresenter& presenter, Options options = Options());
    ~QXActionMenu() override;

    static constexpr double swallowSeconds = 0.5;
    static constexpr double minWidth = 220;

    // The button's activation.
    void toggle();
    bool isOpen() const { return open_; }
    bool swallowing() const;
    std::int64_t popupToken() const { return popup_; }
    const std::vector<QXMenuSection>& sections() const { return sections_; }
    void setSections(std::vector<QXMenuSection> sections) { sections_ = std::move(sections); }

private:
    void setOpen(bool open);
    void closed(QXPopupClose reason);
    Gtk::Widget* makeList();

    std::vector<QXMenuSection> sections_;
    QXPopupPresenter& presenter_;
    std::shared_ptr<orlen::Clock> clock_;
    std::optional<bool> pressReachesButton_;
    bool open_ = false;
    std::shared_ptr<QXRunAfterClose> pending_ = std::make_shared<QXRunAfterClose>();
    QXAnchor anchor_;
    std::int64_t popup_ = 0;
    std::optional<double> swallowSince_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
