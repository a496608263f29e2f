/*
 * Lays out, paints and runs a menu given as sections of actions. The static functions hold the
 * rules and work from their arguments alone, and the widget feeds them its sections_, highlighted_
 * and metrics(). size_allocate_vfunc stores the result of layout(), and hit testing, scrolling and
 * painting all read those frames. Keys and pointer both end in setHighlighted() or onRun_. Each
 * action also has a child Row, which paints it and stands for it in the accessibility tree; rows
 * refer to their action by index, so they must be rebuilt whenever the sections change.
 */
#include "QXMenuKit/QXActionList.hpp"

#include <algorithm>
#include <cmath>

#include <gdk/gdkkeysyms.h>
#include <glibmm/extraclassinit.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>
#include <pangomm/layout.h>

#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXSymbol.hpp"

namespace qx {

namespace {

// Titles start at 12 in a section without icons and at 12 + 20 + 10 = 42 in one with them.
// naturalWidth() and paintRow() must use these alike, or titles get less room than was measured.
constexpr double kIconColumn = 20;
constexpr double kSpacing = 10;
constexpr double kSideInset = 12;
constexpr double kRowRadius = 9;
constexpr double kDisabledOpacity = 0.45;

// Shortcut and chevron follow the row font: at 15 they are 13 and 11. The header font stays at 12
// whatever the metrics.
QXFont rowFont(const QXActionListMetrics& m) { return QXFont::system(m.rowFont); }
QXFont shortcutFont(const QXActionListMetrics& m) { return QXFont::system(m.rowFont - 2); }
QXFont headerFont() { return QXFont::system(12, 600); }
double chevronSize(const QXActionListMetrics& m) { return m.rowFont - 4; }

// Works on UTF-8, so accented letters are raised too. GLib allocates the result, which is copied
// and then freed.
std::string upper(const std::string& s) {
    gchar* up = g_utf8_strup(s.c_str(), static_cast<gssize>(s.size()));
    std::string out(up);
    g_free(up);
    return out;
}

// The section header's text: upper case, tracked 0.5.
Glib::RefPtr<Pango::Layout> headerLayout(const std::string& title, double maxWidth) {
    // Callers that want the title's full size pass 0 as the width.
    auto layout = QXText::layout(upper(title), headerFont(), maxWidth);
    PangoAttrList* attrs = pango_attr_list_new();
    // Pango counts in 1024ths of a unit, so 0.5 is written as 512. The list takes over the
    // attribute, and the layout keeps its own reference to the list, which is why ours is dropped
    // below.
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(0.5 * PANGO_SCALE)));
    pango_layout_set_attributes(layout->gobj(), attrs);
    pango_attr_list_unref(attrs);
    return layout;
}

double textWidth(const std::string& text, const QXFont& font) {
    return QXText::measure(QXText::layout(text, font)).width;
}

// Measured on a sample with an ascender and a descender, not on the titles, so all rows are
// equally high. A text height of 20 gives 20 + 16 = 36, raised to 40, in a menu, and 20 + 22 = 42,
// raised to 50, in a sheet; a height of 30 gives 46 and 52.
double rowHeight(const QXActionListMetrics& m) {
    const double pad = m.sheet ? 11 : 8;
    const double minimum = m.sheet ? 50 : 40;
    const double text = QXText::measure(QXText::layout("Ag", rowFont(m))).height;
    return std::max(minimum, std::ceil(text + 2 * pad));
}

// Leaves 8 above the text and 4 below; paintHeader() starts the text at the same 8.
double headerHeight() { return 8 + std::ceil(QXText::measure(headerLayout("Ag", 0)).height) + 4; }

// layout() and paintSeparator() both take the thickness from here, so the line fits the space left
// for it.
double separatorThickness(bool increasedContrast) { return increasedContrast ? 1.5 : 1.0; }

// One action with an icon gives its whole section the icon column, so the titles line up.
bool hasIcons(const QXMenuSection& section) {
    return std::any_of(section.actions.begin(), section.actions.end(),
                       [](const QXMenuAction& a) { return a.systemImage.has_value(); });
}

}  // namespace

// ----- rules

