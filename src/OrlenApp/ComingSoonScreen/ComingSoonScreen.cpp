/*
 * Turns the Coming Soon model and stores into the rows of a scrolled page, and rebuilds them when
 * something the rows are drawn from changes. Signals first mark the page dirty and a later
 * `changed` does the rebuild, which makes a fresh section, asks it for rows, folds the page's
 * insets into them and hands them to the lazy column. Sheets for the model's detail are opened on
 * a later turn of the main queue. Scroll requests are listened for only while the page is mapped,
 * and a single tick callback carries the ease to the top.
 */
#include "ComingSoonScreen/ComingSoonScreen.hpp"

#include <algorithm>
#include <cmath>

#include <gtkmm/snapshot.h>
#include <gtkmm/viewport.h>

#include "ChannelModel/ChannelState.hpp"
#include "ComingSoonScreen/CSCapsules.hpp"
#include "ComingSoonScreen/CSLazyColumn.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "Platform/Log.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "UpNext/UpNextLedgerStore.hpp"

namespace orlen {

namespace {
constexpr double sideInset = 28, endInset = 22, columnSpacing = 18;

const char* layoutName(ComingSoonLayout layout) {
    switch (layout.value()) {
        case ComingSoonLayout::monthGrid: return "the Coming Soon month grid layout";
        case ComingSoonLayout::showBoard: return "the Coming Soon show board layout";
        case ComingSoonLayout::posterTimeline: return "the Coming Soon poster timeline layout";
        case ComingSoonLayout::shelves: return "the Coming Soon shelves layout";
        case ComingSoonLayout::agenda: break;
    }
    return "the Coming Soon agenda layout";
}
}  // namespace

ComingSoonScreen::ComingSoonScreen(const CSServices& services, ChannelState& state, const Palette& palette,
                                   ComingSoonSection::Views views)
    : Glib::ObjectBase("OrlenComingSoonScreen"),
      services_(services),
      state_(state),
      palette_(palette),
      views_(std::move(views)) {
    set_name("comingsoon-screen");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_hexpand(true);
    set_vexpand(true);
    column_ = Gtk::make_managed<CSLazyColumn>();
    column_->set_name(topID);
    set_child(*column_);
    // A scrolled window wraps a child that cannot scroll by itself in a Viewport, so the cast
    // finds one only in that case. With scroll-to-focus left on, moving the focus would scroll the
    // page.
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(get_child())) viewport->set_scroll_to_focus(false);
    column_->setAdjustment(get_vadjustment());

    auto& model = services_.model;
    // Marks only; the rows are taken again in `changed` below. A change to a value not connected
    // here, such as the selected day, therefore costs no rebuild.
    auto dirty = [this](const auto&) { dirty_ = true; };
    bag_.push_back(model.feed.willSet.connect(dirty));
    bag_.push_back(model.layout.willSet.connect(dirty));
    bag_.push_back(model.filter.willSet.connect(dirty));
    bag_.push_back(services_.up.shows.willSet.connect(dirty));
    bag_.push_back(services_.arrivals.arrivals.willSet.connect(dirty));
    // A cleared detail (the sheet closing) needs nothing from the page. `next` is copied because
    // the posted work runs after this signal has returned.
    bag_.push_back(model.detail.willSet.connect([this](const std::optional<ComingSoonModel::Detail>& next) {
        if (!next) return;
        if (views_.detail) {
            // Shown once the change is out, over the page.
            auto detail = *next;
            // The weak pointer expires with the screen's `alive_`, so work still queued when the
            // screen goes returns before it touches `this`.
            MainQueue::post([this, alive = std::weak_ptr<bool>(alive_), detail] {
                if (alive.expired()) return;
                views_.detail(detail, CSContext{services_, state_, palette_}, *this);
            });
        } else if (!toldDetail_) {
            toldDetail_ = true;
            Log::line("ORLEN_NOT_BUILT: the Coming Soon detail sheet is not part of this build");
        }
    }));
    auto changed = [this] {
        // The exchange clears the mark, so when several sources report one after another, the
        // first rebuilds and the others find nothing to do.
        if (std::exchange(dirty_, false)) rebuild();
    };
    bag_.push_back(model.changed.connect(changed));
    bag_.push_back(services_.up.changed.connect(changed));
    bag_.push_back(services_.arrivals.changed.connect(changed));

