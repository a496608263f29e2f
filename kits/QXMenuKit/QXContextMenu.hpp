#pragma once
// The kit's context menu: sections of action rows shown in the one popup at a
// point of a window, as a drill-down list (`QXDrillList`): a row with a
// submenu replaces the list with the submenu's rows under its title and a
// Back control; a level of 13 rows or more gets a filter field. A chosen row's
// action is parked and runs inside the popup's close, once the popover is
// gone and the window has the keyboard again; every other close runs nothing.
//
// The point is in the window's coordinates, not the screen's: Wayland has no
// global coordinates, and a window's own coordinates serve both display kinds.
// Because the anchor is an empty rectangle, a popup that loses the keyboard
// always closes as `outside`.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "QXMenuKit/QXMenuAction.hpp"
#include "QXMenuKit/QXMenuStyle.hpp"
#include "QXMenuKit/QXPath.hpp"

namespace Gtk {
class Button;
class ScrolledWindow;
class Text;
class Window;
}  // namespace Gtk

namespace qx {

class QXActionList;
class QXPopupPresenter;

class QXDrillList : public Gtk::Widget {
public:
    using OnRun = std::function<void(const QXMenuAction&)>;
    using OnCancel = std::function<void()>;
    struct Level {
        std::string title;
        std::vector<QXMenuSection> sections;
    };

    static constexpr std::size_t filterFrom = 13;
    static constexpr double minWidth = 240, idealWidth = 300, maxWidth = 420, listCap = 400;

    // `presenter` is refitted after every change of level or filter.
    QXDrillList(std::vector<QXMenuSection> root, std::optional<std::string> title, OnRun onRun, OnCancel onCancel,
                QXPopupPresenter& presenter);

    // ----- rules
    // Rows of a level, every section counted, before any filter.
    static std::size_t rowCount(const std::vector<QXMenuSection>& level);
    // The level as a filter shows it: titles or shortcut texts holding the
    // trimmed, lower-cased query; emptied sections dropped unless the query
    // is empty (then the level is shown whole).
    static std::vector<QXMenuSection> shown(const std::vector<QXMenuSection>& level, std::string_view query);

    // ----- state
    const std::vector<Level>& stack() const { return stack_; }
    const std::vector<QXMenuSection>& level() const { return stack_.empty() ? root_ : stack_.back().sections; }
    std::optional<std::string> titleLine() const;
    const std::string& query() const { return query_; }
    void setQuery(const std::string& query);
    // Opens a submenu row or reports a plain one through `onRun`.
    void pick(const QXMenuAction& row);
    // One level up; nothing at the top.
    void back();
    // Return in the filter field: picks the first shown row when enabled.
    void submitFilter();

    // The parts now on screen (none when absent).
    Gtk::Text* filterField() const { return filter_; }
    Gtk::Button* backButton() const { return back_; }
    QXActionList* list() const { return list_; }
    int refits() const { return refits_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void rebuild(bool focusList);
    void refitSoon();

    std::vector<QXMenuSection> root_;
    std::optional<std::string> title_;
    OnRun onRun_;
    OnCancel onCancel_;
    QXPopupPresenter& presenter_;
    std::vector<Level> stack_;
    std::string query_;
    Gtk::Box* body_ = nullptr;
    Gtk::Box* titleRow_ = nullptr;
    Gtk::Button* back_ = nullptr;
    Gtk::Text* filter_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    QXActionList* list_ = nullptr;
    bool building_ = false;
    int refits_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~QXDrillList() override;
};

// Context menus shown through one presenter, which outlives it.
class QXContextMenu {
public:
    static constexpr double minWidth = 240;

    explicit QXContextMenu(QXPopupPresenter& presenter) : presenter_(presenter) {}

    // Shows `sections` at `point` of `window` (window coordinates). Without a
    // scheme the window's appearance decides.
    void show(std::vector<QXMenuSection> sections, std::optional<std::string> title, Gtk::Window& window,
              QXPoint point, const QXMenuStyle& style, std::optional<ColorScheme> scheme);
    // The presenter's token of the context menu shown last.
    std::int64_t token() const { return *lastToken_; }

private:
    QXPopupPresenter& presenter_;
    // Shared with the menu's handlers, which may run after this is gone.
    std::shared_ptr<std::int64_t> lastToken_ = std::make_shared<std::int64_t>(0);
};

}  // namespace qx