std::vector<std::string> QXActionList::runnable(const std::vector<QXMenuSection>& sections) {
    // The order on screen, which is also the order the keyboard walks through.
    std::vector<std::string> ids;
    for (const auto& s : sections)
        for (const auto& a : s.actions)
            if (!a.disabled) ids.push_back(a.id);
    return ids;
}

// Steps among the enabled actions and stops at the ends instead of wrapping. With no usable
// highlight it enters from the side the step comes from: among five, +1 gives index 0 and -1 gives
// 5 - 1 = 4.
std::optional<std::string> QXActionList::moved(const std::vector<QXMenuSection>& sections,
                                               const std::optional<std::string>& highlighted, int step) {
    auto ids = runnable(sections);
    // With nothing to run there is nowhere to go, and the clamp below needs at least one entry.
    if (ids.empty()) return highlighted;
    const int count = static_cast<int>(ids.size());
    int target;
    // A highlight that names a disabled or absent action is not found and counts as none.
    auto at = highlighted ? std::find(ids.begin(), ids.end(), *highlighted) : ids.end();
    if (at != ids.end())
        target = static_cast<int>(at - ids.begin()) + step;
    else
        target = step < 1 ? count + step : step - 1;
    target = std::clamp(target, 0, count - 1);
    return ids[static_cast<size_t>(target)];
}

// The pointer leads into the caller's sections and lasts only as long as they stay unchanged. If
// an id occurs twice, the first enabled action wins.
const QXMenuAction* QXActionList::chosen(const std::vector<QXMenuSection>& sections,
                                         const std::optional<std::string>& highlighted) {
    if (!highlighted) return nullptr;
    for (const auto& s : sections)
        for (const auto& a : s.actions)
            if (!a.disabled && a.id == *highlighted) return &a;
    return nullptr;
}

// ----- look

QXActionListLayout QXActionList::layout(const std::vector<QXMenuSection>& sections, const QXActionListMetrics& m,
                                        double width) {
    // Stacks everything from y = 0 with no gaps between frames. Two untitled sections of one row
    // each, with rows 40 high and normal contrast, come to 40 + 11 + 40 = 91.
    QXActionListLayout out;
    out.width = width;
    double y = 0;
    const double rowH = rowHeight(m);
    for (size_t si = 0; si < sections.size(); ++si) {
        const auto& section = sections[si];
        const int s = static_cast<int>(si);
        if (si > 0) {
            const double t = separatorThickness(m.increasedContrast);
            // The frame includes the space of 5 above and below the line, so it is 11 high, or
            // 11.5 with increased contrast. Row -1 marks an item that has no action behind it.
            out.items.push_back({QXActionListLayout::Kind::separator, s, -1, {0, y, width, 5 + t + 5}});
            y += 10 + t;
        }
        if (section.title) {
            const double h = headerHeight();
            out.items.push_back({QXActionListLayout::Kind::header, s, -1, {0, y, width, h}});
            y += h;
        }
        const bool icons = hasIcons(section);
        for (size_t ri = 0; ri < section.actions.size(); ++ri) {
            out.items.push_back({QXActionListLayout::Kind::row, s, static_cast<int>(ri), {0, y, width, rowH}, icons});
            y += rowH;
        }
    }
    out.height = y;
    return out;
}

// Adds up the same parts that paintRow() places. A title 100 wide with an icon column and a
// shortcut 30 wide needs 24 + 100 + 30 + 40 = 194.
double QXActionList::naturalWidth(const std::vector<QXMenuSection>& sections, const QXActionListMetrics& m) {
    double widest = 0;
    for (const auto& section : sections) {
        if (section.title)
            widest = std::max(widest, 2 * kSideInset + QXText::measure(headerLayout(*section.title, 0)).width);
        const bool icons = hasIcons(section);
        for (const auto& a : section.actions) {
            double w = 2 * kSideInset + textWidth(a.title, rowFont(m));
            if (icons) w += kIconColumn + kSpacing;
            if (a.shortcut) w += kSpacing + textWidth(*a.shortcut, shortcutFont(m));
            if (a.submenu) w += kSpacing + chevronSize(m);
            widest = std::max(widest, w);
        }
    }
    // Rounded up, so that cutting it to whole pixels later does not take room from the widest row.
    return std::ceil(widest);
}

