#pragma once
// The searchable option list that pickers open in their popup: an optional
// search box (shown above the threshold and focused on open), group headers,
// "No matches", rows with the selection marked, a scrolled column that keeps
// the highlighted row in view, and the keys of the option list (arrows, pages
// of 8, Home, End, Return, Escape, type-ahead). It reports picks and cancels
// and never closes anything. Options are handled by their index here;
// QXMenuList<V> gives them their values.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "Platform/Clock.hpp"
#include "QXMenuKit/QXMenuRules.hpp"
#include "QXMenuKit/QXPath.hpp"
#include "QXMenuKit/QXResolved.hpp"

namespace Gtk {
class ScrolledWindow;
class Text;
}  // namespace Gtk

namespace qx {

using QXIndexOption = QXMenuOption<std::size_t>;

struct QXOptionListMetrics {
    double rowFont = 15, searchFont = 14, groupFont = 12;  // scaled by the text size
    bool sheet = false;
    bool increasedContrast = false;
    static QXOptionListMetrics scaled(double textScale, bool sheet, bool increasedContrast);
};

struct QXOptionListLayout {
    enum class Kind { noMatches, header, row };
    struct Item {
        Kind kind;
        std::size_t option = 0;  // position in the visible options (rows and headers)
        QXRect frame;
    };
    std::vector<Item> items;
    double height = 0;
};

// The look, shared by the live list and still renders.
struct QXOptionListPaint {
    static QXOptionListLayout layout(const std::vector<QXIndexOption>& visible, const QXOptionListMetrics& m,
                                     double width);
    static double naturalWidth(const std::vector<QXIndexOption>& options, const QXOptionListMetrics& m);
    static double searchHeight(const QXOptionListMetrics& m);  // the box, without the space round it
    static void row(Gtk::Snapshot& s, const QXRect& frame, const QXIndexOption& option, bool selected, bool lit,
                    const QXResolved& r, const QXOptionListMetrics& m);
    static void header(Gtk::Snapshot& s, const QXRect& frame, const std::string& group, const QXResolved& r,
                       const QXOptionListMetrics& m);
    static void noMatches(Gtk::Snapshot& s, const QXRect& frame, const QXResolved& r);
    // The search box's face: `text` (or the "Search" placeholder when empty).
    static void searchBox(Gtk::Snapshot& s, const QXRect& frame, const std::string& text, bool focused,
                          const QXResolved& r, const QXOptionListMetrics& m, bool drawText = true);
    // The height `paint` answers for the same arguments.
    static double stillHeight(double width, const std::vector<QXIndexOption>& options, std::size_t searchThreshold,
                              const std::optional<std::string>& previewQuery, const QXOptionListMetrics& m);
    // The whole list drawn still, with a preview query and highlight; no
    // field, no scrolling. Answers its height.
    static double paint(Gtk::Snapshot& s, double width, const std::vector<QXIndexOption>& options,
                        std::optional<std::size_t> selection, std::size_t searchThreshold,
                        const std::optional<std::string>& previewQuery, std::optional<std::size_t> previewHighlight,
                        const QXResolved& r, const QXOptionListMetrics& m);
};

class QXOptionList : public Gtk::Box {
public:
    struct Options {
        std::vector<QXIndexOption> options;
        std::optional<std::size_t> selection;
        std::string label;
        bool sheet = false;
        std::size_t searchThreshold = 12;
        std::function<void(std::size_t)> onPick;
        std::function<void()> onCancel;
        std::shared_ptr<orlen::Clock> clock;  // required: the type-ahead's pause
    };
    static constexpr double typeAheadWindow = 1.0;

    explicit QXOptionList(Options options);
    ~QXOptionList() override;

    bool showsSearch() const { return showsSearch_; }
    const std::optional<std::size_t>& highlighted() const { return highlighted_; }
    const std::vector<QXIndexOption>& visible() const { return visible_; }
    std::vector<std::size_t> pickable() const;
    const std::string& query() const { return query_; }
    Gtk::Text* searchField() { return text_; }
    Gtk::ScrolledWindow& scroller() { return *scroller_; }
    Gtk::Widget& rows();
    // A row's frame in the rows area, by option index.
    std::optional<QXRect> frameOf(std::size_t option) const;

    // One key press as the list's key controller sees it (keycode for telling
    // a first press from the toolkit's repeats); answers whether it was used.
    bool press(unsigned keyval, unsigned keycode, unsigned modifiers);
    void release(unsigned keycode);
    void setQuery(const std::string& query);

    // ----- rules (tested alone)
    // The highlight after `step` among `pickable`: no wrap; from no highlight
    // a forward step starts before the first, a backward one after the last.
    static std::optional<std::size_t> moved(const std::vector<std::size_t>& pickable,
                                            const std::optional<std::size_t>& highlighted, int step);
    // Whether a key starts type-ahead: a letter or digit without a modifier
    // other than Shift or Lock; answers its lower-cased text.
    static std::optional<std::string> typeAheadText(unsigned keyval, unsigned modifiers);
    // The type-ahead buffer after `text` arrives at `now` (exactly the window
    // still appends).
    static std::string typeAheadBuffer(const std::string& buffer, double lastAt, double now, const std::string& text);

private:
    class Rows;
    class SearchBox;
    void refilter();
    void setHighlighted(std::optional<std::size_t> h, bool scroll = true);
    void activate(std::optional<std::size_t> option);
    void scrollToHighlight();
    void pointerAt(double y);
    std::optional<std::size_t> rowAt(double y) const;
    QXOptionListMetrics metrics() const;

    Options o_;
    std::shared_ptr<orlen::Clock> clock_;
    bool showsSearch_ = false;
    std::string query_;
    std::vector<QXIndexOption> visible_;
    std::vector<std::pair<std::string, std::string>> folded_;  // label, detail
    std::optional<std::size_t> highlighted_;
    std::string typeAhead_;
    double typeAheadAt_ = -1e18;
    std::set<unsigned> pressed_;
    SearchBox* search_ = nullptr;
    Gtk::Text* text_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    Rows* rows_ = nullptr;
    guint scrollTick_ = 0;
};

}  // namespace qx
