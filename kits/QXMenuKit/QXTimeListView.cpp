#include "QXMenuKit/QXTimeListView.hpp"

#include <climits>

#include <gtk/gtk.h>
#include <glibmm/markup.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/text.h>

#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXText.hpp"

namespace qx {

namespace {

constexpr double fontSize = 13, padX = 10, padY = 8, outerTop = 2, outerSide = 2, outerBottom = 6, radius = 8;

QXRect boxFrame(double width, double height) {
    return {outerSide, outerTop, width - 2 * outerSide, height - outerTop - outerBottom};
}

void paintBox(Gtk::Snapshot& s, const QXRect& frame, bool focused, const QXResolved& r) {
    QXPaint::roundedFill(s, frame, radius, r.t.bg);
    QXColor border = focused ? r.t.accent : r.increasedContrast ? r.t.ink.opacity(0.45) : r.t.line;
    QXPaint::insideStroke(s, frame, radius, r.increasedContrast ? 1.5 : 1, border);
}

double lineHeight() { return QXText::measure(QXText::layout("Type a time", QXFont::system(fontSize))).height; }

}  // namespace

// The rounded box round the text field.
class QXTimeListView::TypeBox : public Gtk::Widget {
public:
    TypeBox() : Glib::ObjectBase("QXTypeTimeBox") {
        text_.set_parent(*this);
        signal_destroy().connect([this] { release(); });
        set_hexpand(true);
        gtk_accessible_update_property(GTK_ACCESSIBLE(text_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Type a time", -1);
        auto focus = Gtk::EventControllerFocus::create();
        focus->signal_enter().connect([this] { queue_draw(); });
        focus->signal_leave().connect([this] { queue_draw(); });
        text_.add_controller(focus);
        QXEnvironment::redrawOnChange(*this);
    }
    ~TypeBox() override { release(); }
    Gtk::Text& text() { return text_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        int cm = 0, cn = 0, b1 = -1, b2 = -1;
        text_.measure(orientation, -1, cm, cn, b1, b2);
        (void)forSize;
        minimumBaseline = naturalBaseline = -1;
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            minimum = cm + static_cast<int>(2 * (padX + outerSide));
            natural = std::max(natural, minimum);
            natural = minimum;
        } else {
            int h = std::max(cn, static_cast<int>(std::ceil(lineHeight())));
            minimum = natural = h + static_cast<int>(2 * padY + outerTop + outerBottom);
        }
    }
    void size_allocate_vfunc(int width, int height, int) override {
        int x = static_cast<int>(outerSide + padX), y = static_cast<int>(outerTop + padY);
        Gtk::Allocation a(x, y, std::max(0, width - 2 * x), std::max(0, height - y - static_cast<int>(outerBottom + padY)));
        text_.size_allocate(a, -1);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const QXResolved r = QXEnvironment::of(*this).resolved();
        paintBox(*snapshot, boxFrame(get_width(), get_height()), text_.has_focus(), r);
        snapshot_child(text_, snapshot);
    }

private:
    void release() {
        if (!released_) text_.unparent();
        released_ = true;
    }
    Gtk::Text text_;
    bool released_ = false;
};

QXTimeListView::QXTimeListView(QXTimeListInput input, double maxHeight, std::shared_ptr<orlen::Clock> clock,
                               Callbacks callbacks)
    : Glib::ObjectBase("QXTimeListView"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      in_(std::move(input)),
      callbacks_(std::move(callbacks)) {
    box_ = Gtk::make_managed<TypeBox>();
    text_ = &box_->text();
    text_->set_placeholder_text("Type a time");
    g_signal_connect(text_->gobj(), "activate", G_CALLBACK(+[](GtkText*, gpointer self) {
                         static_cast<QXTimeListView*>(self)->commitTyped();
                     }),
                     this);
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape) return false;
            if (callbacks_.onCancel) callbacks_.onCancel();
            return true;
        },
        false);
    text_->add_controller(keys);
    text_->signal_map().connect([this] {
        const QXResolved r = QXEnvironment::of(*this).resolved();
        PangoAttrList* attrs = pango_attr_list_new();
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, QXFont{}.family);
        pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);
        pango_attr_list_insert(attrs, pango_attr_font_desc_new(font));
        pango_font_description_free(font);
        auto channel = [](double v) { return static_cast<guint16>(std::lround(v * 65535)); };
        pango_attr_list_insert(attrs,
                               pango_attr_foreground_new(channel(r.t.ink.r), channel(r.t.ink.g), channel(r.t.ink.b)));
        gtk_text_set_attributes(text_->gobj(), attrs);
        pango_attr_list_unref(attrs);
    });
    append(*box_);

    // The refusal is announced as it changes.
    refusal_ = Glib::wrap(GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT, nullptr)));
    refusal_ = Gtk::manage(refusal_);
    refusal_->set_wrap(true);
    refusal_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    refusal_->set_max_width_chars(12);  // wraps to the list's width instead of widening it
    refusal_->set_xalign(0);
    refusal_->set_margin_start(12);
    refusal_->set_margin_end(12);
    refusal_->set_margin_top(6);
    refusal_->set_margin_bottom(6);
    refusal_->set_visible(false);
    append(*refusal_);

    QXSlotCache cache;
    slots_ = cache.slots(in_);
    auto highlight = QXTimeEntry::highlighted(slots_, in_.selection);
    list_ = Gtk::make_managed<QXMenuList<QXInstant>>(
        QXTimeEntry::rows(slots_), highlight, "Times", false, SIZE_MAX,
        [this](const QXInstant& at) {
            if (callbacks_.onPick) callbacks_.onPick(at);
        },
        [this] {
            if (callbacks_.onCancel) callbacks_.onCancel();
        },
        std::move(clock));
    list_->scroller().set_max_content_height(static_cast<int>(maxHeight));
    list_->set_overflow(Gtk::Overflow::HIDDEN);
    list_->set_valign(Gtk::Align::START);
    append(*list_);
}