// Works inwards from both ends: x moves right past the icon column, right moves left past the
// chevron and then the shortcut, and the title takes what is left between them.
void QXActionList::paintRow(Gtk::Snapshot& s, const QXRect& f, const QXMenuAction& row, bool highlighted,
                            bool iconColumn, const QXResolved& r, const QXActionListMetrics& m) {
    // Painted before the opacity is pushed, so the highlight itself is never dimmed.
    if (highlighted) QXPaint::roundedFill(s, f, kRowRadius, r.t.hover);
    if (row.disabled) QXPaint::pushOpacity(s, kDisabledOpacity);
    const QXColor ink = row.destructive ? r.t.dangerInk : r.t.ink;
    double x = f.x + kSideInset;
    double right = f.maxX() - kSideInset;
    // A row without an icon still skips the column when its section has one.
    if (iconColumn) {
        if (row.systemImage)
            QXSymbol::draw(s, *row.systemImage, {x, f.y, kIconColumn, f.height}, m.rowFont - 1,
                           row.destructive ? r.t.dangerInk : r.t.muted);
        x += kIconColumn + kSpacing;
    }
    if (row.submenu) {
        const double c = chevronSize(m);
        QXPaint::glyph(s, QXGlyph::chevronRight, {right - c, f.y, c, f.height}, c, 2.6, r.t.muted);
        right -= c + kSpacing;
    }
    if (row.shortcut) {
        // The shortcut is cut to the space that remains, and the inner maximum keeps its width
        // from going negative in a very narrow list.
        const double w = std::min(textWidth(*row.shortcut, shortcutFont(m)), std::max(0.0, right - x));
        QXPaint::text(s, *row.shortcut, shortcutFont(m), {right - w, f.y, w, f.height}, r.t.muted,
                      QXTextAlign::trailing);
        right -= w + kSpacing;
    }
    QXPaint::text(s, row.title, rowFont(m), {x, f.y, std::max(0.0, right - x), f.height}, ink);
    if (row.disabled) QXPaint::popOpacity(s);
}

void QXActionList::paintHeader(Gtk::Snapshot& s, const QXRect& f, const std::string& title, const QXResolved& r) {
    // Held at 1 or more, since 0 is what the measuring calls pass for a title in full.
    const double maxWidth = std::max(1.0, f.width - 2 * kSideInset);
    QXPaint::text(s, headerLayout(title, maxWidth), {f.x + kSideInset, f.y + 8}, r.t.muted);
}

void QXActionList::paintSeparator(Gtk::Snapshot& s, const QXRect& f, const QXResolved& r) {
    const double t = separatorThickness(r.increasedContrast);
    const QXColor c = r.increasedContrast ? r.t.ink.opacity(0.45) : r.t.line;
    // Drawn 5 down from the top of the frame, in the middle of the space layout() set aside, and 6
    // in from each side.
    QXPaint::roundedFill(s, {f.x + 6, f.y + 5, std::max(0.0, f.width - 12), t}, 0, c);
}

// Needs no widget: it lays out and paints in one pass and returns the height used. The widget does
// not call it, as its rows paint themselves.
double QXActionList::paint(Gtk::Snapshot& s, double width, const std::vector<QXMenuSection>& sections,
                           const std::optional<std::string>& highlighted,
                           const std::optional<std::string>& previewHighlight, const QXResolved& r,
                           const QXActionListMetrics& m) {
    auto l = layout(sections, m, width);
    for (const auto& item : l.items) {
        const auto& section = sections[static_cast<size_t>(item.section)];
        switch (item.kind) {
            case QXActionListLayout::Kind::separator: paintSeparator(s, item.frame, r); break;
            // Reading the title is sound because layout() emits a header only for a section that
            // has one.
            case QXActionListLayout::Kind::header: paintHeader(s, item.frame, *section.title, r); break;
            case QXActionListLayout::Kind::row: {
                const auto& a = section.actions[static_cast<size_t>(item.row)];
                // The highlight is matched by id and the preview by title. QXActionList::lit()
                // makes the same test for the widget, so the two need to change together.
                const bool lit = (highlighted && *highlighted == a.id) || (previewHighlight && *previewHighlight == a.title);
                paintRow(s, item.frame, a, lit, item.iconColumn, r, m);
                break;
            }
        }
    }
    return l.height;
}

// ----- rows

