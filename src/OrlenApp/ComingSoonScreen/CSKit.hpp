#pragma once
// The shared pieces every Coming Soon layout, the detail sheet and the
// spotlight are built from: a poster with its placeholder, a channel's colour
// mark, a row of reference links, a card, a small capsule action, the
// standard rows of an episode and of a film with their actions, and the
// fanned stack of film posters with its count. They keep no state: what they
// show is the feed item they were made with, what they do goes through the
// shared model's actions or the browser.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoonScreen/CSContext.hpp"
#include "ComingSoonScreen/CSDrawnRow.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "MediaShell/ArtworkLoader.hpp"

namespace orlen {

class CSFit;

// A poster `width` × `height`, corners of 5, a faint outline; the placeholder
// ("film" at 0.3 × the smaller side on `background`) until the picture loads,
// and for good when there is no address or the load fails.
class CSPoster : public Gtk::Widget {
public:
    CSPoster(const std::optional<std::string>& url, double width, double height, const Palette& palette,
             ArtworkLoader* artwork);
    ~CSPoster() override;

    static double glyphSize(double width, double height) { return 0.3 * std::min(width, height); }
    double glyphSize() const { return glyphSize(width_, height_); }
    bool showsPicture() const { return bool(texture_); }
    // The load came back (with a picture or without).
    bool settled() const { return settled_; }

    // The poster `width` × `height` with its top left at (`x`, `y`) of
    // `owner`, drawn on `owner`'s snapshot: `picture` when there is one, else
    // the placeholder.
    static void paint(const Gtk::Widget& owner, GtkSnapshot* snapshot, float x, float y, float width, float height,
                      const Glib::RefPtr<Gdk::Texture>& picture, const Palette& palette);
    // The picture alone, cover-filled, rounded and outlined, at the
    // snapshot's origin (`owner` draws it).
    static void paintPicture(const Gtk::Widget& owner, GtkSnapshot* snapshot, float width, float height,
                             const Glib::RefPtr<Gdk::Texture>& picture, const Palette& palette);
    // Where paintPicture stretches `picture` to cover `width` × `height`.
    static graphene_rect_t coverArea(float width, float height, const Glib::RefPtr<Gdk::Texture>& picture);
    // The placeholder alone (a rounded ground, its outline and the film
    // symbol) at (`x`, `y`) of `owner`: a picture `owner`'s display keeps for
    // the size, the look and the place within a pixel, copied where it is
    // drawn.
    static void paintPlaceholder(const Gtk::Widget& owner, GtkSnapshot* snapshot, float x, float y, float width,
                                 float height, const Palette& palette);
    // Asks `artwork` for the picture at `url` for a poster of that size;
    // none (and no call) without an address or a loader. `done` hears the
    // picture, or none when the load failed.
    static std::unique_ptr<ArtworkLoader::Ticket> load(const std::optional<std::string>& url, double width,
                                                       double height, ArtworkLoader* artwork,
                                                       std::function<void(const Glib::RefPtr<Gdk::Texture>&)> done);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double width_, height_;
    Palette palette_;
    Glib::RefPtr<Gdk::Texture> texture_;
    // The picture shrunk once to the size it was last drawn at, where the
    // renderer would scale it afresh at every frame (none else).
    Glib::RefPtr<Gdk::Texture> shown_;
    int shownWidth_ = 0, shownHeight_ = 0;
    std::unique_ptr<ArtworkLoader::Ticket> ticket_;
    bool settled_ = false;
};

// An 8 × 8 rounded square in the channel's brand colour (textSecondary for
// no channel or one the catalogue does not know).
class CSChannelDot : public Gtk::Widget {
public:
    CSChannelDot(const std::optional<std::string>& channelID, const CSContext& context);
    static RGB colorFor(const std::optional<std::string>& channelID, const CSContext& context);
    // The mark at the snapshot's origin.
    static void paint(GtkSnapshot* snapshot, const RGB& color, const RGB& outline);
    // The mark at (`x`, `y`) of `owner`: where `owner` is on whole pixels of
    // a window the software renderer draws, a copy of its tracing kept for
    // the pair of colours (the same pixels), not traced again at every frame.
    static void paint(const Gtk::Widget& owner, GtkSnapshot* snapshot, int x, int y, const RGB& color,
                      const RGB& outline);
    static constexpr int size = 8;
    const RGB& color() const { return color_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    RGB color_;
    RGB outline_;
};

struct CSKit {
    // Sets `widget`'s tooltip (and so its accessible description), without a
    // round trip to the display for a control still being made (qx::setHelpText).
    static void help(Gtk::Widget& widget, const std::string& text);
    // One underlined button per link, opening it in the browser.
    static Gtk::Box* linkRow(const std::vector<TitleLinks::Link>& links, const CSContext& context);
    // `content` padded by `padding` on `surface`, corners of 10, a faint outline.
    static CSShape* card(const CSContext& context, double padding, Gtk::Widget& content);
    // The small capsule action with an optional symbol, carrying `id`.
    static CSButton* action(const std::string& title, const std::optional<std::string>& symbol, const std::string& id,
                            const CSContext& context, std::function<void()> run);
    // The episode's row: poster, texts, actions (a row when they fit, else a column).
    // Each drawn as one row (CSDrawnRow): its poster and texts drawn, its
    // controls widgets.
    static CSDrawnRow* episodeRow(const ComingSoonFeed::EpisodeItem& e, const CSContext& context, double poster);
    static CSDrawnRow* filmRow(const ComingSoonFeed::FilmItem& f, const CSContext& context, double poster);
    // Up to three posters fanned by 0.55 of a poster, and "1 film" or "N films".
    static Gtk::Box* filmStack(const std::vector<ComingSoonFeed::FilmItem>& films, const CSContext& context,
                               double poster, bool stacked);
    static std::string filmCount(std::size_t n);
    static double stackWidth(std::size_t films, double poster);
    // "  ·  Seen" after the label of a seen episode.
    static std::string episodeLabel(const ComingSoonFeed::EpisodeItem& e);
    static constexpr const char* noTitle = "Episode title not announced yet";
};

}  // namespace orlen
