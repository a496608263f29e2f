#pragma once
// A compact "Links" menu button that opens outside reference pages of a film
// or a show (IMDb, Rotten Tomatoes, Letterboxd, Trakt, and for anime AniList
// and MyAnimeList): one row per link, named after its site; choosing a row
// opens the address in the user's default browser.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MediaMetadata/TitleLinks.hpp"
#include "MediaShell/Palette.hpp"
#include "MenuKit/OActionMenu.hpp"

namespace orlen {

class TitleLinksMenu : public OActionMenu {
public:
    // Opens an address; the default hands it to the desktop's default handler.
    using Open = std::function<void(const std::string& url)>;

    struct Options {
        // The sites' hosts (the public ones by default).
        TitleLinks::Hosts hosts;
        Open open;
        // The label's colours (the light palette's when none).
        const Palette* palette = nullptr;
    };

    TitleLinksMenu(const std::string& title, TitleLinks::Kind kind, std::optional<std::int64_t> tmdbID,
                   const std::optional<std::string>& imdbID, qx::QXPopupPresenter& presenter);
    TitleLinksMenu(const std::string& title, TitleLinks::Kind kind, std::optional<std::int64_t> tmdbID,
                   const std::optional<std::string>& imdbID, qx::QXPopupPresenter& presenter, Options options);

    // One untitled section, a row per link in order (title and id the site).
    static std::vector<qx::QXMenuSection> sectionsFor(const std::vector<TitleLinks::Link>& links, Open open);
    static std::string tooltip(const std::string& title);
    static std::string accessibilityLabel(const std::string& title) { return "Links for " + title; }
    // Gio's default handler for the address; false when none took it.
    static bool openInBrowser(const std::string& url);

    const std::vector<TitleLinks::Link>& links() const { return links_; }
    // The words of the tip the button shows (tooltip() of its title).
    const std::string& tooltipText() const { return tooltip_; }

private:
    // The links worked out once, for the rows and for the list kept.
    TitleLinksMenu(const std::string& title, std::vector<TitleLinks::Link> links, qx::QXPopupPresenter& presenter,
                   const Options& options);
    static Gtk::Widget& makeLabel(const Palette& palette);

    std::vector<TitleLinks::Link> links_;
    std::string tooltip_;
};

}  // namespace orlen
