/*
 * Builds and paints the shared pieces of the screen: posters, channel marks, buttons, cards,
 * episode and film rows, and stacks of film posters. A feed item and the context go in and managed
 * widgets come out, which the caller must place in a parent; clicks go back through the model or
 * the services' opener. A poster starts as a placeholder and redraws when its load delivers a
 * picture. The static paint functions let other widgets draw the same posters and marks without a
 * child widget for each. Row handlers copy their item but refer to the model and channel state,
 * which must outlive the rows.
 */
#include "ComingSoonScreen/CSKit.hpp"

#include <algorithm>
#include <cmath>

#include <gsk/gsk.h>
#include <gtkmm/fixed.h>
#include <gtkmm/snapshot.h>

#include "ComingSoonScreen/CSColumns.hpp"
#include "ComingSoonScreen/CSDrawnLabel.hpp"
#include "ComingSoonScreen/CSDrawnRow.hpp"
#include "ComingSoonScreen/CSPictures.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "QXMenuKit/QXHelpText.hpp"
#include "QXMenuKit/QXSymbol.hpp"
#include "QXMenuKit/QXTextureNode.hpp"
#include "Watching/TitleLinksMenu.hpp"

namespace orlen {

namespace {
using W = CSText::Weight;

// The radius is held to half the shorter side, so the corners can't overlap: a 40 by 6 area asked
// for a radius of 5 gets 3.
void roundedRect(GskRoundedRect& shape, float w, float h, float r) {
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, w, h);
    gsk_rounded_rect_init_from_rect(&shape, &area, std::min({r, w / 2, h / 2}));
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
    // The menu is handed the palette's address, not a copy, so it must be the one the context
    // keeps beyond this call.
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
    // A picture only: the card or row around it carries the text.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::START);
    // Not clipped: a picture is clipped to its rounded shape as it is drawn,
    // and the placeholder's kept picture is drawn whole, as the drawn stacks
    // and rows that paint posters themselves draw it.
    ticket_ = load(url, width, height, artwork, [this](const Glib::RefPtr<Gdk::Texture>& texture) {
        // Settled means that the load is over, with or without a picture; dropping the ticket
        // marks that nothing is pending.
        settled_ = true;
        ticket_.reset();
        if (!texture) return;  // no picture: the placeholder stays
        texture_ = texture;
        // Forgetting the shrunk copy and its size makes the next snapshot build one from the new
        // texture.
        shown_.reset();
        shownWidth_ = shownHeight_ = 0;
        queue_draw();
    });
    // With no ticket there is no load to wait for, so the placeholder is final and the poster
    // counts as settled at once.
    if (!ticket_) settled_ = true;
}

// Returns null, and never calls `done`, when the URL is absent or empty or there is no loader; a
// caller that waits for the result has to check for that, as the constructor does. Pixel sizes
// round up, so a width of 45.3 asks for 91.
std::unique_ptr<ArtworkLoader::Ticket> CSPoster::load(const std::optional<std::string>& url, double width,
                                                      double height, ArtworkLoader* artwork,
                                                      std::function<void(const Glib::RefPtr<Gdk::Texture>&)> done) {
    if (!url || url->empty() || !artwork) return nullptr;
    // At twice the size in points, the stage's and a HiDPI screen's scale.
    return artwork->loadRounded(*url, int(std::ceil(width * 2)), int(std::ceil(height * 2)), 10, std::move(done));
}

CSPoster::~CSPoster() = default;

// The size is fixed: minimum and natural are equal and the size offered in the other direction is
// ignored. Fractions round to the nearest whole, so a poster 45 wide and 67.5 high asks for 45 by
// 68.
void CSPoster::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimum_baseline,
                             int& natural_baseline) const {
    minimum = natural = int(std::round(orientation == Gtk::Orientation::HORIZONTAL ? width_ : height_));
    minimum_baseline = natural_baseline = -1;
}

