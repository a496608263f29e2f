#pragma once
// The Settings window's "Watching" pane: one scrolling column, at most 682
// wide, of the introduction, the automatic-following switch, the TMDB search
// with its results, the follow offers, the followed shows, the film queue
// (view id "films"), the films arriving on the user's services with the
// Streaming Availability key (view id "arrivals"), the release calendar's
// address, the TVmaze credit and TMDB's attribution. It keeps no file and no
// preference but the switch's; it edits the Up Next store and the film
// queue, hands a pasted key to the arrivals store and reads the ledger's
// last line for its notes.
//
// Each time the pane comes on screen it takes the search left for it (once),
// asks the store for missing episode lists and the arrivals for a refresh when
// one is due; with a scroll target it brings that view to the top 1.5 s
// later. At its first showing in a window on screen, the parts of the column
// that start below the window's height wait for the frame after the first.
// The followed rows a window shows come at once, the rest over the next
// frames. The lower part of the column is drawn in parts (the search's
// answer, the offers, the followed list's header, rows and problem, the films,
// the arrivals, the calendar): a change of the store or of the arrivals
// redraws the parts that read the fields it changed, a change of the search
// the search's part, and an arrival row whose words are the same is kept. No
// part is redrawn while an episode list is open (they are when it closes).
// Main thread only.
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/passwordentry.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include "MediaMetadata/Film.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "MediaMetadata/StreamingAvailabilityArrival.hpp"
#include "MediaMetadata/TMDBTelevisionTypes.hpp"
#include "MediaLedger/QueueState.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Published.hpp"
#include "Platform/ServiceBase.hpp"
#include "Settings/SettingsContext.hpp"
#include "UpNext/FollowOffer.hpp"
#include "UpNext/FollowedShow.hpp"
#include "Watching/ShowSearch.hpp"
#include "Watching/ShowsSettingsText.hpp"

namespace orlen {

class ArrivalsStore;
class MacLedger;
class RenderSample;
class SerialQueue;
class SettingsRequest;
class UpNextLedgerStore;

class ShowsSettings : public Gtk::ScrolledWindow {
public:
    static constexpr int columnWidth = 682;
    static constexpr double sideInset = 31.5;
    static constexpr int endInset = 20;
    // How far the row cards reach beyond the column's text on each side.
    static constexpr int cardReach = 11;
    static constexpr double scrollDelay = 1.5;
    static constexpr const char* introText =
        "The shows and films your family is watching. Tick off what you have seen and Orlen tells you what is "
        "next, when it is out, and where. Films arriving on your services are at the bottom.";
    static constexpr const char* autoFollowTitle = "Add shows automatically when you watch them in Orlen";
    static constexpr const char* offersTitle = "Seen playing more than once";

    struct Services {
        UpNextLedgerStore& store;
        ArrivalsStore& arrivals;
        // Its last line says why a follow or a film was not recorded.
        MacLedger& ledger;
        // The search another view left for the pane.
        SettingsRequest& requests;
        // Where the searches' TMDB work runs (it outlives the pane).
        SerialQueue& searches;
        ShowSearch::MakeTMDB tmdb;
        // The thumbnails' loader (the application's one).
        ArtworkLoader& artwork;
        // The ICU locale of dates and times (the user's).
        std::string locale;
        std::function<double()> now;
        // The view id to bring to the top after a showing, when set.
        std::optional<std::string> scrollTarget;
        // The channels the user shows on Home (an arrival elsewhere says so).
        std::function<std::vector<Channel>()> visibleChannels;
        // The name the home network knows this computer by (the calendar's host).
        std::function<std::string()> hostName;
        // What the review renders show in place of the user's own.
        const RenderSample& render;
    };

    ShowsSettings(const SettingsContext& context, Services services);
    ~ShowsSettings() override;

    ShowSearch& search() { return *search_; }
    // What each showing does (the pane calls it when it is mapped).
    void shown();
    // The switch's turn: writes the preference; turning on considers an
    // automatic follow at once.
    void setAutoFollow(bool on);
    // Follows a show result on its picked, suggested, else first channel.
    void follow(const TMDBSeries& series);
    void addFilm(const Film& film);
    void acceptOffer(const FollowOffer& offer);
    // The show whose episode list is open.
    std::optional<std::int64_t> episodesFor() const { return episodesFor_; }
    void openEpisodes(std::int64_t tmdbID);
    void closeEpisodes();
    // Brings the view named `id` to the top; false when the pane has none.
    bool scrollTo(const std::string& id);
    // Redraws the whole lower part.
    void rebuild();
    int rebuilds() const { return rebuilds_; }

