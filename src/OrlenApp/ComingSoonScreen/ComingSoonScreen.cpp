#include "ComingSoonScreen/ComingSoonScreen.hpp"

#include <algorithm>
#include <cmath>

#include <gtkmm/cssprovider.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stringobject.h>

#include "ChannelModel/ChannelState.hpp"
#include "ComingSoonScreen/CSCapsules.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "Platform/Log.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "UpNext/UpNextLedgerStore.hpp"

namespace orlen {

namespace {
constexpr double sideInset = 28, endInset = 22, columnSpacing = 18;

// The page's rows draw nothing of the list's own: no ground, no padding, no
// hover. One provider per display, for every page on it.
void styleDisplay(const Glib::RefPtr<Gdk::Display>& display) {
    if (!display || g_object_get_data(G_OBJECT(display->gobj()), "orlen-comingsoon-style")) return;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        "listview.orlen-comingsoon-page, listview.orlen-comingsoon-page > row,"
        " listview.orlen-comingsoon-page > row:hover, listview.orlen-comingsoon-page > row:selected"
        " { background: none; padding: 0; margin: 0; border: none; box-shadow: none; outline: none; min-height: 0; }");
    Gtk::StyleContext::add_provider_for_display(display, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(display->gobj()), "orlen-comingsoon-style", g_object_ref(css->gobj()), g_object_unref);
}

const char* layoutName(ComingSoonLayout layout) {
    switch (layout.value()) {
        case ComingSoonLayout::monthGrid: return "the Coming Soon month grid";
        case ComingSoonLayout::showBoard: return "the Coming Soon show board";
        case ComingSoonLayout::posterTimeline: return "the Coming Soon poster timeline";
        case ComingSoonLayout::shelves: return "the Coming Soon shelves";
        case ComingSoonLayout::agenda: break;
    }
    return "the Coming Soon agenda";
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
    keys_ = Gtk::StringList::create({});
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        item->set_activatable(false);
        item->set_selectable(false);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto key = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (!key) return;
        auto it = byKey_.find(key->get_string());
        if (it == byKey_.end()) return;
        const CSRow& row = rows_[it->second];
        Gtk::Widget* widget = row.make ? row.make() : nullptr;
        if (!widget) return;
        ++built_;
        widget->set_margin_start(int(sideInset));
        widget->set_margin_end(int(sideInset));
        widget->set_margin_top(int(row.gap) + (it->second == 0 ? int(endInset) : 0));
        if (it->second + 1 == rows_.size()) widget->set_margin_bottom(int(endInset));
        item->set_child(*widget);
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) { item->unset_child(); });
    list_ = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(keys_), factory);
    list_->set_name(topID);
    list_->add_css_class("orlen-comingsoon-page");
    list_->set_single_click_activate(false);
    set_child(*list_);

    auto& model = services_.model;
    auto dirty = [this](const auto&) { dirty_ = true; };
    bag_.push_back(model.feed.willSet.connect(dirty));
    bag_.push_back(model.layout.willSet.connect(dirty));
    bag_.push_back(model.filter.willSet.connect(dirty));
    bag_.push_back(services_.up.shows.willSet.connect(dirty));
    bag_.push_back(services_.arrivals.arrivals.willSet.connect(dirty));
    bag_.push_back(model.detail.willSet.connect([this](const std::optional<ComingSoonModel::Detail>& next) {
        if (!next) return;
        if (views_.detail) {
            // Shown once the change is out, over the page.
            auto detail = *next;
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
        if (std::exchange(dirty_, false)) rebuild();
    };
    bag_.push_back(model.changed.connect(changed));
    bag_.push_back(services_.up.changed.connect(changed));
    bag_.push_back(services_.arrivals.changed.connect(changed));

    CSNumberKey::apply(*this, ComingSoonLayout::allCases.size(), ComingSoonSection::layoutKeys(),
                       [&model](std::size_t i) { ComingSoonSection::pickLayout(model, i); });

    signal_realize().connect([this] { styleDisplay(get_display()); });
    signal_map().connect([this] {
        notice_ = services_.notices.observe(scrolledNotice, [this](const Notification& n) { scrolled(n.object); });
    });
    signal_unmap().connect([this] { notice_.reset(); });
    rebuild();
}

ComingSoonScreen::~ComingSoonScreen() {
    *alive_ = false;
    notice_.reset();
    for (auto& c : bag_) c.disconnect();
    if (ease_) remove_tick_callback(ease_);
}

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
    channels_->signal_destroy().connect([this, made = channels_] {
        if (channels_ == made) channels_ = nullptr;
    });
    channels_->set_tooltip_text("Back to the channel tiles");
    channels_->set_valign(Gtk::Align::BASELINE);
    row->append(*channels_);
    return row;
}

void ComingSoonScreen::rebuild() {
    ++rebuilds_;
    dirty_ = false;
    const CSContext context{services_, state_, palette_};
    section_ = std::make_unique<ComingSoonSection>(context, false, views_);
    rows_.clear();
    byKey_.clear();
    rows_.push_back(CSRow{"title", [this] { return titleRow(); }, 0});
    auto body = section_->rows(columnSpacing);
    const ComingSoonLayout layout = services_.model.layout.get();
    if (section_->shows() && layout != ComingSoonLayout::agenda && body.size() <= 2) {
        // The header and the footer alone: the layout is not part of this build.
        if (!toldLayout_) {
            toldLayout_ = true;
            Log::line(std::string("ORLEN_NOT_BUILT: ") + layoutName(layout) + " is not part of this build");
        }
    }
    rows_.insert(rows_.end(), body.begin(), body.end());
    std::vector<Glib::ustring> keys;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        byKey_[rows_[i].key] = i;
        keys.push_back(rows_[i].key);
    }
    keys_->splice(0, keys_->get_n_items(), keys);
}

void ComingSoonScreen::scrolled(const std::string& direction) {
    auto adjustment = get_vadjustment();
    if (!adjustment) return;
    if (direction == "up") {
        easeToTop();
    } else if (direction == "down") {
        if (ease_) remove_tick_callback(ease_);
        ease_ = 0;
        const double bottom = std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size());
        adjustment->set_value(std::min(bottom, adjustment->get_value() + adjustment->get_page_size()));
    }
}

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
        const double eased = 1 - std::pow(1 - t, 3);
        adjustment->set_value(adjustment->get_lower() + (from - adjustment->get_lower()) * (1 - eased));
        if (t < 1) return true;
        ease_ = 0;
        return false;
    });
}

void ComingSoonScreen::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const GdkRGBA ground = palette_.background.gdk(1);
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
    gtk_snapshot_append_color(snapshot->gobj(), &ground, &area);
    Gtk::ScrolledWindow::snapshot_vfunc(snapshot);
}

}  // namespace orlen
