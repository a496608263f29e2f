#pragma once
// The kit's picker for a date, a time of day or both: a field face showing the
// value ("Mar 4, 2025 · 9:30am") that opens the date popup under itself, one
// popup at a time. Every written value is clamped into the range; a day staged
// in the date-and-time popup is written by a time pick or by a close that
// counts as acceptance (a click elsewhere or on the field, another popup, the
// field closing it) and thrown away by Escape or a closing parent window.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/button.h>

#include "Platform/Clock.hpp"
#include "QXMenuKit/QXAnchor.hpp"
#include "QXMenuKit/QXDatePopup.hpp"
#include "QXMenuKit/QXFieldFace.hpp"

namespace qx {

// The caller's value. A plain binding (a date that cannot be empty) ignores
// writes of no date and offers no Clear.
struct QXDateBinding {
    std::function<std::optional<QXInstant>()> get;
    std::function<void(std::optional<QXInstant>)> set;
    bool allowsClear = true;

    static QXDateBinding optional(std::function<std::optional<QXInstant>()> get,
                                  std::function<void(std::optional<QXInstant>)> set) {
        return {std::move(get), std::move(set), true};
    }
    static QXDateBinding plain(std::function<QXInstant()> get, std::function<void(QXInstant)> set) {
        return {[get = std::move(get)]() -> std::optional<QXInstant> { return get(); },
                [set = std::move(set)](std::optional<QXInstant> v) {
                    if (v) set(*v);
                },
                false};
    }
};

struct QXDateFieldOptions {
    std::shared_ptr<orlen::Clock> clock;    // the presenter's when none
    std::optional<bool> pressReachesField;  // the display's answer when none
};

class QXDateField : public Gtk::Button {
public:
    static constexpr double minWidth = 220;
    static constexpr double swallowSeconds = 0.5;

    // Its popup goes through `presenter`, which outlives it.
    QXDateField(std::string label, QXDateBinding selection, QXDateComponents components,
                std::optional<QXInstantRange> range, int step, QXCalendar calendar, QXPopupPresenter& presenter,
                QXDateFieldOptions options = {});
    ~QXDateField() override;

    std::optional<std::string> faceText() const;
    std::string spokenValue() const;
    const QXFieldFace& face() const { return faceView_.face(); }
    bool isOpen() const { return open_; }
    const std::shared_ptr<QXDateStage>& stage() const { return stage_; }
    QXDatePopup* popup() const { return popupView_; }
    bool swallowing() const;
    // Assistive increment (+1) or decrement (−1).
    void adjust(int sign);
    void toggle();
    void refresh();

private:
    void setOpen(bool open);
    void closed(QXPopupClose reason);
    void write(std::optional<QXInstant> value);

    std::string label_;
    QXDateBinding selection_;
    QXDateComponents components_;
    std::optional<QXInstantRange> range_;
    int step_;
    QXCalendar calendar_;
    QXPopupPresenter& presenter_;
    std::shared_ptr<orlen::Clock> clock_;
    std::optional<bool> pressReaches_;
    QXFieldFaceView faceView_;
    QXAnchor anchor_;
    bool open_ = false;
    std::shared_ptr<QXDateStage> stage_ = std::make_shared<QXDateStage>();
    std::int64_t popup_ = 0;
    QXDatePopup* popupView_ = nullptr;
    std::optional<double> swallowSince_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