// The row's class set-up: "row.activate", what a screen reader's default
// action on a menu item runs, as an action of the class.
class QXActionRowClass : public Glib::ExtraClassInit {
public:
    explicit QXActionRowClass(GtkWidgetActionActivateFunc activate);
};

// One row as the accessibility tree sees it (a menu item), drawn by the list's
// row painter.
class QXActionList::Row : public QXActionRowClass, public Gtk::Widget {
public:
    // The name gives rows a GType of their own, on which the class action is installed.
    // QXActionRowClass comes before Gtk::Widget among the bases, so its set-up is registered
    // before the object is created.
    Row(QXActionList& list, int section, int row)
        : Glib::ObjectBase("QXActionRow"), QXActionRowClass(&Row::activated), list_(list), section_(section), row_(row) {
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_MENU_ITEM, nullptr);
        // Reads the list's sections already, so sections_ must be in place before any row is made.
        const QXMenuAction& a = action();
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, a.title.c_str(), -1);
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       a.destructive ? "Destructive" : "", -1);
        if (a.disabled) gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_DISABLED, TRUE, -1);
        set_focusable(false);
        set_can_target(false);  // the list takes the pointer
    }
    // Looked up by index at each use and not stored, so the row is valid only while the list holds
    // the sections it was built from.
    const QXMenuAction& action() const {
        return list_.sections_[static_cast<size_t>(section_)].actions[static_cast<size_t>(row_)];
    }
    // "row.activate": what a click on the row does.
    static void activated(GtkWidget* widget, const char*, GVariant*) {
        // Finds the C++ object that belongs to the GTK widget without taking a reference; anything
        // that is not a Row is ignored.
        auto* row = dynamic_cast<Row*>(Glib::wrap_auto(G_OBJECT(widget), false));
        if (!row) return;
        const QXMenuAction& a = row->action();
        // A screen reader can activate a row without the pointer or the keyboard, so the disabled
        // test is repeated here.
        if (!a.disabled && row->list_.onRun_) row->list_.onRun_(a);
    }
    bool iconColumn = false;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        // A child paints in its own coordinates, so the frame starts at 0, 0 and not at the item's
        // place in the list.
        QXActionList::paintRow(*snapshot, {0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())},
                               action(), list_.lit(action()), iconColumn, list_.resolved(), list_.metrics());
    }

private:
    QXActionList& list_;
    int section_, row_;
};

QXActionRowClass::QXActionRowClass(GtkWidgetActionActivateFunc activate)
    : Glib::ExtraClassInit(
          [](void* klass, void* data) {
              // Runs when the GType's class is set up, not for each row. The handler arrives
              // through the untyped data pointer and is cast back; the null says the action takes
              // no parameter.
              gtk_widget_class_install_action(GTK_WIDGET_CLASS(klass), "row.activate", nullptr,
                                              reinterpret_cast<GtkWidgetActionActivateFunc>(data));
          },
          reinterpret_cast<void*>(activate)) {}

// ----- widget

QXActionList::QXActionList(std::vector<QXMenuSection> sections, bool sheet, OnRun onRun, OnCancel onCancel,
                           std::optional<std::string> previewHighlight)
    : Glib::ObjectBase("QXActionList"),
      sections_(std::move(sections)),
      sheet_(sheet),
      onRun_(std::move(onRun)),
      onCancel_(std::move(onCancel)),
      previewHighlight_(std::move(previewHighlight)) {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_MENU, nullptr);
    set_focusable(true);
    // Clicking an action leaves the focus where it is; the list asks for it on mapping instead.
    set_focus_on_click(false);
    add_css_class("qx-action-list");
    rebuildRows();

    auto keys = Gtk::EventControllerKey::create();
    // Connected ahead of the default handler, so the value press() returns settles whether the key
    // travels on.
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) { return press(keyval); }, false);
    add_controller(keys);

    auto motion = Gtk::EventControllerMotion::create();
    // Entering counts like moving, so a pointer that comes in and rests still highlights its row.
    motion->signal_enter().connect([this](double x, double y) { pointerAt(x, y); });
    motion->signal_motion().connect([this](double x, double y) { pointerAt(x, y); });
    add_controller(motion);

    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    // The place of the release decides which action runs, not the place of the press.
    click->signal_released().connect([this](int, double x, double y) {
        const QXMenuAction* a = rowAt(x, y);
        if (a && !a->disabled && onRun_) onRun_(*a);
    });
    add_controller(click);

    // Shown, the list asks for the keyboard.
    signal_map().connect([this] { grab_focus(); });
    QXEnvironment::redrawOnChange(*this);
}

