/*
 * Draws the sign-in rows by hand and runs their attempts. A press calls start(), which offers the
 * method to the host's hook, then passes it to the account with a numbered completion; that
 * completion stores the outcome, calls refresh() and answers the host. refresh() carries the state
 * to the widgets: it takes what rows() derives from busy_, held_ and the last method, then
 * reorders and updates the existing rows. Colours go another way: restyle() rewrites the label
 * markup, and the rows look up the scheme as they paint. alive_ and attempt_ decide whether a late
 * completion may touch anything.
 */
#include "MarivoneAccountUI/MarivoneSignInChooser.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>
#include <pangomm/layout.h>

#include "MarivoneAccount/MarivonePro.hpp"
#include "MarivoneAccountUI/GoogleGMark.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXPath.hpp"
#include "QXMenuKit/QXSymbol.hpp"
#include "QXMenuKit/QXText.hpp"

namespace marivone {

// The kit as the chooser uses it.

std::optional<MarivoneSignInMethod> MarivoneKitChooserAccount::lastSignInMethod() { return kit_.lastSignInMethod(); }

void MarivoneKitChooserAccount::setLastSignInMethod(MarivoneSignInMethod method) { kit_.setLastSignInMethod(method); }

// Exactly one branch runs, so the completion is moved once.
void MarivoneKitChooserAccount::start(MarivoneSignInMethod method, SignInCompletion completion) {
    if (method == MarivoneSignInMethod::passkey) kit_.passkey().signInPreferringPasskey(from_, std::move(completion));
    else kit_.signIns().signIn(from_, method, std::move(completion));
}

namespace {

using qx::QXColor;

// The chooser's colours in one scheme.
struct Look {
    QXColor primary, secondary, red;

    // Looked up again at each paint and restyle, so nothing holds a Look across a change of
    // scheme.
    static Look of(orlen::ColorScheme scheme) {
        if (scheme == orlen::ColorScheme::dark) return {QXColor::hex(0xF5F5F7), QXColor::hex(0xEBEBF5, 0.6), QXColor::hex(0xFF453A)};
        return {QXColor::hex(0x1D1D1F), QXColor::hex(0x3C3C43, 0.6), QXColor::hex(0xFF3B30)};
    }
};

// Shared by measure_vfunc and snapshot_vfunc, which must agree on them. The texts start at 14 + 40
// + 12 = 66, and a minimum height of 64 is the tile with its padding, 12 + 40 + 12.
constexpr double kPadX = 14, kPadY = 12, kTile = 40, kGap = 12, kChevron = 16, kMinHeight = 64;
const qx::QXFont kTitleFont = qx::QXFont::system(14, 600);
const qx::QXFont kSubtitleFont = qx::QXFont::system(12);
const qx::QXFont kBadgeFont = qx::QXFont::system(10, 600);
constexpr int kFootnoteSize = 12;

// Google has no symbol: its row draws GoogleGMark instead and skips this call's result. With no
// default case, a compiler that checks enum switches can point out a method added later.
const char* symbolOf(MarivoneSignInMethod method) {
    switch (method) {
    case MarivoneSignInMethod::link: return "envelope.fill";
    case MarivoneSignInMethod::apple: return "apple.logo";
    case MarivoneSignInMethod::passkey: return "person.badge.key.fill";
    case MarivoneSignInMethod::password: return "ellipsis.rectangle";
    case MarivoneSignInMethod::google: break;
    }
    return "";
}

// The alpha is left out; markup() writes it separately. The clamp keeps each channel to two
// digits, so the text fills the eight bytes exactly: the hash, six digits and the terminator.
std::string hexOf(QXColor c) {
    char out[8];
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    std::snprintf(out, sizeof out, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
    return out;
}

// Text in a colour and size, as Pango markup.
std::string markup(const std::string& text, QXColor color, int size) {
    // Alpha goes in as a whole percentage, so 0.6 becomes 60%. The text is escaped because an
    // error sentence holding an ampersand or an angle bracket would otherwise break the markup.
    return "<span foreground=\"" + hexOf(color) + "\" fgalpha=\"" +
           std::to_string(static_cast<int>(std::lround(color.a * 100))) + "%\" font_desc=\"Sans " +
           std::to_string(size) + "px\">" + Glib::Markup::escape_text(text) + "</span>";
}

}  // namespace

// One row: the tile, the title with its badge, the subtitle, and the chevron
// or the spinner, on a rounded fill; the whole of it presses.
class MarivoneSignInChooserRow final : public Gtk::Button {
public:
    MarivoneSignInChooserRow(MarivoneSignInMethod method, QXColor accent, const Glib::RefPtr<Gtk::CssProvider>& css)
        : method_(method), accent_(accent) {
        // Measured and drawn here, not by the button's child layout.
        set_layout_manager({});
        add_css_class("marivone-signin-row");
        // The provider is attached to this one widget, so each row has to add it for itself. Its
        // rules remove the button's own padding, border and background, which would otherwise add
        // to the measured size and show around the fill.
        get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        set_hexpand(true);
        qx::QXEnvironment::redrawOnChange(*this);
    }
    // The tick callback captures this, so it must not outlive the row.
    ~MarivoneSignInChooserRow() override {
        if (tick_) remove_tick_callback(tick_);
    }