    CSNumberKey::apply(*this, ComingSoonLayout::allCases.size(), ComingSoonSection::layoutKeys(),
                       [&model](std::size_t i) { ComingSoonSection::pickLayout(model, i); });

    // The constructor's own rebuild runs before the page is mapped, so appeared() is called again
    // here.
    signal_map().connect([this] {
        notice_ = services_.notices.observe(scrolledNotice, [this](const Notification& n) { scrolled(n.object); });
        appeared();
    });
    signal_unmap().connect([this] { notice_.reset(); });
    rebuild();
}

ComingSoonScreen::~ComingSoonScreen() {
    *alive_ = false;
    notice_.reset();
    // The model and the stores outlive the screen and their handlers hold `this`, so each
    // connection must be cut here.
    for (auto& c : bag_) c.disconnect();
    if (ease_) remove_tick_callback(ease_);
}

// Rows take their colours when they are made, so a new palette needs new rows; the redraw repaints
// the ground behind them.
void ComingSoonScreen::setPalette(const Palette& palette) {
    if (palette == palette_) return;
    palette_ = palette;
    rebuild();
    queue_draw();
}

Gtk::Widget* ComingSoonScreen::titleRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* title = CSText::make("Coming soon", {30, CSText::Weight::semibold, palette_.textPrimary, 1, false, true});
    title->set_valign(Gtk::Align::BASELINE);
    row->append(*title);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    row->append(*space);
    channels_ = Gtk::make_managed<CSButton>(CSShape::Look{},
                                            CSText::make("Channels", {13, CSText::Weight::regular, palette_.link, 1,
                                                                      false, true}),
                                            [this] { state_.home(); });
    channels_->set_name("comingsoon-channels");
    // A rebuilt title row may set `channels_` to its new button before the old one is destroyed.
    // The comparison keeps the old button's end from clearing the newer pointer.
    channels_->signal_destroy().connect([this, made = channels_] {
        if (channels_ == made) channels_ = nullptr;
    });
    channels_->set_tooltip_text("Back to the channel tiles");
    channels_->set_valign(Gtk::Align::BASELINE);
    row->append(*channels_);
    return row;
}

// Called on mapping and after each rebuild, because the page may be mapped before there is
// anything to show, or the reverse.
void ComingSoonScreen::appeared() {
    // The section's appearance, with something to show, starts the press
    // self-test (the table runs it once).
    if (get_mapped() && section_ && section_->shows()) services_.press.run(state_);
}