QXTimeListView::~QXTimeListView() = default;

void QXTimeListView::showRefusal() {
    if (!bad_) {
        refusal_->set_visible(false);
        return;
    }
    const QXResolved r = QXEnvironment::of(*this).resolved();
    auto channel = [](double v) { return static_cast<int>(std::lround(v * 255)); };
    char color[16];
    std::snprintf(color, sizeof color, "#%02x%02x%02x", channel(r.t.muted.r), channel(r.t.muted.g), channel(r.t.muted.b));
    refusal_->set_markup("<span font=\"Sans " + std::to_string(static_cast<int>(fontSize)) + "px\" foreground=\"" +
                         color + "\">" + Glib::Markup::escape_text(*bad_).raw() + "</span>");
    refusal_->set_visible(true);
}

void QXTimeListView::commitTyped() {
    auto verdict = QXTimeEntry::commitTyped(text_->get_text().raw(), in_);
    if (auto* refusal = std::get_if<std::string>(&verdict)) {
        bad_ = *refusal;
        showRefusal();
        return;
    }
    bad_.reset();
    showRefusal();
    if (callbacks_.onPick) callbacks_.onPick(std::get<QXInstant>(verdict));
}

double QXTimeListView::paintStill(Gtk::Snapshot& s, double width, const QXTimeListInput& input,
                                  const std::optional<std::string>& previewTyped, const QXResolved& r,
                                  double textScale) {
    const double boxHeight = std::ceil(lineHeight()) + 2 * padY + outerTop + outerBottom;
    const QXRect frame = boxFrame(width, boxHeight);
    paintBox(s, frame, false, r);
    QXRect textBox{frame.x + padX, frame.y + padY, frame.width - 2 * padX, frame.height - 2 * padY};
    QXPaint::text(s, previewTyped.value_or("Type a time"), QXFont::system(fontSize), textBox,
                  previewTyped ? r.t.ink : r.t.muted);
    QXSlotCache cache;
    const auto& slots = cache.slots(input);
    auto rows = QXTimeEntry::rows(slots);
    auto highlight = QXTimeEntry::highlighted(slots, input.selection);
    auto indexed = QXMenuListIndex<QXInstant>::options(rows);
    auto position = QXMenuListIndex<QXInstant>::position(rows, highlight);
    s.save();
    graphene_point_t down = GRAPHENE_POINT_INIT(0.0f, static_cast<float>(boxHeight));
    gtk_snapshot_translate(s.gobj(), &down);
    double h = QXOptionListPaint::paint(s, width, indexed, position, SIZE_MAX, std::nullopt, position, r,
                                        QXOptionListMetrics::scaled(textScale, false, r.increasedContrast));
    s.restore();
    return boxHeight + h;
}

}  // namespace qx
