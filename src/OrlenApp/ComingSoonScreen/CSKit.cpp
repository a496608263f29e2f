#include "ComingSoonScreen/CSKit.hpp"

#include <algorithm>
#include <cmath>

#include <gsk/gsk.h>
#include <gtkmm/fixed.h>
#include <gtkmm/snapshot.h>

#include "ComingSoonScreen/CSColumns.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "MenuKit/SymbolView.hpp"
#include "QXMenuKit/QXSymbol.hpp"
#include "Watching/TitleLinksMenu.hpp"

namespace orlen {

namespace {
using W = CSText::Weight;

void roundedRect(GskRoundedRect& shape, float w, float h, float r) {
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, w, h);
    gsk_rounded_rect_init_from_rect(&shape, &area, std::min({r, w / 2, h / 2}));
}

Gtk::Box* box(Gtk::Orientation o, int spacing) {
    auto* b = Gtk::make_managed<Gtk::Box>(o, spacing);
    b->set_halign(Gtk::Align::FILL);
    return b;
}

// A plain button around a poster.
CSButton* posterButton(Gtk::Widget& poster, std::function<void()> run) {
    auto* b = Gtk::make_managed<CSButton>(CSShape::Look{}, &poster, std::move(run));
    b->set_valign(Gtk::Align::START);
    b->set_halign(Gtk::Align::START);
    return b;
}

CSButton* textButton(const std::string& text, const CSText::Style& style, std::function<void()> run) {
    auto* b = Gtk::make_managed<CSButton>(CSShape::Look{}, CSText::make(text, style), std::move(run));
    b->set_halign(Gtk::Align::START);
    return b;
}

TitleLinksMenu* linksMenu(const std::string& title, TitleLinks::Kind kind, std::optional<std::int64_t> tmdb,
                          const std::optional<std::string>& imdb, const CSContext& c) {
    TitleLinksMenu::Options options;
    options.hosts = c.services.linkHosts;
    if (c.services.open) options.open = c.services.open;
    options.palette = &c.lastingPalette();
    auto* menu = Gtk::make_managed<TitleLinksMenu>(title, kind, tmdb, imdb, c.services.popups, std::move(options));
    menu->set_valign(Gtk::Align::CENTER);
    return menu;
}
}  // namespace

// ---- CSPoster

CSPoster::CSPoster(const std::optional<std::string>& url, double width, double height, const Palette& palette,
                   ArtworkLoader* artwork)
    : Glib::ObjectBase("OrlenCSPoster"), width_(width), height_(height), palette_(palette) {
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::START);
    set_overflow(Gtk::Overflow::HIDDEN);
    if (!url || url->empty() || !artwork) {
        settled_ = true;
        return;
    }
    auto done = [this](const Glib::RefPtr<Gdk::Texture>& texture) {
        settled_ = true;
        ticket_.reset();
        if (!texture) return;  // no picture: the placeholder stays
        texture_ = texture;
        queue_draw();
    };
    // At twice the size in points, the stage's and a HiDPI screen's scale.
    ticket_ = artwork->loadRounded(*url, int(std::ceil(width * 2)), int(std::ceil(height * 2)), 10, done);
}

CSPoster::~CSPoster() = default;

void CSPoster::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimum_baseline,
                             int& natural_baseline) const {
    minimum = natural = int(std::round(orientation == Gtk::Orientation::HORIZONTAL ? width_ : height_));
    minimum_baseline = natural_baseline = -1;
}

void CSPoster::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const float w = float(get_width()), h = float(get_height());
    const GdkRGBA line = palette_.textSecondary.gdk(0.18);
    if (texture_) {
        // Rounded at its own size by the loader: drawn as it is, cover-filled
        // when it came plain.
        const double tw = texture_->get_width(), th = texture_->get_height();
        const double k = std::max(w / tw, h / th);
        const graphene_rect_t at = GRAPHENE_RECT_INIT(float((w - tw * k) / 2), float((h - th * k) / 2),
                                                      float(tw * k), float(th * k));
        GskRoundedRect shape;
        roundedRect(shape, w, h, 5);
        gtk_snapshot_push_rounded_clip(s, &shape);
        gtk_snapshot_append_texture(s, texture_->gobj(), &at);
        gtk_snapshot_pop(s);
        CSShape::paint(s, w, h, 5, nullptr, &line, 1);
        return;
    }
    const GdkRGBA ground = palette_.background.gdk(1);
    CSShape::paint(s, w, h, 5, &ground, &line, 1);
    const RGB& t = palette_.textSecondary;
    qx::QXSymbol::draw(*snapshot, "film", qx::QXRect{0, 0, w, h}, glyphSize(), qx::QXColor{t.r, t.g, t.b, 0.6});
}

// ---- CSChannelDot