    // The film queue's edits: each goes to the ledger, then the queue is
    // read again and the pane redrawn from it (a refused edit springs back).
    void setFilmWatched(std::int64_t tmdbID, bool watched);
    void removeFilm(std::int64_t tmdbID);
    void addArrival(const StreamingAvailabilityArrival& arrival);
    // The key entry: its text, the replace mode, and Save (whatever the
    // field holds: the store ignores a blank key).
    const std::string& keyText() const { return saKey_; }
    bool replacingKey() const { return replacingKey_; }
    void replaceKey();
    void saveKey();
    // The key as the section takes it (the render's seeded state first).
    ShowsSettingsText::KeyState keyState() const;
    // The calendar's address now, and its buttons.
    std::optional<std::string> calendarURL() const;
    void copyCalendarLink();
    void subscribeCalendar();
    // What "Subscribe" last had to say (the missing handler's notice).
    const std::optional<std::string>& calendarNotice() const { return calendarNotice_; }
    // Makes the followed rows and the arrival rows still to come at once
    // (they otherwise follow over the next frames), and shows the parts held
    // below the fold.
    void finishRows();
    // The parts of the lower column hidden for the first frame, as they lie
    // wholly below the window's first screenful.
    std::size_t heldParts() const { return held_.size(); }
    // Whether arrival rows below the visible part are still to be made.
    bool arrivalRowsPending() const { return arrivalsGrowing_.has_value(); }
    // Followed rows made at once, and on each frame after the first painted one.
    static constexpr std::size_t firstRows = 10;
    static constexpr std::size_t rowsPerFrame = 6;

    // The 28 × 42 thumbnail's address ("/t/p/w92" and the path on the image
    // host); none for a missing path or one that makes no address.
    // The pane's style sheet in a scheme.
    static std::string css(const Palette& palette, bool dark);

    static std::optional<std::string> thumbURL(const std::optional<std::string>& posterPath,
                                               const ServiceBase& imageBase);

private:
    // The lower part's pieces, each redrawn on its own.
    enum Part : unsigned {
        searchPart = 1u << 0,
        offersPart = 1u << 1,
        headerPart = 1u << 2,
        rowsPart = 1u << 3,
        problemPart = 1u << 4,
        filmsPart = 1u << 5,
        arrivalsPart = 1u << 6,
        calendarPart = 1u << 7,
        allParts = (1u << 8) - 1,
    };
    // Redraws `parts` (with the calendar, whose address is read afresh at
    // every redraw); while an episode list is open, after it closes.
    void redraw(unsigned parts);
    // Marks `parts` for the redraw of the object's next `changed` (not for a
    // value equal to the one the field holds).
    template <class T>
    void redrawOnSet(Published<T>& field, unsigned parts) {
        fieldWatches_.push_back(field.willSet.connect([this, &field, parts](const T& next) {
            if constexpr (std::equality_comparable<T>)
                if (next == field.get()) return;
            dirty_ |= parts;
        }));
    }
    // The words the films or the calendar would show now (none for the
    // other parts); a slot drawn from the same words, its boxes as drawn,
    // stays as it is.
    std::optional<std::string> partWords(unsigned part) const;
    bool showsSame(Gtk::Box& slot, const std::string& words) const;
    void remember(Gtk::Box& slot, const std::string& words);
    void fillSearch(Gtk::Box& slot);
    void fillOffers(Gtk::Box& slot);
    void fillRows(Gtk::Box& slot);
    void fillProblem(Gtk::Box& slot);
    Gtk::Widget* makeSearchBar();
    Gtk::Widget* makeThumb(const std::optional<std::string>& posterPath);
    Gtk::Widget* makeResultRow(const TMDBSeries& series);
    Gtk::Widget* makeFilmRow(const Film& film);
    Gtk::Widget* makeOfferRow(const FollowOffer& offer);
    Gtk::Widget* makeFollowingHeader();
    Gtk::Widget* makeFollowedRow(const FollowedShow& show);
    Gtk::Widget* makeFilmsSection();
    Gtk::Widget* makeQueuedFilmRow(const QueueFilm& film);
    void fillArrivals(Gtk::Box& slot);
    // Shows `pendingArrivals_` from `nextArrival_` on in the arrivals' rows
    // after `lastArrival_`, keeping each row that shows the same and making
    // new ones while `budget` rows and `room` pixels last; the rest follow
    // on the next frames.
    void placeArrivalRows(std::size_t budget, double room);
    // The height from the arrivals section's top to the bottom of the
    // scroller's visible part (unbounded before the pane has been laid out).
    double visibleArrivalRoom() const;
    // An arrival row's height with the gap after it.
    double arrivalRowHeight(Gtk::Widget& row);
    void stopGrowingArrivals();
    Gtk::Widget* makeKeyCard();
    Gtk::Widget* makeArrivalRow(const StreamingAvailabilityArrival& arrival, const std::vector<Channel>& visible);
    Gtk::Widget* makeCalendarSection();
    // Everything an arrival's row shows (a row showing the same is kept).
    std::string arrivalWords(const StreamingAvailabilityArrival& arrival, const std::vector<Channel>& visible) const;
    // Runs `work` on the next turn, after the signal that asked has returned
    // (the rows it redraws go away with their widgets).
    void afterThisTurn(std::function<void()> work);
    Gtk::Label* text(const std::string& words, double size, bool secondary, const char* name);
    void card(Gtk::Widget& widget, int vertical, int horizontal);
    void refreshSearchBar();
    // A picker title's width, laid out once per title (every row's picker
    // lists the same channels).
    double titleWidth(const std::string& title);
    void growRows(std::size_t count);
    void stopGrowing();
    // At the pane's first showing: hides the items of the lower column that
    // start below the window's height (they are measured, drawn and redrawn
    // from the frame after the first on).
    void holdBelowFold();
    void releaseHold();
    bool held(const Gtk::Widget& item) const;