    MarivoneSignInMethod method() const { return method_; }
    // Called for each row on every refresh, so an unchanged state returns early and costs no new
    // layout.
    void setState(bool isLast, bool busy) {
        if (isLast == isLast_ && busy == busy_) return;
        isLast_ = isLast;
        busy_ = busy;
        // The callback only asks for a repaint on each frame; the spinner's angle comes from the
        // clock in snapshot_vfunc. Testing tick_ keeps a second callback from being added when
        // only isLast changes.
        if (busy_ && !tick_)
            tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
                queue_draw();
                return true;
            });
        if (!busy_ && tick_) {
            remove_tick_callback(tick_);
            tick_ = 0;
        }
        // The badge changes the natural width, so a repaint alone would not do.
        queue_resize();
    }

protected:
    // measure_vfunc ignores the size it is offered, so neither dimension depends on the other.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minBaseline,
                       int& natBaseline) const override {
        minBaseline = natBaseline = -1;
        const auto title = qx::QXText::measure(qx::QXText::layout(MarivoneSignInMethods::title(method_), kTitleFont));
        const auto subtitle =
            qx::QXText::measure(qx::QXText::layout(MarivoneSignInMethods::subtitle(method_), kSubtitleFont));
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            // The badge sits on the title's line, 6 after it, so it widens that line and not the
            // subtitle's.
            double line = title.width;
            if (isLast_) line += 6 + badgeSize().width;
            // Everything but the texts: 14 + 40 + 12 + 8 + 16 + 14 = 104. The minimum leaves 120
            // for the texts, 224 in all; snapshot_vfunc subtracts the same parts from the real
            // width.
            const double fixed = kPadX + kTile + kGap + 8 + kChevron + kPadX;
            minimum = static_cast<int>(std::ceil(fixed + 120));
            natural = static_cast<int>(std::ceil(fixed + std::max(line, subtitle.width)));
        } else {
            // With a title 17 high and a subtitle 15 high the sum is 24 + 17 + 2 + 15 = 58, so the
            // minimum of 64 holds; larger fonts make the row grow.
            minimum = natural =
                static_cast<int>(std::ceil(std::max(kMinHeight, 2 * kPadY + title.height + 2 + subtitle.height)));
        }
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        auto& s = *snapshot;
        const orlen::ColorScheme scheme = qx::QXEnvironment::of(*this).colorScheme();
        const Look look = Look::of(scheme);
        const bool dark = scheme == orlen::ColorScheme::dark;
        const bool apple = method_ == MarivoneSignInMethod::apple;
        const QXColor black = QXColor::hex(0x000000), white = QXColor::hex(0xFFFFFF);
        // The Apple row is a solid block opposite to the scheme, black on light and white on dark,
        // so its texts, badge and spinner take the contrasting colour instead of the scheme's or
        // the accent.
        const QXColor foreground = apple ? (dark ? black : white) : look.primary;
        const QXColor fill = apple ? (dark ? white : black) : look.primary.opacity(0.06);
        const QXColor secondary = apple ? foreground.opacity(0.75) : look.secondary;
        const QXColor badge = apple ? foreground : accent_;
        const double w = get_width(), h = get_height();
        // While an attempt holds the rows they are all insensitive, but the busy one keeps full
        // strength so that its spinner stands out. The opacity pushed here is popped at the end
        // under the same condition.
        const bool dim = !is_sensitive() && !busy_;
        if (dim) qx::QXPaint::pushOpacity(s, 0.55);

        qx::QXPath body;
        body.addRoundedRect({0, 0, w, h}, 14);
        qx::QXPaint::fill(s, body, fill);

        // The tile.
        const qx::QXRect tile{kPadX, (h - kTile) / 2, kTile, kTile};
        qx::QXPath tileShape;
        tileShape.addRoundedRect(tile, 10);
        // The G mark gets a white tile in both schemes. The Apple row gets none, as its symbol
        // stands straight on the row's fill.
        if (method_ == MarivoneSignInMethod::google) qx::QXPaint::fill(s, tileShape, white);
        else if (!apple) qx::QXPaint::fill(s, tileShape, look.primary.opacity(0.08));
        if (method_ != MarivoneSignInMethod::google)
            qx::QXSymbol::draw(s, symbolOf(method_), tile, 20, apple ? (dark ? black : white) : look.primary);
        if (method_ == MarivoneSignInMethod::google) {
            // The mark 20 × 20 at the tile's centre.
            graphene_rect_t box = GRAPHENE_RECT_INIT(static_cast<float>(tile.x + 10), static_cast<float>(tile.y + 10),
                                                     20.0f, 20.0f);
            // The context belongs to the caller, and destroying it completes the drawing. Its
            // coordinates are the row's, hence the translation to the mark's corner; the scale 20
            // / 48 brings the 48-unit grid to 20.
            cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &box);
            cairo_translate(cr, tile.x + 10, tile.y + 10);
            GoogleGMark::draw(cr, 20.0 / 48.0);
            cairo_destroy(cr);
        }

        // The texts.
        const double textX = kPadX + kTile + kGap;
        // At a width of 300 this leaves 300 - 66 - 8 - 16 - 14 = 196 for the texts.
        const double textWidth = std::max(0.0, w - textX - 8 - kChevron - kPadX);
        // Taken from the title's limit only, so a long title gives way to the badge while the
        // subtitle keeps the full width.
        const double badgeWidth = isLast_ ? 6 + badgeSize().width : 0;
        auto title = qx::QXText::layout(MarivoneSignInMethods::title(method_), kTitleFont,
                                        std::max(1.0, textWidth - badgeWidth));
        auto subtitle = qx::QXText::layout(MarivoneSignInMethods::subtitle(method_), kSubtitleFont, std::max(1.0, textWidth));
        const auto titleSize = qx::QXText::measure(title);
        const auto subtitleSize = qx::QXText::measure(subtitle);
        // Centres title, gap and subtitle as one block: in a row 64 high, 17 + 2 + 15 = 34 puts
        // the top at 15.
        const double top = (h - (titleSize.height + 2 + subtitleSize.height)) / 2;
        qx::QXPaint::text(s, title, {textX, top}, foreground);
        if (isLast_) {
            const auto size = badgeSize();
            // Placed after the title's measured width, not its limit, so the badge follows a short
            // title closely.
            const qx::QXRect capsule{textX + titleSize.width + 6, top + (titleSize.height - size.height) / 2,
                                     size.width, size.height};
            qx::QXPath shape;
            shape.addRoundedRect(capsule, size.height / 2);
            qx::QXPaint::fill(s, shape, badge.opacity(0.18));
            // The offsets 6 and 2 are half of the 12 and 4 that badgeSize() adds around the text.
            qx::QXPaint::text(s, qx::QXText::layout(MarivoneSignInChooser::lastTimeText, kBadgeFont),
                              {capsule.x + 6, capsule.y + 2}, badge);
        }
        qx::QXPaint::text(s, subtitle, {textX, top + titleSize.height + 2}, secondary);

        // The chevron, or the spinner while this row's sign-in runs.
        const qx::QXRect end{w - kPadX - kChevron, (h - kChevron) / 2, kChevron, kChevron};
        if (busy_) {
            // One turn a second, taken from the monotonic clock: at 2.25 s the remainder 0.25
            // gives a quarter turn. No angle is stored, so skipped frames do not slow it down. The
            // arc covers three quarters of the circle.
            const double turn = std::fmod(g_get_monotonic_time() / 1e6, 1.0) * 2 * M_PI;
            qx::QXPath arc;
            arc.arc({end.x + kChevron / 2, end.y + kChevron / 2}, kChevron / 2 - 1.5, turn, turn + 1.5 * M_PI);
            qx::QXPaint::stroke(s, arc, foreground, {2.0});
        } else {
            qx::QXSymbol::draw(s, "chevron.right", end, 12, apple ? foreground.opacity(0.6) : look.secondary);
        }
        if (dim) qx::QXPaint::popOpacity(s);
    }