RGB CSChannelDot::colorFor(const std::optional<std::string>& channelID, const CSContext& c) {
    if (channelID && c.services.channelOf)
        if (auto channel = c.services.channelOf(*channelID)) return RGB(channel->brandHex);
    return c.palette.textSecondary;
}

CSChannelDot::CSChannelDot(const std::optional<std::string>& channelID, const CSContext& context)
    : Glib::ObjectBase("OrlenCSChannelDot"), color_(colorFor(channelID, context)),
      outline_(context.palette.textSecondary) {
    set_valign(Gtk::Align::CENTER);
}

void CSChannelDot::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                                 int& natural_baseline) const {
    minimum = natural = 8;
    minimum_baseline = natural_baseline = -1;
}

void CSChannelDot::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const GdkRGBA fill = color_.gdk(1), line = outline_.gdk(0.4);
    CSShape::paint(snapshot->gobj(), 8, 8, 2, &fill, &line, 0.5);
}

// ---- CSKit

void CSKit::help(Gtk::Widget& widget, const std::string& text) {
    const bool hide = widget.get_visible() && !widget.get_parent();
    if (hide) widget.set_visible(false);
    widget.set_tooltip_text(text);
    if (hide) widget.set_visible(true);
}

Gtk::Box* CSKit::linkRow(const std::vector<TitleLinks::Link>& links, const CSContext& c) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    for (const auto& link : links) {
        auto open = c.services.open;
        auto* b = textButton(link.site, {11.5, W::regular, c.palette.link, 1, true, true},
                             [open, url = link.url] {
                                 if (open) open(url);
                             });
        help(*b, "Open on " + link.site);
        row->append(*b);
    }
    return row;
}

CSShape* CSKit::card(const CSContext& c, double padding, Gtk::Widget& content) {
    auto look = CSShape::padded(padding);
    look.radius = 10;
    look.fill = c.palette.surface;
    look.stroke = c.palette.textSecondary;
    look.strokeAlpha = 0.18;
    return Gtk::make_managed<CSShape>(look, &content);
}

CSButton* CSKit::action(const std::string& title, const std::optional<std::string>& symbol, const std::string& id,
                        const CSContext& c, std::function<void()> run) {
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    if (symbol) label->append(*Gtk::make_managed<SymbolView>(*symbol, 11.5, c.palette.textPrimary));
    label->append(*CSText::make(title, {11.5, W::medium, c.palette.textPrimary, 1, false, true}));
    CSShape::Look look;
    look.capsule = true;
    look.fill = c.palette.background;
    look.stroke = c.palette.textSecondary;
    look.strokeAlpha = 0.3;
    look.padLeft = look.padRight = 9;
    look.padTop = look.padBottom = 4;
    auto* b = Gtk::make_managed<CSButton>(look, label, std::move(run));
    b->set_halign(Gtk::Align::START);
    b->set_valign(Gtk::Align::CENTER);
    csID(*b, id, c.press());
    return b;
}

std::string CSKit::episodeLabel(const ComingSoonFeed::EpisodeItem& e) {
    return e.label() + (e.seen ? "  \u00B7  Seen" : "");
}

Gtk::Box* CSKit::episodeRow(const ComingSoonFeed::EpisodeItem& e, const CSContext& c, double poster) {
    auto& model = c.model();
    ChannelState& state = c.state;
    auto* row = box(Gtk::Orientation::HORIZONTAL, 12);
    auto* picture = Gtk::make_managed<CSPoster>(e.posterURL(c.services.imageServer), poster, poster * 1.5, c.palette,
                                                c.services.artwork);
    row->append(*posterButton(*picture, [&model, &state, e] { model.openEpisode(e, state); }));

    auto* texts = box(Gtk::Orientation::VERTICAL, 3);
    texts->set_hexpand(true);
    texts->append(*CSText::make(episodeLabel(e), {11, W::medium, c.palette.textSecondary, 1}));
    auto* name = textButton(e.showName, {14, W::semibold, c.palette.textPrimary, 1},
                            [&model, id = e.showID] { model.openShow(id); });
    csID(*name, "comingsoon.show." + std::to_string(e.showID), c.press());
    texts->append(*name);
    if (e.title)
        texts->append(*CSText::make(*e.title, {12, W::regular, c.palette.textPrimary, 1}));
    else
        texts->append(*CSText::make(noTitle, {12, W::regular, c.palette.textSecondary, 1}));
    texts->append(*CSText::make(e.whenText, {12, W::regular, c.palette.textPrimary}));
    auto* where = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    where->append(*Gtk::make_managed<CSChannelDot>(std::optional<std::string>(e.channelID), c));
    where->append(*CSText::make(e.whereText, {12, W::regular, c.palette.textSecondary, 2}));
    texts->append(*where);

    auto* actions = Gtk::make_managed<CSFit>(6);
    actions->set_margin_top(2);
    actions->append(*action("Open on " + e.channelName, std::string("play.fill"), "comingsoon.open." + e.id, c,
                            [&model, &state, e] { model.openEpisode(e, state); }));
    actions->append(*action("Episodes", std::nullopt, "comingsoon.episodes." + std::to_string(e.showID), c,
                            [&model, id = e.showID] { model.openShow(id); }));
    actions->append(*linksMenu(e.showName, e.isAnime ? TitleLinks::Kind::anime : TitleLinks::Kind::series, e.showID,
                               e.imdbID, c));
    texts->append(*actions);
    row->append(*texts);
    return row;
}