    SettingsContext context_;
    Services services_;
    bool dark_ = false;
    Glib::RefPtr<Gtk::CssProvider> look_;
    Glib::RefPtr<Gdk::Display> display_;
    std::unique_ptr<ShowSearch> search_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Gtk::Box* column_ = nullptr;
    Gtk::Box* lower_ = nullptr;
    Gtk::Box* searchSlot_ = nullptr;
    Gtk::Box* offersSlot_ = nullptr;
    Gtk::Box* headerSlot_ = nullptr;
    Gtk::Box* rowsSlot_ = nullptr;
    Gtk::Box* problemSlot_ = nullptr;
    Gtk::Box* filmsSlot_ = nullptr;
    Gtk::Box* arrivalsSlot_ = nullptr;
    Gtk::Box* calendarSlot_ = nullptr;
    // The arrivals section, made once (its rows are kept across redraws).
    Gtk::Box* arrivalsSection_ = nullptr;
    unsigned dirty_ = 0;
    std::map<std::string, double> titleWidths_;
    unsigned redrawWhenClosed_ = 0;
    std::vector<sigc::connection> fieldWatches_;
    Gtk::Switch* autoFollow_ = nullptr;
    Gtk::ToggleButton* showsKind_ = nullptr;
    Gtk::ToggleButton* filmsKind_ = nullptr;
    Gtk::Entry* field_ = nullptr;
    Gtk::Button* searchButton_ = nullptr;
    std::optional<std::int64_t> episodesFor_;
    Gtk::MenuButton* episodesButton_ = nullptr;
    bool settingSwitch_ = false;
    std::string saKey_;
    bool replacingKey_ = false;
    std::optional<std::string> calendarNotice_;
    int rebuilds_ = 0;
    std::vector<FollowedShow> pendingRows_;
    std::size_t nextRow_ = 0;
    std::optional<guint> growing_;
    // The items hidden below the fold, each with whether it was shown.
    std::vector<std::pair<Gtk::Widget*, bool>> held_;
    std::optional<guint> holding_;
    bool holdTried_ = false;
    // The followed rows are made from the first showing on (or finishRows()).
    bool rowsNow_ = false;
    unsigned redrawWhenReleased_ = 0;
    // The arrivals still to place, the next one, the row placed last (none:
    // the rows start after the section's header items) and the channels on
    // Home they were drawn against.
    std::vector<StreamingAvailabilityArrival> pendingArrivals_;
    std::size_t nextArrival_ = 0;
    Gtk::Widget* lastArrival_ = nullptr;
    std::vector<Channel> arrivalChannels_;
    std::optional<guint> arrivalsGrowing_;
    // The frame callbacks end as the pane is disposed: a managed pane is
    // finalized by the toolkit before its destructor runs.
    sigc::connection disposed_;
    std::optional<double> arrivalRowHeight_;
    int arrivalRowWidth_ = 0;
    // The thumbnails' loads by part, dropped with the rows that asked; the
    // part being filled.
    std::map<unsigned, std::vector<std::unique_ptr<ArtworkLoader::Ticket>>> tickets_;
    unsigned filling_ = 0;
    sigc::connection storeChanged_;
    sigc::connection arrivalsChanged_;
    ScopedTimer scroll_;
};

}  // namespace orlen