private:
    // Measuring and painting both use this size, so the width reserved for the badge is the width
    // drawn.
    static qx::QXTextSize badgeSize() {
        auto size = qx::QXText::measure(qx::QXText::layout(MarivoneSignInChooser::lastTimeText, kBadgeFont));
        return {size.width + 12, size.height + 4, 0};
    }

    MarivoneSignInMethod method_;
    QXColor accent_;
    bool isLast_ = false;
    bool busy_ = false;
    // Zero while no callback is installed; setState() and the destructor rely on that.
    guint tick_ = 0;
};

MarivoneSignInChooser::MarivoneSignInChooser(MarivoneChooserAccount& account,
                                             std::vector<MarivoneSignInMethod> available, qx::QXColor accent,
                                             Perform perform, OnResult onResult)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10),
      account_(account),
      available_(std::move(available)),
      accent_(accent),
      perform_(std::move(perform)),
      onResult_(std::move(onResult)) {
    // One provider serves all the rows.
    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        "button.marivone-signin-row { background: none; border: none; box-shadow: none; padding: 0; "
        "min-height: 0; min-width: 0; border-radius: 14px; }");
    // Rows are created only here, one for each method that ordered() returns; refresh() later
    // moves these same widgets.
    for (MarivoneSignInMethod method : MarivoneSignInMethods::ordered(std::nullopt, available_)) {
        // The box owns the managed row, and rows_ only points at it.
        auto* row = Gtk::make_managed<MarivoneSignInChooserRow>(method, accent_, css);
        row->signal_clicked().connect([this, method] { start(method); });
        rows_.push_back(row);
        append(*row);
    }
    // The failure line is an alert: assistive technologies read it when it appears.
    failureLabel_ = Gtk::manage(Glib::wrap(
        GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT, nullptr))));
    for (Gtk::Label* label : {failureLabel_, &footnote_}) {
        label->set_wrap(true);
        label->set_justify(Gtk::Justification::CENTER);
        label->set_max_width_chars(52);
        label->set_halign(Gtk::Align::CENTER);
    }
    failureLabel_->set_margin_top(4);
    // Stays hidden until refresh() finds a failure.
    failureLabel_->set_visible(false);
    footnote_.set_margin_top(6);
    append(*failureLabel_);
    append(footnote_);
    // The window is looked up on mapping, as the chooser has no root until it is placed in one.
    // The scheme may have changed while it was unmapped, so the colours are redone too.
    signal_map().connect([this] {
        followWindow();
        appearance_.disconnect();
        appearance_ = qx::QXEnvironment::appearanceOf(*this).changed.connect([this] { restyle(); });
        restyle();
    });
    // An unmapped chooser no longer follows its window, so the captured window pointer is not used
    // after that.
    signal_unmap().connect([this] {
        windowActive_.disconnect();
        appearance_.disconnect();
    });
    // Gives the footnote its text and the rows their order and accessible names before the first
    // mapping.
    restyle();
    refresh();
}

