#include "Home/JumpView.hpp"

#include <algorithm>
#include <cstdio>

#include <gdkmm/display.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include "Core/Ascii.hpp"
#include "Home/SymbolView.hpp"
#include "MediaShell/Palette.hpp"

namespace orlen {

namespace {

// The selected row's fill: the shelf's gold.
constexpr RGB selectionColor{0xC8A872};

std::string rgba(const RGB& c, double alpha) {
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.2f)", static_cast<int>(c.r * 255 + 0.5),
                  static_cast<int>(c.g * 255 + 0.5), static_cast<int>(c.b * 255 + 0.5), alpha);
    return text;
}

// The palette's look, once per display; always the dark colours.
void installStyle() {
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display) return;
    installed = true;
    const Palette& p = Palette::dark();
    std::string css =
        "box.orlen-jump { background-color: " + p.surface.cssHex() +
        "; border-radius: 16px; border: 1px solid rgba(255,255,255,0.10);"
        " box-shadow: 0 12px 40px rgba(0,0,0,0.45); }\n"
        "box.orlen-jump-header { padding: 16px 18px; }\n"
        "entry.orlen-jump-field { all: unset; font-size: 20px; color: " + p.textPrimary.cssHex() +
        "; caret-color: " + p.textPrimary.cssHex() + "; min-height: 28px; }\n"
        "entry.orlen-jump-field > text > placeholder { color: " + rgba(p.textSecondary, 0.8) + "; }\n"
        "label.orlen-jump-esc { font-size: 11px; font-weight: 500; color: " + p.textSecondary.cssHex() + "; }\n"
        "separator.orlen-jump-divider { background-color: " + rgba(p.textSecondary, 0.25) +
        "; min-height: 1px; }\n"
        "scrolledwindow.orlen-jump-list, scrolledwindow.orlen-jump-list > viewport { background: none; }\n"
        "box.orlen-jump-rows { padding: 8px; }\n"
        "box.orlen-jump-row { padding: 9px 14px; border-radius: 9px; }\n"
        "box.orlen-jump-row.selected { background-color: " + selectionColor.cssHex() + "; }\n"
        "label.orlen-jump-title { font-size: 15px; font-weight: 500; color: " + p.textPrimary.cssHex() + "; }\n"
        "label.orlen-jump-detail { font-size: 12px; color: " + p.textSecondary.cssHex() + "; }\n"
        "box.orlen-jump-row.selected label { color: " + p.background.cssHex() + "; }\n";
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

std::string JumpView::trimmed(const std::string& query) { return std::string(Ascii::trim(query)); }

JumpView::JumpView(std::vector<JumpPalette::Row> all, Actions actions, const std::string& query)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), all_(std::move(all)), actions_(std::move(actions)) {
    installStyle();
    add_css_class("orlen-jump");
    set_size_request(width, height);
    set_overflow(Gtk::Overflow::HIDDEN);
    const Palette& p = Palette::dark();

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    header->add_css_class("orlen-jump-header");
    auto* glass = Gtk::make_managed<SymbolView>("magnifyingglass", 18, p.textSecondary);
    header->append(*glass);
    field_.add_css_class("orlen-jump-field");
    field_.set_has_frame(false);
    field_.set_placeholder_text(placeholder);
    field_.set_hexpand(true);
    field_.set_valign(Gtk::Align::CENTER);
    header->append(field_);
    auto* esc = Gtk::make_managed<Gtk::Label>("esc");
    esc->add_css_class("orlen-jump-esc");
    header->append(*esc);
    append(*header);

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("orlen-jump-divider");
    append(*divider);

    scroller_.add_css_class("orlen-jump-list");
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_focusable(false);
    rowsBox_.add_css_class("orlen-jump-rows");
    scroller_.set_child(rowsBox_);
    append(scroller_);

    field_.set_text(query);
    fieldSignals_.push_back(field_.signal_changed().connect([this] {
        selected_ = 0;
        rebuild();
    }));
    fieldSignals_.push_back(field_.signal_activate().connect([this] { run(selected_); }));
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType modifiers) {
            if (actions_.isJumpChord && actions_.isJumpChord(key, static_cast<unsigned>(modifiers))) {
                if (actions_.dismiss) actions_.dismiss();
                return true;
            }
            switch (key) {
                case GDK_KEY_Down:
                case GDK_KEY_KP_Down: moveSelection(+1); return true;
                case GDK_KEY_Up:
                case GDK_KEY_KP_Up: moveSelection(-1); return true;
                case GDK_KEY_Escape:
                    if (actions_.dismiss) actions_.dismiss();
                    return true;
                default: return false;
            }
        },
        false);
    add_controller(keys);
    rebuild();
}

