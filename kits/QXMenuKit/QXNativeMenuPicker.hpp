#pragma once
// The toolkit's own pull-down menu in the kit's look: a menu button whose
// popover lists the options as radio items (the current one marked), its
// closed face a kit field showing the chosen option's label (the first
// option with that value), or the picker's label when none matches, drawn
// as a value, not a placeholder. A disabled option is listed but cannot be
// chosen.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/menubutton.h>

#include "QXMenuKit/QXFieldFace.hpp"
#include "QXMenuKit/QXMenuOption.hpp"

namespace qx {

// What the picker does apart from its value type.
class QXNativeMenuField : public Gtk::MenuButton {
public:
    static constexpr const char* actionGroup = "qxpick";
    const QXFieldFace& face() const { return faceView_.face(); }
    Glib::RefPtr<Gio::SimpleActionGroup> actions() const { return actions_; }
    // The action name of option `position` ("qxpick.option<position>").
    static std::string actionName(std::size_t position);
    // Chooses option `position` as its menu item does (nothing when disabled).
    void choose(std::size_t position);

protected:
    QXNativeMenuField(std::string label);
    // Labels and disabled flags in order, the selected position.
    void build(const std::vector<std::pair<std::string, bool>>& items);
    void refresh();
    virtual std::optional<std::size_t> current() const = 0;
    virtual std::string labelAt(std::size_t position) const = 0;
    virtual void write(std::size_t position) = 0;

private:
    std::string label_;
    QXFieldFaceView faceView_;
    Glib::RefPtr<Gio::Menu> menu_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    std::vector<Glib::RefPtr<Gio::SimpleAction>> items_;
};

template <class V>
class QXNativeMenuPicker : public QXNativeMenuField {
public:
    struct Binding {
        std::function<std::optional<V>()> get;
        std::function<void(const V&)> set;
    };

    QXNativeMenuPicker(std::string label, Binding selection, std::vector<QXMenuOption<V>> options)
        : QXNativeMenuField(std::move(label)), binding_(std::move(selection)), options_(std::move(options)) {
        std::vector<std::pair<std::string, bool>> items;
        for (const auto& o : options_) items.emplace_back(o.label, o.disabled);
        build(items);
    }
    // After the bound value changed elsewhere.
    void reload() { refresh(); }

protected:
    std::optional<std::size_t> current() const override {
        const std::optional<V> v = binding_.get ? binding_.get() : std::nullopt;
        if (!v) return std::nullopt;
        for (std::size_t i = 0; i < options_.size(); ++i)
            if (options_[i].value == *v) return i;
        return std::nullopt;
    }
    std::string labelAt(std::size_t position) const override { return options_[position].label; }
    void write(std::size_t position) override {
        if (binding_.set) binding_.set(options_[position].value);
    }

private:
    Binding binding_;
    std::vector<QXMenuOption<V>> options_;
};

}  // namespace qx