void CSPoster::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const int w = get_width(), h = get_height();
    // A picture shrunk between whole factors is scaled by the software
    // renderer at every frame: shrunk here once, to the same pixels, and
    // drawn while this widget is drawn as its window shows it (else the
    // picture itself, as a picture of it at another scale needs).
    const bool copied = texture_ && qx::keepsPixels(gobj());
    // The copy is kept between frames and made again only when the widget's size differs from the
    // one it was made for.
    if (copied && (w != shownWidth_ || h != shownHeight_)) {
        const graphene_rect_t area = coverArea(float(w), float(h), texture_);
        GdkTexture* copy = qx::drawnCopy(gobj(), texture_->gobj(), area, w, h);
        shown_ = copy ? Glib::wrap(copy) : Glib::RefPtr<Gdk::Texture>();
        // The size is recorded even when no copy came back, so a failed copy is not tried again at
        // every frame; until the size or texture changes, the full picture is drawn instead.
        shownWidth_ = w;
        shownHeight_ = h;
    }
    paint(*this, snapshot->gobj(), 0, 0, float(w), float(h), copied && shown_ ? shown_ : texture_, palette_);
}

// A null picture means the placeholder. The placeholder takes its position itself, while
// paintPicture draws at the origin and so needs the translation, which save and restore keep from
// reaching whatever the owner draws next.
void CSPoster::paint(const Gtk::Widget& owner, GtkSnapshot* s, float x, float y, float w, float h,
                     const Glib::RefPtr<Gdk::Texture>& picture, const Palette& palette) {
    if (!picture) {
        paintPlaceholder(owner, s, x, y, w, h, palette);
        return;
    }
    gtk_snapshot_save(s);
    const graphene_point_t at = GRAPHENE_POINT_INIT(x, y);
    gtk_snapshot_translate(s, &at);
    paintPicture(owner, s, w, h, picture, palette);
    gtk_snapshot_restore(s);
}

// Draws at the origin of the current transform. The picture may reach beyond the w by h area when
// cover-filled, and the rounded clip cuts it there.
void CSPoster::paintPicture(const Gtk::Widget& owner, GtkSnapshot* s, float w, float h,
                            const Glib::RefPtr<Gdk::Texture>& picture, const Palette& palette) {
    const GdkRGBA line = palette.textSecondary.gdk(0.18);
    const graphene_rect_t at = coverArea(w, h, picture);
    GskRoundedRect shape;
    roundedRect(shape, w, h, 5);
    gtk_snapshot_push_rounded_clip(s, &shape);
    GskRenderNode* shown = qx::textureNode(const_cast<GtkWidget*>(owner.gobj()), picture->gobj(), at);
    gtk_snapshot_append_node(s, shown);
    // The snapshot holds its own reference to the node, so the one received from textureNode is
    // given up here.
    gsk_render_node_unref(shown);
    gtk_snapshot_pop(s);
    // The outline goes on after the clip is popped, so it lies over the picture's edge and is not
    // itself cut by the clip.
    CSShape::paint(s, w, h, 5, nullptr, &line, 1);
}

graphene_rect_t CSPoster::coverArea(float w, float h, const Glib::RefPtr<Gdk::Texture>& picture) {
    // Rounded at its own size by the loader: drawn as it is, cover-filled
    // when it came plain.
    const double tw = picture->get_width(), th = picture->get_height();
    // The larger factor fills both sides and centres the overflow. A 200 by 300 picture in 100 by
    // 160 has factors 0.5 and 0.533; with 0.533 it becomes about 106.7 by 160, placed at x -3.3
    // and y 0.
    const double k = std::max(w / tw, h / th);
    return GRAPHENE_RECT_INIT(float((w - tw * k) / 2), float((h - th * k) / 2), float(tw * k), float(th * k));
}