QXActionList::~QXActionList() = default;

// The order matters: rows index into sections_, so they go before it is replaced and are made
// again afterwards.
void QXActionList::setSections(std::vector<QXMenuSection> sections) {
    releaseRows();
    sections_ = std::move(sections);
    // The cached sizes are checked only against the metrics, so new sections have to clear them.
    measured_.reset();
    rebuildRows();
    // The highlight survives if its id still names an enabled action.
    if (highlighted_ && !chosen(sections_, highlighted_)) highlighted_.reset();
    queue_resize();
    queue_draw();
}

void QXActionList::releaseRows() {
    // Unparenting gives up the parent's hold on a managed row, so the pointers are cleared
    // straight after.
    for (Row* r : rows_) r->unparent();
    rows_.clear();
}

// Creates the rows in the order in which layout() emits them; size_allocate_vfunc pairs the two by
// position.
void QXActionList::rebuildRows() {
    for (size_t si = 0; si < sections_.size(); ++si)
        for (size_t ri = 0; ri < sections_[si].actions.size(); ++ri) {
            auto* row = Gtk::make_managed<Row>(*this, static_cast<int>(si), static_cast<int>(ri));
            row->iconColumn = hasIcons(sections_[si]);
            row->set_parent(*this);
            rows_.push_back(row);
        }
}

QXActionListMetrics QXActionList::metrics() const {
    QXEnvironment env = QXEnvironment::of(*this);
    // A text scale of 1.2 makes the row font 18, and the row height, shortcut and chevron follow
    // from it.
    return {15 * env.appearance.textScale, sheet_, env.appearance.increasedContrast};
}

QXResolved QXActionList::resolved() const { return QXEnvironment::of(*this).resolved(); }

bool QXActionList::lit(const QXMenuAction& row) const {
    return (highlighted_ && *highlighted_ == row.id) || (previewHighlight_ && *previewHighlight_ == row.title);
}

// Pointer motion arrives here many times over the same row, and the first test spares those
// repaints. The highlight changes no sizes, so repainting is enough.
void QXActionList::setHighlighted(std::optional<std::string> id) {
    if (id == highlighted_) return;
    highlighted_ = std::move(id);
    for (Row* r : rows_) r->queue_draw();
}

// Returns true for a key the list uses, which ends its journey, and false for the rest. Keys that
// move the highlight break out of the switch to reach the scrolling below.
bool QXActionList::press(unsigned keyval) {
    switch (keyval) {
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down: setHighlighted(moved(sections_, highlighted_, +1)); break;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up: setHighlighted(moved(sections_, highlighted_, -1)); break;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home: {
            auto ids = runnable(sections_);
            // With nothing enabled, Home and End clear the highlight.
            setHighlighted(ids.empty() ? std::nullopt : std::optional<std::string>(ids.front()));
            break;
        }
        case GDK_KEY_End:
        case GDK_KEY_KP_End: {
            auto ids = runnable(sections_);
            setHighlighted(ids.empty() ? std::nullopt : std::optional<std::string>(ids.back()));
            break;
        }
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            // Enter counts as used even when no action is highlighted, so it does not reach
            // anything around the list.
            if (const QXMenuAction* a = chosen(sections_, highlighted_); a && onRun_) onRun_(*a);
            return true;
        case GDK_KEY_Escape:
            if (onCancel_) onCancel_();
            return true;
        default: return false;
    }
    scrollToHighlight();
    return true;
}

// Returns disabled rows as well, so callers test for that themselves. The lower edge is excluded:
// with rows at 0 to 40 and 40 to 80, y = 40 belongs to the second.
const QXMenuAction* QXActionList::rowAt(double x, double y) const {
    if (x < 0 || x >= get_width()) return nullptr;
    for (const auto& item : layout_.items)
        if (item.kind == QXActionListLayout::Kind::row && y >= item.frame.minY() && y < item.frame.maxY())
            return &sections_[static_cast<size_t>(item.section)].actions[static_cast<size_t>(item.row)];
    return nullptr;
}