void ComingSoonScreen::rebuild() {
    ++rebuilds_;
    // Cleared here too, so a direct call also settles a change already marked.
    dirty_ = false;
    const CSContext context{services_, state_, palette_};
    section_ = std::make_unique<ComingSoonSection>(context, false, views_);
    rows_.clear();
    rows_.push_back(CSRow{"title", [this] { return titleRow(); }, 0, [](double) { return 40.0; }});
    auto body = section_->rows(columnSpacing);
    const ComingSoonLayout layout = services_.model.layout.get();
    const auto& shown = services_.model.feed.get();
    // Rows the section adds around any layout: the header, and a footer when there are notes or
    // credits. With credits the frame is 2, so a body of 2 rows means the layout gave none.
    const std::size_t frame = 1 + (shown.notes.empty() && shown.credits.empty() ? 0 : 1);
    if (section_->shows() && layout != ComingSoonLayout::agenda && body.size() <= frame) {
        // The header and the footer alone: the layout is not part of this build.
        const unsigned bit = 1u << layout.value();
        if (!(toldLayouts_ & bit)) {
            toldLayouts_ |= bit;
            Log::line(std::string("ORLEN_NOT_BUILT: ") + layoutName(layout) + " is not part of this build");
        }
    }
    rows_.insert(rows_.end(), body.begin(), body.end());
    appeared();
    // The column's insets and each row's gap, made part of the rows.
    std::vector<CSRow> placed = rows_;
    // `rows_` keeps the rows as taken; only this copy carries the margins. The title has gap 0 and
    // gets 22 above, the section header gets its gap of 18, and the last row gets 22 below. When
    // the title is the only row it gets 22 on both sides.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const double above = placed[i].gap + (i == 0 ? endInset : 0);
        const double below = i + 1 == placed.size() ? endInset : 0;
        // The original maker is copied out first, since the wrapper that replaces it has to call
        // it.
        auto make = placed[i].make;
        placed[i].make = [make, above, below]() -> Gtk::Widget* {
            Gtk::Widget* widget = make ? make() : nullptr;
            if (!widget) return nullptr;
            widget->set_margin_start(int(sideInset));
            widget->set_margin_end(int(sideInset));
            widget->set_margin_top(int(above));
            widget->set_margin_bottom(int(below));
            return widget;
        };
        auto estimate = placed[i].estimate;
        placed[i].estimate = [estimate, above, below](double width) {
            // The estimate must cover the margins the wrapper adds: a title followed by other rows
            // counts 22 + 40 = 62. The row itself is asked about the width less both side insets,
            // never below 0; a row with no estimate counts as 200.
            return above + below + (estimate ? estimate(std::max(0.0, width - 2 * sideInset)) : 200.0);
        };
    }
    column_->setRows(std::move(placed));
}

int ComingSoonScreen::rowsBuilt() const { return column_->madeCount(); }

void ComingSoonScreen::scrolled(const std::string& direction) {
    auto adjustment = get_vadjustment();
    if (!adjustment) return;
    if (direction == "up") {
        easeToTop();
    } else if (direction == "down") {
        // An ease still running would overwrite the new position on its next frame.
        if (ease_) remove_tick_callback(ease_);
        ease_ = 0;
        // The last page starts one page before the end. With upper 2000, page 800 and value 700,
        // the target 1500 is held to 1200; content shorter than a page stays at the lower bound.
        const double bottom = std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size());
        adjustment->set_value(std::min(bottom, adjustment->get_value() + adjustment->get_page_size()));
    }
}

// Restarts from the current position, replacing any ease under way. A page already at its top or
// not mapped is set there at once.
void ComingSoonScreen::easeToTop() {
    auto adjustment = get_vadjustment();
    if (ease_) remove_tick_callback(ease_);
    ease_ = 0;
    const double from = adjustment->get_value();
    if (from <= adjustment->get_lower() || !get_mapped()) {
        adjustment->set_value(adjustment->get_lower());
        return;
    }
    const gint64 start = g_get_monotonic_time();
    ease_ = add_tick_callback([this, adjustment, from, start](const Glib::RefPtr<Gdk::FrameClock>&) {
        const double t = std::min(1.0, double(g_get_monotonic_time() - start) / (easeSeconds * 1e6));
        // Cubic ease-out, fast at first: halfway through the time `eased` is 0.875, so from 800
        // with a lower bound of 0 the page is already at 100.
        const double eased = 1 - std::pow(1 - t, 3);
        adjustment->set_value(adjustment->get_lower() + (from - adjustment->get_lower()) * (1 - eased));
        if (t < 1) return true;
        // Returning false removes the callback, so its id is forgotten first; otherwise a later
        // call would try to remove it again.
        ease_ = 0;
        return false;
    });
}

// The ground is painted before the base class draws, so it lies under the rows, and it covers the
// widget's own size, so it does not scroll with them.
void ComingSoonScreen::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const GdkRGBA ground = palette_.background.gdk(1);
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
    gtk_snapshot_append_color(snapshot->gobj(), &ground, &area);
    Gtk::ScrolledWindow::snapshot_vfunc(snapshot);
}

}  // namespace orlen