// Draws through a kept picture found by its key, so posters of one size and palette can share it.
// The key must hold every value the drawing varies with, here three colours and the size; a new
// varying value left out of it would show one poster's placeholder for another's. The position is
// passed separately and is not part of the key.
void CSPoster::paintPlaceholder(const Gtk::Widget& owner, GtkSnapshot* s, float x, float y, float w, float h,
                                const Palette& palette) {
    const GdkRGBA ground = palette.background.gdk(1), line = palette.textSecondary.gdk(0.18);
    const RGB& t = palette.textSecondary;
    const qx::QXColor symbol{t.r, t.g, t.b, 0.6};
    std::string key = "poster ";
    key += CSPictures::colourKey(ground);
    key += CSPictures::colourKey(line);
    key += CSPictures::colourKey(GdkRGBA{float(symbol.r), float(symbol.g), float(symbol.b), float(symbol.a)});
    const float size[] = {w, h};
    // The raw bytes of the floats keep sizes apart that differ only by a fraction, such as 40 and
    // 40.5.
    key.append(reinterpret_cast<const char*>(size), sizeof size);
    GskRenderNode* node = CSPictures::placed(owner, key, x, y, w, h, [&](GtkSnapshot* own) {
        CSShape::paint(own, w, h, 5, &ground, &line, 1);
        // The wrapper takes a reference of its own, so letting it go at the end of the drawing
        // does not release the caller's snapshot.
        auto wrapped = std::dynamic_pointer_cast<Gtk::Snapshot>(Glib::wrap(own, true));
        qx::QXSymbol::draw(*wrapped, "film", qx::QXRect{0, 0, w, h}, glyphSize(w, h), symbol);
    });
    // Without a node nothing is drawn in this pass, not even the ground.
    if (!node) return;
    gtk_snapshot_append_node(s, node);
    gsk_render_node_unref(node);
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
    // Decoration: the text beside it names the channel.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    set_valign(Gtk::Align::CENTER);
}

// The mark is a fixed square, so both directions give the same answer whatever size is offered.
void CSChannelDot::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                                 int& natural_baseline) const {
    minimum = natural = size;
    minimum_baseline = natural_baseline = -1;
}

void CSChannelDot::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    paint(*this, snapshot->gobj(), 0, 0, color_, outline_);
}

void CSChannelDot::paint(GtkSnapshot* snapshot, const RGB& color, const RGB& outline) {
    // These colours and alphas, and the 2 and 0.5 below, are repeated in the overload that keeps a
    // picture; change both together, or marks will look different depending on which way they were
    // drawn.
    const GdkRGBA fill = color.gdk(1), line = outline.gdk(0.4);
    CSShape::paint(snapshot, size, size, 2, &fill, &line, 0.5);
}

// Draws the mark at (x, y) of the owner, from a kept picture when the owner sits on whole pixels
// and directly otherwise.
void CSChannelDot::paint(const Gtk::Widget& owner, GtkSnapshot* s, int x, int y, const RGB& color,
                         const RGB& outline) {
    // The mark's outline is a fraction of a pixel wide, so it is a traced
    // picture: one copy of it for every mark of the same colours.
    if (CSPictures::onWholePixels(owner)) {
        const GdkRGBA fill = color.gdk(1), line = outline.gdk(0.4);
        // The colours alone tell one mark from another in the key, because size, corner and line
        // width are the same for all marks. If one of those came to vary, it would have to join
        // the key.
        GskRenderNode* kept = CSPictures::node(
            owner, "channel mark " + CSPictures::colourKey(fill) + CSPictures::colourKey(line), size, size,
            [fill, line](cairo_t* cr) { CSShape::trace(cr, size, size, 2, &fill, &line, 0.5); },
            GRAPHENE_POINT_INIT(float(x), float(y)));
        // When no kept picture can be had, control falls through to the direct drawing below, so
        // the mark still appears.
        if (kept) {
            gtk_snapshot_append_node(s, kept);
            gsk_render_node_unref(kept);
            return;
        }
    }
    gtk_snapshot_save(s);
    const graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y));
    gtk_snapshot_translate(s, &at);
    // This overload draws at the origin, hence the translation before it.
    paint(s, color, outline);
    gtk_snapshot_restore(s);
}

// ---- CSKit

void CSKit::help(Gtk::Widget& widget, const std::string& text) { qx::setHelpText(widget, text); }