Gtk::Box* CSKit::filmRow(const ComingSoonFeed::FilmItem& f, const CSContext& c, double poster) {
    auto& model = c.model();
    auto* row = box(Gtk::Orientation::HORIZONTAL, 12);
    auto* picture = Gtk::make_managed<CSPoster>(f.posterURL, poster, poster * 1.5, c.palette, c.services.artwork);
    row->append(*posterButton(*picture, [&model, f] { model.openFilm(f); }));

    auto* texts = box(Gtk::Orientation::VERTICAL, 3);
    texts->set_hexpand(true);
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    heading->set_baseline_position(Gtk::BaselinePosition::TOP);
    auto* title = textButton(f.title, {14, W::semibold, c.palette.textPrimary, 2},
                             [&model, f] { model.openFilm(f); });
    title->set_valign(Gtk::Align::BASELINE);
    csID(*title, "comingsoon.film." + f.id, c.press());
    heading->append(*title);
    if (f.year) {
        auto* year = CSText::make(std::to_string(*f.year), {12, W::regular, c.palette.textSecondary, 1, false, true});
        year->set_valign(Gtk::Align::BASELINE);
        heading->append(*year);
    }
    texts->append(*heading);
    for (const auto& offer : f.offers) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        line->append(*Gtk::make_managed<CSChannelDot>(offer.channelID, c));
        line->append(*CSText::make(offer.accessLabel, {12, W::regular, c.palette.textPrimary, 1}));
        texts->append(*line);
    }
    texts->append(*CSText::make(f.whenText, {12, W::regular, c.palette.textSecondary, 1}));

    auto* actions = Gtk::make_managed<CSFit>(6);
    actions->set_margin_top(2);
    if (f.tmdbMovieID)
        actions->append(*action(f.inQueue ? "In your queue" : "Add to queue",
                                std::string(f.inQueue ? "checkmark" : "plus"), "comingsoon.queue." + f.id, c,
                                [&model, f] { model.toggleQueue(f); }));
    actions->append(*action("Details", std::nullopt, "comingsoon.filmdetail." + f.id, c,
                            [&model, f] { model.openFilm(f); }));
    actions->append(*linksMenu(f.title, TitleLinks::Kind::film, f.tmdbMovieID, f.imdbID, c));
    texts->append(*actions);
    row->append(*texts);
    return row;
}

std::string CSKit::filmCount(std::size_t n) { return n == 1 ? "1 film" : std::to_string(n) + " films"; }

double CSKit::stackWidth(std::size_t films, double poster) {
    const std::size_t k = std::min<std::size_t>(films, 3);
    return poster + poster * double(k > 0 ? k - 1 : 0) * 0.55;
}

Gtk::Box* CSKit::filmStack(const std::vector<ComingSoonFeed::FilmItem>& films, const CSContext& c, double poster,
                           bool stacked) {
    auto* out = Gtk::make_managed<Gtk::Box>(stacked ? Gtk::Orientation::VERTICAL : Gtk::Orientation::HORIZONTAL, 6);
    out->set_halign(Gtk::Align::START);
    auto* stack = Gtk::make_managed<Gtk::Fixed>();
    stack->set_name("comingsoon-filmstack");
    stack->set_size_request(int(std::round(stackWidth(films.size(), poster))), int(std::round(poster * 1.5)));
    stack->set_halign(Gtk::Align::START);
    stack->set_valign(Gtk::Align::CENTER);
    const std::size_t k = std::min<std::size_t>(films.size(), 3);
    for (std::size_t i = 0; i < k; ++i)  // later ones over earlier ones
        stack->put(*Gtk::make_managed<CSPoster>(films[i].posterURL, poster, poster * 1.5, c.palette,
                                                c.services.artwork),
                   poster * double(i) * 0.55, 0);
    out->append(*stack);
    auto* count = CSText::make(filmCount(films.size()), {11, W::medium, c.palette.textPrimary, 1, false, true});
    count->set_valign(Gtk::Align::CENTER);
    out->append(*count);
    return out;
}

}  // namespace orlen