// Finds nothing until the first allocation has filled layout_.
std::optional<QXRect> QXActionList::frameOf(const std::string& id) const {
    for (const auto& item : layout_.items)
        if (item.kind == QXActionListLayout::Kind::row &&
            sections_[static_cast<size_t>(item.section)].actions[static_cast<size_t>(item.row)].id == id)
            return item.frame;
    return std::nullopt;
}

void QXActionList::pointerAt(double x, double y) {
    const QXMenuAction* a = rowAt(x, y);
    // Over a header, a separator or a disabled row the previous highlight stays, so the keyboard
    // goes on from there.
    if (a && !a->disabled) setHighlighted(a->id);
}

void QXActionList::scrollToHighlight() {
    if (!highlighted_) return;
    auto frame = frameOf(*highlighted_);
    if (!frame) return;
    Gtk::Widget* up = get_parent();
    Gtk::ScrolledWindow* scroller = nullptr;
    // Looks at no more than three ancestors, since a viewport may sit between the list and its
    // scroller, and a scrolled window further out is left alone.
    for (int i = 0; up && i < 3 && !scroller; ++i, up = up->get_parent()) scroller = dynamic_cast<Gtk::ScrolledWindow*>(up);
    if (!scroller) return;
    auto adj = scroller->get_vadjustment();
    // The least movement that shows the whole row.
    graphene_point_t in = GRAPHENE_POINT_INIT(0.f, static_cast<float>(frame->y)), out;
    double top = frame->y;
    if (Gtk::Widget* child = scroller->get_child();
        child && gtk_widget_compute_point(gobj(), child->gobj(), &in, &out))
        top = out.y;
    const double value = adj->get_value(), page = adj->get_page_size();
    if (top < value)
        adj->set_value(top);
    else if (top + frame->height > value + page)
        adj->set_value(top + frame->height - page);
}

// Rows have one fixed height and do not wrap, so the height does not depend on the width.
Gtk::SizeRequestMode QXActionList::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void QXActionList::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                 int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    // The toolkit measures many times per layout: the sizes are kept for the
    // metrics they were made with.
    const auto m = metrics();
    // The metrics are compared field by field; a new text scale, for example, measures again. A
    // width of 0 will do for the layout, as only its height is read.
    if (!measured_ || measured_->metrics.rowFont != m.rowFont || measured_->metrics.sheet != m.sheet ||
        measured_->metrics.increasedContrast != m.increasedContrast)
        measured_ = Measured{m, naturalWidth(sections_, m), std::ceil(layout(sections_, m, 0).height)};
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The list accepts any width; paintRow() then shortens the title's space first.
        minimum = 0;
        natural = static_cast<int>(measured_->width);
    } else {
        minimum = natural = static_cast<int>(measured_->height);
    }
}

void QXActionList::size_allocate_vfunc(int width, int, int) {
    // These frames serve until the next allocation, so painting and hit testing agree on where
    // things are.
    layout_ = layout(sections_, metrics(), width);
    size_t next = 0;
    for (const auto& item : layout_.items) {
        // Headers and separators have no widget, so only row items move on to the next Row; the
        // bound guards the lookup.
        if (item.kind != QXActionListLayout::Kind::row || next >= rows_.size()) continue;
        Row* row = rows_[next++];
        // Frames are fractional and allocations whole pixels: a row at y = 51.5 is placed at 52.
        Gtk::Allocation a(static_cast<int>(std::lround(item.frame.x)), static_cast<int>(std::lround(item.frame.y)),
                          static_cast<int>(std::lround(item.frame.width)), static_cast<int>(std::lround(item.frame.height)));
        row->size_allocate(a, -1);
    }
}

void QXActionList::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Resolved once here for the headers and separators; each Row resolves its own when it paints.
    const QXResolved r = resolved();
    for (const auto& item : layout_.items) {
        if (item.kind == QXActionListLayout::Kind::separator) paintSeparator(*snapshot, item.frame, r);
        if (item.kind == QXActionListLayout::Kind::header)
            paintHeader(*snapshot, item.frame, *sections_[static_cast<size_t>(item.section)].title, r);
    }
    // A container has to pass the snapshot on to its children, or the rows would not appear.
    for (Row* row : rows_) snapshot_child(*row, snapshot);
}

}  // namespace qx