Gtk::Box* CSKit::linkRow(const std::vector<TitleLinks::Link>& links, const CSContext& c) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    for (const auto& link : links) {
        // The opener is copied into each handler, as is the link's URL, because the handler runs
        // long after the arguments of this call may be gone. With no opener set, a click does
        // nothing.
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
    // The same faint line as around posters: secondary text colour at 0.18.
    look.strokeAlpha = 0.18;
    return Gtk::make_managed<CSShape>(look, &content);
}

// Makes the pill-shaped button used for the rows' actions. Without a symbol the label holds the
// title alone.
CSButton* CSKit::action(const std::string& title, const std::optional<std::string>& symbol, const std::string& id,
                        const CSContext& c, std::function<void()> run) {
    std::optional<CSDrawnLabel::Symbol> mark;
    if (symbol) mark = CSDrawnLabel::Symbol{*symbol, 11.5, c.palette.textPrimary};
    auto* label = Gtk::make_managed<CSDrawnLabel>(mark, title, CSText::Style{11.5, W::medium, c.palette.textPrimary, 1,
                                                                             false, true},
                                                  4);
    CSShape::Look look;
    look.capsule = true;
    look.fill = c.palette.background;
    look.stroke = c.palette.textSecondary;
    look.strokeAlpha = 0.3;
    look.padLeft = look.padRight = 9;
    look.padTop = look.padBottom = 4;
    // The button takes the drawn label as its content, so the label's text, and not a separate
    // string, is what the button shows.
    auto* b = Gtk::make_managed<CSButton>(look, label, std::move(run));
    b->set_halign(Gtk::Align::START);
    b->set_valign(Gtk::Align::CENTER);
    csID(*b, id, c.press());
    return b;
}

// An unseen episode gives the plain label; a seen one adds a middle dot and the word Seen, with
// two spaces on each side of the dot.
std::string CSKit::episodeLabel(const ComingSoonFeed::EpisodeItem& e) {
    return e.label() + (e.seen ? "  \u00B7  Seen" : "");
}

// Builds an episode's row from top to bottom in the order of the calls: label, show name, episode
// title, time, place and actions. The poster is half as high again as it is wide, so a width of 60
// gives 90. The poster and the open button do the same thing, while the name and the Episodes
// button both open the show.
CSDrawnRow* CSKit::episodeRow(const ComingSoonFeed::EpisodeItem& e, const CSContext& c, double poster) {
    // Handlers keep references to the model and the channel state but copies of the episode or its
    // show id, since `e` may be gone by the time of a click.
    auto& model = c.model();
    ChannelState& state = c.state;
    auto* row = Gtk::make_managed<CSDrawnRow>(
        CSDrawnRow::Poster{e.posterURL(c.services.imageServer), poster, poster * 1.5,
                           [&model, &state, e] { model.openEpisode(e, state); }},
        c.palette, c.services.artwork, 12, 3);
    row->set_hexpand(true);
    row->addText(episodeLabel(e), {11, W::medium, c.palette.textSecondary, 1});
    auto* name = textButton(e.showName, {14, W::semibold, c.palette.textPrimary, 1},
                            [&model, id = e.showID] { model.openShow(id); });
    csID(*name, "comingsoon.show." + std::to_string(e.showID), c.press());
    row->addChild(*name);
    if (e.title)
        row->addText(*e.title, {12, W::regular, c.palette.textPrimary, 1});
    else
        row->addText(noTitle, {12, W::regular, c.palette.textSecondary, 1});
    row->addText(e.whenText, {12, W::regular, c.palette.textPrimary});
    row->addText(e.whereText, {12, W::regular, c.palette.textSecondary, 2},
                 CSChannelDot::colorFor(std::optional<std::string>(e.channelID), c));

    auto* actions = Gtk::make_managed<CSFit>(6);
    actions->set_margin_top(2);
    actions->append(*action("Open on " + e.channelName, std::string("play.fill"), "comingsoon.open." + e.id, c,
                            [&model, &state, e] { model.openEpisode(e, state); }));
    actions->append(*action("Episodes", std::nullopt, "comingsoon.episodes." + std::to_string(e.showID), c,
                            [&model, id = e.showID] { model.openShow(id); }));
    // The show id serves as the menu's TMDB id, and the anime flag chooses which kind of links it
    // offers.
    actions->append(*linksMenu(e.showName, e.isAnime ? TitleLinks::Kind::anime : TitleLinks::Kind::series, e.showID,
                               e.imdbID, c));
    row->addChild(*actions);
    return row;
}