// The account may still hold a completion that captured this; clearing the flag makes that
// completion return before it reads a member.
MarivoneSignInChooser::~MarivoneSignInChooser() {
    *alive_ = false;
    windowActive_.disconnect();
    appearance_.disconnect();
}

void MarivoneSignInChooser::followWindow() {
    windowActive_.disconnect();
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window) return;
    // The property changes both on gaining and on losing activity, so the handler tests which one
    // it was.
    windowActive_ = window->property_is_active().signal_changed().connect([this, window] {
        if (window->is_active()) activated();
    });
}

// The colours are written into the label markup, so a change of scheme has to build it again. This
// is also where a new failure's text reaches its label; refresh() only shows or hides it.
void MarivoneSignInChooser::restyle() {
    const Look look = Look::of(qx::QXEnvironment::of(*this).colorScheme());
    footnote_.set_markup(markup(footnoteText, look.secondary, kFootnoteSize));
    if (failure_) failureLabel_->set_markup(markup(*failure_, look.red, kFootnoteSize));
    for (auto* row : rows_) row->queue_draw();
}

// Computed afresh on each call from the account and the attempt's state, so there is no second
// copy to keep in step.
std::vector<MarivoneSignInChooser::RowState> MarivoneSignInChooser::rows() const {
    const auto last = account_.lastSignInMethod();
    std::vector<RowState> out;
    for (MarivoneSignInMethod method : MarivoneSignInMethods::ordered(last, available_)) {
        RowState state{method};
        // An empty optional equals no method, so without a last method no row is marked; the busy
        // test below works the same way.
        state.isLast = last == method;
        state.busy = busy_ == method;
        // Both flags are needed: after activated() the attempt is still busy, but no longer holds
        // the rows.
        state.sensitive = !(busy_ && held_);
        // The badge is painted, not a widget, so the label has to say it in words.
        state.accessibleLabel = MarivoneSignInMethods::title(method) + (state.isLast ? usedLastTimeSuffix : "");
        state.accessibleDescription = MarivoneSignInMethods::subtitle(method);
        state.accessibleValue = state.busy ? signingInText : "";
        out.push_back(std::move(state));
    }
    return out;
}