JumpView::~JumpView() {
    // The field empties itself as it goes, after this view's own parts.
    for (auto& c : fieldSignals_) c.disconnect();
    alive_.reset();
}

std::vector<JumpPalette::Row> JumpView::shown() const {
    const std::string text = query();
    auto rows = JumpPalette::filter(all_, text);
    const std::string q = trimmed(text);
    if (!q.empty()) {
        auto search = actions_.searchLibrary;
        rows.push_back({"search", "Search the Library for \u201c" + q + "\u201d", "Library", "magnifyingglass",
                        [search, q] {
                            if (search) search(q);
                        }});
    }
    return rows;
}

bool JumpView::fieldFocused() const {
    return (field_.get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN;
}

bool JumpView::holdsFocus() const {
    return (get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN;
}

std::string JumpView::query() const { return field_.get_text(); }

void JumpView::run(int index) {
    auto rows = shown();
    if (index < 0 || index >= static_cast<int>(rows.size())) return;
    auto action = rows[static_cast<size_t>(index)].run;
    if (actions_.used) actions_.used();
    if (actions_.dismiss) actions_.dismiss();
    if (action) action();
}

void JumpView::moveSelection(int delta) {
    const int count = static_cast<int>(drawn_.size());
    const int last = std::max(count - 1, 0);
    selected_ = delta > 0 ? std::min(selected_ + 1, last) : std::max(selected_ - 1, 0);
    paintSelection();
    scrollToSelection();
}

Gtk::Widget* JumpView::entry(int index) const {
    if (index < 0 || index >= static_cast<int>(drawn_.size())) return nullptr;
    return drawn_[static_cast<size_t>(index)].box;
}

void JumpView::rebuild() {
    while (auto* child = rowsBox_.get_first_child()) rowsBox_.remove(*child);
    drawn_.clear();
    const Palette& p = Palette::dark();
    const auto rows = shown();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        box->add_css_class("orlen-jump-row");
        box->set_name("jump-" + row.id);
        auto* symbol = Gtk::make_managed<SymbolView>(row.symbol, 18, p.textSecondary);
        symbol->set_size_request(22, -1);
        box->append(*symbol);
        auto* title = Gtk::make_managed<Gtk::Label>(row.title);
        title->add_css_class("orlen-jump-title");
        title->set_ellipsize(Pango::EllipsizeMode::END);
        title->set_xalign(0);
        title->set_hexpand(true);
        box->append(*title);
        auto* detail = Gtk::make_managed<Gtk::Label>(row.detail);
        detail->add_css_class("orlen-jump-detail");
        box->append(*detail);
        auto click = Gtk::GestureClick::create();
        click->signal_released().connect([this, index = static_cast<int>(i)](int, double, double) {
            // Run after the gesture has finished with the widget it belongs to.
            MainQueue::post([this, index, life = std::weak_ptr<bool>(alive_)] {
                if (!life.expired()) run(index);
            });
        });
        box->add_controller(click);
        rowsBox_.append(*box);
        drawn_.push_back({box, symbol});
    }
    paintSelection();
    scrollToSelection();
}

void JumpView::paintSelection() {
    const Palette& p = Palette::dark();
    for (size_t i = 0; i < drawn_.size(); ++i) {
        const bool on = static_cast<int>(i) == selected_;
        if (on)
            drawn_[i].box->add_css_class("selected");
        else
            drawn_[i].box->remove_css_class("selected");
        drawn_[i].symbol->setColor(on ? p.background : p.textSecondary);
    }
}

void JumpView::scrollToSelection() {
    if (!entry(selected_)) return;
    scrollNow();
    // Rows made or moved this frame are placed by its layout: look again on
    // the next two frames, when the list's extent is known.
    if (scrollTicks_ == 0)
        add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            scrollNow();
            return --scrollTicks_ > 0;
        });
    scrollTicks_ = 2;
}

void JumpView::scrollNow() {
    if (!entry(selected_)) return;
    // The selected row's extent from the rows' own heights (no layout needed).
    const int width = std::max(rowsBox_.get_width() - 16, 1);
    double top = 8, bottom = 8;
    for (int i = 0; i <= selected_; ++i) {
        int m = 0, n = 0, b1 = 0, b2 = 0;
        drawn_[static_cast<size_t>(i)].box->measure(Gtk::Orientation::VERTICAL, width, m, n, b1, b2);
        if (i > 0) top = bottom + 2;
        bottom = top + n;
    }
    auto adjustment = scroller_.get_vadjustment();
    const double from = adjustment->get_value(), page = adjustment->get_page_size();
    if (page <= 0) return;
    if (top < from)
        adjustment->set_value(top);
    else if (bottom > from + page)
        adjustment->set_value(bottom - page);
}

}  // namespace orlen
