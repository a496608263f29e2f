#pragma once
// The kit's picker: a field showing the chosen option (or its name as a
// placeholder) with a down chevron; activating it opens the searchable option
// list in the kit's popup under the field. A pick writes the binding, closes
// the popup as `dismissed` and gives the field the keyboard back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/button.h>

#include "Platform/Clock.hpp"
#include "QXMenuKit/QXAnchor.hpp"
#include "QXMenuKit/QXFieldFace.hpp"
#include "QXMenuKit/QXMenuList.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"

namespace qx {

struct QXMenuPickerOptions {
    std::shared_ptr<orlen::Clock> clock;    // the presenter's when none
    // Whether a press that closes the popup on the field also reaches it; the
    // display's answer when none.
    std::optional<bool> pressReachesField;
};

// What the picker does apart from its value type.
class QXPickerField : public Gtk::Button {
public:
    static constexpr double minWidth = 220;
    static constexpr double swallowSeconds = 0.5;

    void toggle();
    bool isOpen() const { return open_; }
    bool swallowing() const;
    std::int64_t popupToken() const { return popup_; }
    const QXFieldFace& face() const { return faceView_.face(); }
    // The accessible value: the current option's label, or "None".
    std::string valueText() const;

    // Assistive increment (+1) or decrement (−1): among the enabled options,
    // the next or previous one, no wrap; from a selection that is none of them,
    // the first. Answers the position to select, or none for no change.
    static std::optional<std::size_t> adjusted(const std::vector<QXIndexOption>& options,
                                               std::optional<std::size_t> current, int step);
    void adjust(int step);

protected:
    QXPickerField(std::string label, std::size_t searchThreshold, QXPopupPresenter& presenter,
                  QXMenuPickerOptions options);
    ~QXPickerField() override;

    virtual std::vector<QXIndexOption> indexed() const = 0;
    virtual std::optional<std::size_t> current() const = 0;
    virtual void write(std::size_t position) = 0;
    void refresh();
    // Called first thing by the typed picker's destructor: from then on no
    // signal reaches the parts that are gone.
    void stop();

private:
    void setOpen(bool open);
    void closed(QXPopupClose reason);

    std::string label_;
    std::size_t threshold_;
    QXPopupPresenter& presenter_;
    std::shared_ptr<orlen::Clock> clock_;
    std::optional<bool> pressReaches_;
    QXFieldFaceView faceView_;
    QXAnchor anchor_;
    bool open_ = false;
    std::int64_t popup_ = 0;
    std::optional<double> swallowSince_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <class V>
class QXMenuPicker : public QXPickerField {
public:
    // The binding: how to read and write the chosen value.
    struct Binding {
        std::function<std::optional<V>()> get;
        std::function<void(const V&)> set;
    };

    // Its popup goes through `presenter`, which outlives it.
    QXMenuPicker(std::string label, Binding selection, std::vector<QXMenuOption<V>> options,
                 std::size_t searchThreshold, QXPopupPresenter& presenter,
                 QXMenuPickerOptions pickerOptions = QXMenuPickerOptions())
        : QXPickerField(std::move(label), searchThreshold, presenter, std::move(pickerOptions)),
          binding_(std::move(selection)),
          options_(std::move(options)) {
        refresh();
    }

    ~QXMenuPicker() override { stop(); }

    void setOptions(std::vector<QXMenuOption<V>> options) {
        options_ = std::move(options);
        refresh();
    }
    // After the bound value changed elsewhere.
    void reload() { refresh(); }

protected:
    std::vector<QXIndexOption> indexed() const override { return QXMenuListIndex<V>::options(options_); }
    std::optional<std::size_t> current() const override {
        return QXMenuListIndex<V>::position(options_, binding_.get ? binding_.get() : std::nullopt);
    }
    void write(std::size_t position) override {
        if (position < options_.size() && binding_.set) binding_.set(options_[position].value);
        refresh();
    }

private:
    Binding binding_;
    std::vector<QXMenuOption<V>> options_;
};

}  // namespace qx