// Builds a film's row in the manner of episodeRow, but with one line for each offer, so a film
// without offers goes straight from its heading to the time. The poster, title and Details button
// all open the film, each with its own copy of the item.
CSDrawnRow* CSKit::filmRow(const ComingSoonFeed::FilmItem& f, const CSContext& c, double poster) {
    auto& model = c.model();
    auto* row = Gtk::make_managed<CSDrawnRow>(
        CSDrawnRow::Poster{f.posterURL, poster, poster * 1.5, [&model, f] { model.openFilm(f); }}, c.palette,
        c.services.artwork, 12, 3);
    row->set_hexpand(true);
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    // Title and year differ in type size (14 and 12), so both are aligned on the baseline; centred
    // or top-aligned, the year would sit off the title's line, all the more when the title wraps
    // to two.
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
    row->addChild(*heading);
    for (const auto& offer : f.offers)
        row->addText(offer.accessLabel, {12, W::regular, c.palette.textPrimary, 1},
                     CSChannelDot::colorFor(offer.channelID, c));
    row->addText(f.whenText, {12, W::regular, c.palette.textSecondary, 1});

    auto* actions = Gtk::make_managed<CSFit>(6);
    actions->set_margin_top(2);
    // The queue button needs a TMDB movie id and is left out without one. Its title and symbol are
    // chosen when the row is made, so a change in the queue shows only once the row is built
    // again.
    if (f.tmdbMovieID)
        actions->append(*action(f.inQueue ? "In your queue" : "Add to queue",
                                std::string(f.inQueue ? "checkmark" : "plus"), "comingsoon.queue." + f.id, c,
                                [&model, f] { model.toggleQueue(f); }));
    actions->append(*action("Details", std::nullopt, "comingsoon.filmdetail." + f.id, c,
                            [&model, f] { model.openFilm(f); }));
    actions->append(*linksMenu(f.title, TitleLinks::Kind::film, f.tmdbMovieID, f.imdbID, c));
    row->addChild(*actions);
    return row;
}

// Only exactly one takes the singular; zero reads as "0 films".
std::string CSKit::filmCount(std::size_t n) { return n == 1 ? "1 film" : std::to_string(n) + " films"; }

// The width of the overlapping posters: one in full and 0.55 of a poster for each further one, up
// to three. At a poster width of 40, one film takes 40, two take 62, and three or more take 84.
double CSKit::stackWidth(std::size_t films, double poster) {
    const std::size_t k = std::min<std::size_t>(films, 3);
    // The test for zero keeps the unsigned k - 1 from wrapping to a huge number; no films take the
    // width of one poster.
    return poster + poster * double(k > 0 ? k - 1 : 0) * 0.55;
}

// Shows up to three overlapping posters with the number of films below them when `stacked`, else
// beside them. The count covers the whole list, so five films give three posters and "5 films".
Gtk::Box* CSKit::filmStack(const std::vector<ComingSoonFeed::FilmItem>& films, const CSContext& c, double poster,
                           bool stacked) {
    auto* out = Gtk::make_managed<Gtk::Box>(stacked ? Gtk::Orientation::VERTICAL : Gtk::Orientation::HORIZONTAL, 6);
    out->set_halign(Gtk::Align::START);
    auto* stack = Gtk::make_managed<Gtk::Fixed>();
    stack->set_name("comingsoon-filmstack");
    // Holds the posters; the button around it reads the films.
    g_object_set(stack->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    stack->set_size_request(int(std::round(stackWidth(films.size(), poster))), int(std::round(poster * 1.5)));
    stack->set_halign(Gtk::Align::START);
    stack->set_valign(Gtk::Align::CENTER);
    // The cap of three and the step of 0.55 must match stackWidth, which sized the area above.
    // With posters 40 wide the third starts at 44 and ends at 84, exactly the width asked for.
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