// Null for a method that got no row at construction.
Gtk::Widget* MarivoneSignInChooser::rowWidget(MarivoneSignInMethod method) {
    for (auto* row : rows_)
        if (row->method() == method) return row;
    return nullptr;
}

// Widgets are moved, not rebuilt, so a running spinner keeps its callback. Going from rows A, B, C
// to the order C, A, B puts C at the start, A after C and B after A, which leaves the failure line
// and the footnote below them.
void MarivoneSignInChooser::refresh() {
    Gtk::Widget* previous = nullptr;
    for (const RowState& state : rows()) {
        // The cast holds because rows_ contains nothing but this row type.
        auto* row = static_cast<MarivoneSignInChooserRow*>(rowWidget(state.method));
        if (!row) continue;
        if (previous) reorder_child_after(*row, *previous);
        else reorder_child_at_start(*row);
        previous = row;
        row->setState(state.isLast, state.busy);
        row->set_sensitive(state.sensitive);
        GtkAccessible* accessible = GTK_ACCESSIBLE(row->gobj());
        // The -1 ends the variable argument list and must stay last.
        gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, state.accessibleLabel.c_str(),
                                       GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, state.accessibleDescription.c_str(),
                                       GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, state.accessibleValue.c_str(), -1);
        gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_BUSY, state.busy ? TRUE : FALSE, -1);
    }
    failureLabel_->set_visible(failure_.has_value());
}

void MarivoneSignInChooser::announce(const std::string& text) {
#if GTK_CHECK_VERSION(4, 14, 0)
    gtk_accessible_announce(GTK_ACCESSIBLE(failureLabel_->gobj()), text.c_str(),
                            GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_HIGH);
#else
    // No announcement call: the alert line is read as it appears.
    (void)text;
#endif
}

// Only the hold is lifted. The spinner keeps turning and the attempt keeps its number, so an
// answer that arrives before another press still counts.
void MarivoneSignInChooser::activated() {
    if (!busy_ || !held_) return;
    held_ = false;
    refresh();
}

void MarivoneSignInChooser::start(MarivoneSignInMethod method) {
    // Insensitive rows cannot be clicked, but start() is public, so a call during a held attempt
    // is turned away here too.
    if (busy_ && held_) return;
    failure_.reset();
    // A method the host handles gets no attempt number, no spinner and no onResult_ from here; the
    // refresh only takes away the old failure line.
    if (perform_ && perform_(method)) {
        refresh();
        return;
    }
    if (busy_) {
        // The attempt the user gave up on: answered now, dropped when it ends.
        busy_.reset();
        // Raised before the host is told, so the old attempt's completion no longer matches from
        // this point. With attempt 3 under way, this makes 4 and the new attempt takes 5.
        ++attempt_;
        if (onResult_) onResult_(std::nullopt, std::nullopt);
    }
    const std::uint64_t attempt = ++attempt_;
    // Set before the account is asked, so a completion that runs inside the call already finds its
    // attempt in place.
    busy_ = method;
    held_ = true;
    refresh();
    account_.start(method, [this, alive = std::weak_ptr<bool>(alive_), attempt, method](
                               std::optional<std::string> token, std::optional<std::string> error) {
        auto live = alive.lock();
        // The order matters: attempt_ is a member and may be read only once the chooser is known
        // to exist.
        if (!live || !*live || attempt != attempt_) return;
        busy_.reset();
        held_ = false;
        if (token) {
            // Recorded on success alone, and before refresh(), which reads it back to move the row
            // and show its badge. With neither token nor error, the rows simply come back without
            // a failure line.
            account_.setLastSignInMethod(method);
        } else if (error) {
            failure_ = *error;
            restyle();
            announce(*error);
        }
        refresh();
        // Comes last because token and error are moved away here, and because the host should find
        // the chooser already settled.
        if (onResult_) onResult_(std::move(token), std::move(error));
    });
}

}  // namespace marivone
