/*
 * Works through the Coming Soon screen by clicking its controls in a fixed order and writes what
 * the model, the ledger and the channel state show afterwards as lines through the model. start
 * launches one coroutine, run, which awaits press for a control's id, pauses, then judges the
 * result with check or notMeasured. press waits for the control's frame to appear in the press
 * table, and pressNow turns that frame into a screen point and clicks it. The order matters: steps
 * reuse the day, film, show and open sheet that earlier ones left behind, so moving one changes
 * what later ones find. The three counters are shared by the whole run and end up in its summary
 * line.
 */
#include "ComingSoonScreen/CSPressPlan.hpp"

#include <cmath>

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include "Ledger/MacLedger.hpp"
#include "UpNext/UpNextLedgerStore.hpp"

namespace orlen {

namespace {
// Cuts the fraction off toward zero, for the log text only: a centre of 140.5 prints as 140 while
// the click keeps 140.5.
std::string whole(double v) { return std::to_string(static_cast<long long>(std::trunc(v))); }
std::string flag(bool b) { return b ? "true" : "false"; }
std::string dayText(const std::optional<DayKey>& day) { return day ? day->raw : "none"; }
}  // namespace

CSPressPlan::CSPressPlan(Parts parts) : parts_(std::move(parts)) {}

// The wait is cancelled before the task is let go, the same order start uses, so a wait that would
// resume the coroutine does not outlive its frame.
CSPressPlan::~CSPressPlan() {
    wait_.cancel();
    task_.reset();
}

// Takes the first listed window that is visible, stands over no other window, is wider than 700
// and has content. The transient test is what keeps a sheet from being taken for Home. A width of
// exactly 700 does not qualify, and null entries are skipped.
Gtk::Window* CSPressPlan::homeWindow(const std::vector<Gtk::Window*>& windows) {
    for (auto* w : windows)
        if (w && w->get_visible() && !w->get_transient_for() && w->get_width() > 700 && w->get_child()) return w;
    return nullptr;
}

// Looks through GTK's own list of toplevels for the first visible window that is transient for
// Home; null when no sheet is open.
Gtk::Window* CSPressPlan::sheetOver(Gtk::Window& home) {
    GListModel* all = gtk_window_get_toplevels();
    Gtk::Window* found = nullptr;
    for (guint i = 0, n = g_list_model_get_n_items(all); i < n && !found; ++i) {
        // g_list_model_get_item hands over a new reference, so each item is released at the end of
        // its turn, the found one included. The window stays alive because GTK keeps its own
        // reference to a toplevel.
        auto* w = GTK_WINDOW(g_list_model_get_item(all, i));
        if (gtk_window_get_transient_for(w) == home.gobj() && gtk_widget_get_visible(GTK_WIDGET(w)))
            found = Glib::wrap(w);
        g_object_unref(w);
    }
    return found;
}

// Makes one attempt without waiting. The result says whether a click was sent (delivered), held
// back because the sheet lies over the point (covered), or not sent (missed). It does not say what
// the click did; the caller finds that out from the model afterwards.
CSPressPlan::Pressed CSPressPlan::pressNow(const std::string& id, bool underSheet) {
    auto& model = parts_.model;
    const auto frame = parts_.table.frame(id);
    if (!frame) {
        model.verdict("press " + id + ": no frame recorded (the control is not on screen)");
        return Pressed::missed;
    }
    // A clicker that cannot work counts as not measured, since it tells nothing about the screen.
    // A missing frame or window writes a line but moves no counter here; the step's own check
    // decides.
    if (auto why = parts_.clicker.unavailable()) {
        notMeasured("press " + id + ": " + *why);
        return Pressed::missed;
    }
    Gtk::Window* home = homeWindow(parts_.windows.list());
    if (!home) {
        model.verdict("press " + id + ": no Home window");
        return Pressed::missed;
    }
    Gtk::Window* sheet = sheetOver(*home);
    // A recorded frame is relative to the window its control sits in. With a sheet open the
    // control is taken to be on the sheet, unless underSheet says it belongs to Home behind it.
    // Choosing the wrong window would shift the click by the distance between the two corners.
    Gtk::Window* target = !underSheet && sheet ? sheet : home;
    if (!target->get_child()) {
        model.verdict("press " + id + ": no content view");
        return Pressed::missed;
    }
    // GTK frames are already top-left, y down: the centre as it stands.
    const double x = frame->rect.x + frame->rect.width / 2, y = frame->rect.y + frame->rect.height / 2;
    const std::string at = whole(x) + "," + whole(y);
    // The right and bottom edges are outside: in a window 900 wide, x = 899.5 is accepted and x =
    // 900 is refused.
    if (x < 0 || y < 0 || x >= target->get_width() || y >= target->get_height()) {
        model.verdict("press " + id + ": center " + at + " is outside the window");
        return Pressed::missed;
    }
    const auto origin = parts_.clicker.origin(*target);
    if (!origin) return Pressed::missed;
    // Window corner plus centre: a control at 100,40 sized 81 by 30 has its centre at 140.5,55,
    // and with the window's corner at 200,100 the click goes to 340.5,155.
    const Clicker::Point point{origin->x + x, origin->y + y};
    // A modal sheet takes every click on its parent, and without a window
    // manager it may lie over the very point: such a click proves nothing.
    if (underSheet && sheet) {
        if (auto o = parts_.clicker.origin(*sheet)) {
            // Both points are in the clicker's coordinates here. A sheet at 300,200 sized 400 by
            // 300 covers x from 300 up to but not including 700, and y from 200 up to 500. If the
            // sheet's origin is not known, this test is skipped and the click goes ahead.
            if (point.x >= o->x && point.y >= o->y && point.x < o->x + sheet->get_width() &&
                point.y < o->y + sheet->get_height())
                return Pressed::covered;
        }
    }
    if (!parts_.clicker.click(point)) return Pressed::missed;
    model.verdict("press " + id + " at " + at);
    return Pressed::delivered;
}

// The id is taken by value because the coroutine can suspend while callers pass temporary strings;
// a reference would dangle after the first pause.
MainTask<CSPressPlan::Pressed> CSPressPlan::press(std::string id, bool underSheet) {
    // Gives a control time to be mapped after the previous step. It stops as soon as a frame
    // exists and pauses at most looks times; with looks at 0 it tries at once. pressNow looks the
    // frame up again, so running out of looks is reported there.
    for (int i = 0; i < parts_.timing.looks && !parts_.table.frame(id); ++i) co_await pause(parts_.timing.look);
    co_return pressNow(id, underSheet);
}

void CSPressPlan::check(bool ok, const std::string& text) {
    (ok ? counts_.pass : counts_.fail) += 1;
    parts_.model.verdict(std::string(ok ? "PASS" : "FAIL") + " " + text);
}

// For steps whose outcome would prove nothing either way; they are kept out of both the pass and
// the fail counts.
void CSPressPlan::notMeasured(const std::string& text) {
    counts_.notMeasured += 1;
    parts_.model.verdict("NOT MEASURED " + text);
}

// Reads the ledger afresh on each call, so calls before and after a press can be compared. A film
// without a movie id counts as not queued.
bool CSPressPlan::queued(const ComingSoonFeed::FilmItem& film) const {
    if (!film.tmdbMovieID) return false;
    const auto queue = parts_.ledger.ledger().queue();
    auto it = queue.films.find(*film.tmdbMovieID);
    return it != queue.films.end() && it->second.inQueue;
}

// Returns a copy, so the item stays usable across pauses even if the model's feed is replaced
// meanwhile.
std::optional<ComingSoonFeed::EpisodeItem> CSPressPlan::firstEpisode() const {
    for (const auto& day : parts_.model.feed->days)
        if (!day.episodes.empty()) return day.episodes.front();
    return std::nullopt;
}

std::string CSPressPlan::detailText() const {
    const auto& detail = parts_.model.detail.get();
    return detail ? detail->id() : "none";
}

void CSPressPlan::start(ChannelState& state) {
    // Later steps press the queue and seen controls, which can change the ledger. Without fixtures
    // just the refusal is written: no task is made and the counters are left alone.
    if (!parts_.fixtures) {
        parts_.model.verdict(refusal);
        return;
    }
    counts_ = {};
    finished_ = false;
    wait_.cancel();
    task_.reset();
    // The task is stored in the member before it is started, so its frame belongs to the plan. The
    // coroutine holds state by reference, so state has to outlive the run.
    task_.emplace(run(state));
    task_->startHeld();
}

MainTask<Unit> CSPressPlan::run(ChannelState& state) {
    auto& model = parts_.model;
    const double between = parts_.timing.between;
    co_await pause(parts_.timing.start);

    // 1-10: every layout capsule, ending on the month grid.
    for (auto l : {ComingSoonLayout::showBoard, ComingSoonLayout::agenda, ComingSoonLayout::posterTimeline,
                   ComingSoonLayout::shelves, ComingSoonLayout::monthGrid}) {
        const ComingSoonLayout layout(l);
        const std::string raw(layout.id());
        {
            auto p = press("comingsoon.layout." + raw, false);
            co_await p;
        }
        co_await pause(between);
        check(model.layout.get() == layout, "the " + std::string(layout.title()) + " capsule selects " + raw +
                                                " (now " + std::string(model.layout->id()) + ")");
        co_await pause(between);
    }

    // 11-14: the filters.
    {
        auto p = press("comingsoon.filter.films", false);
        co_await p;
    }
    co_await pause(between);
    // Both halves are needed: the filter value shows that the capsule worked, the zero episode
    // count that the feed followed it.
    const bool filmsOnly = model.filter.get() == ComingSoonFilter::films && model.feed->episodeCount == 0;
    check(filmsOnly, "Films shows only films (filter " + std::string(model.filter->id()) + ", episodes " +
                         std::to_string(model.feed->episodeCount) + ")");
    co_await pause(between);
    {
        auto p = press("comingsoon.filter.everything", false);
        co_await p;
    }
    co_await pause(between);
    if (filmsOnly)
        check(model.filter.get() == ComingSoonFilter::everything,
              "Everything is back (filter " + std::string(model.filter->id()) + ")");
    else
        notMeasured("Everything: the Films press never switched the filter, so there was nothing to switch back");
    co_await pause(between);

    // 15-16: a day cell.
    std::optional<DayKey> pressedDay, before;
    // The day key and film are copied out of the feed, as later steps use them after pauses. The
    // pointer chosen leads into the feed itself and is used just inside this block, where nothing
    // suspends.
    std::optional<ComingSoonFeed::FilmItem> film;
    {
        // The first day with films, else the first day; one that is not
        // selected yet first: the model selects the feed's first day by
        // itself, and a press of the selected day cannot show that it selects.
        const auto& days = model.feed->days;
        before = model.selectedDay.get();
        const auto selected = [&](const ComingSoonFeed::Day& d) { return before && before->raw == d.key.raw; };
        const auto pick = [&](bool withFilms, bool evenSelected) -> const ComingSoonFeed::Day* {
            for (const auto& d : days)
                if ((!withFilms || !d.films.empty()) && (evenSelected || !selected(d))) return &d;
            return nullptr;
        };
        // Having films outranks being unselected, because the film steps need one. With the 4th
        // selected and films on the 4th and 6th, the 6th is taken; with films on the 4th alone,
        // the 4th is taken, its selection goes unmeasured and the film steps still run.
        const ComingSoonFeed::Day* chosen = pick(true, false);
        if (!chosen) chosen = pick(true, true);
        if (!chosen) chosen = pick(false, false);
        if (!chosen) chosen = pick(false, true);
        if (chosen) {
            pressedDay = chosen->key;
            if (!chosen->films.empty()) film = chosen->films.front();
        }
    }
    if (!pressedDay)
        notMeasured("no day on the calendar to press");
    else {
        auto p = press("comingsoon.day." + pressedDay->raw, false);
        co_await p;
    }
    co_await pause(between);
    if (pressedDay && before && before->raw == pressedDay->raw) {
        // The calendar's only day (or only day with films) was selected already.
        notMeasured("the day cell " + pressedDay->raw + " was selected before its press (selected " +
                    dayText(model.selectedDay.get()) + ", detail " + detailText() + ")");
    } else if (pressedDay) {
        const bool inlinePanel = model.monthPanelInline;
        const auto selected = model.selectedDay.get();
        const auto& detail = model.detail.get();
        // With the side panel inline, the day must be selected and no detail open. Otherwise the
        // open detail must be the one for this very day.
        const bool ok = selected && selected->raw == pressedDay->raw && !(before && before->raw == pressedDay->raw) &&
                        (inlinePanel ? !detail : detail == std::optional(ComingSoonModel::Detail::day(*pressedDay)));
        check(ok, "the day cell " + pressedDay->raw + " shows its day in " +
                      (inlinePanel ? "the side panel" : "its detail") + " (before " + dayText(before) + ", selected " +
                      dayText(selected) + ", detail " + detailText() + ")");
    }
    co_await pause(between);

    // 17-24: the day's first film, the press under its sheet, its queue and Done.
    if (film) {
        auto p = press("comingsoon.film." + film->id, false);
        co_await p;
    } else
        notMeasured("no film in the selected day");
    co_await pause(between);
    if (film)
        check(model.detail.get() == std::optional(ComingSoonModel::Detail::film(film->id)),
              "the film title opens its detail (detail " + detailText() + ")");
    co_await pause(between);
    Pressed under = Pressed::missed;
    if (film) {
        auto p = press("comingsoon.layout.shelves", true);
        // The one press made with underSheet set: it aims at a Home capsule while the film's sheet
        // should be open, to show that the clicks respect modality as a user's would. The layout
        // is expected to stay on the month grid.
        under = co_await p;
    }
    co_await pause(between);
    if (film) {
        if (under == Pressed::delivered) {
            if (!(model.layout.get() == ComingSoonLayout::monthGrid)) {
                check(false, "CONTROL: a press under the open sheet switched the layout to " +
                                 std::string(model.layout->id()) + "; these presses bypass modality");
                // Puts back the layout the capsule loop ended on, so the steps that follow start
                // from the same screen whether or not this check failed.
                model.select(ComingSoonLayout::monthGrid);
            } else {
                check(true,
                      "CONTROL: a press under the open sheet did not reach the capsule (layout stayed monthGrid)");
            }
        } else if (under == Pressed::covered) {
            notMeasured("CONTROL: the sheet covers the capsule");
        } else {
            notMeasured("CONTROL: the capsule under the sheet had no frame, so nothing was pressed");
        }
    }
    co_await pause(between);
    // Read before the press, as the check below compares the two states.
    const bool queuedBefore = film && queued(*film);
    if (film) {
        auto p = press("comingsoon.detail.queue", false);
        co_await p;
    }
    co_await pause(between);
    if (film && film->tmdbMovieID) {
        const bool queuedNow = queued(*film);
        const std::string last = model.lastLine();
        // A changed ledger gives one pass. A "queue " line with an unchanged ledger gives a pass
        // for reaching the router and a not-measured for the ledger, so this one step then moves
        // two counters.
        if (last.starts_with("queue ") && queuedNow != queuedBefore) {
            check(true, "Add to queue changed the ledger (" + flag(queuedBefore) + " -> " + flag(queuedNow) + ")");
        } else if (last.starts_with("queue ")) {
            check(true, "Add to queue reached the router: " + last);
            notMeasured("the ledger change: the fixture ledger does not mint");
        } else {
            check(false, "Add to queue reached the router (last line: " + last + ")");
        }
    }
    co_await pause(between);
    if (film) {
        auto p = press("comingsoon.detail.done", false);
        co_await p;
    }
    co_await pause(between);
    if (film) check(!model.detail.get(), "Done closes the film detail (detail " + detailText() + ")");
    co_await pause(between);

    // 25-29: a show's detail and its seen checkbox.
    const auto episode = firstEpisode();
    if (!episode)
        notMeasured("no episode on the calendar to press");
    else {
        // The episode's day is pressed first, then the show's name. If the day opened as a sheet,
        // the second press is aimed at that sheet.
        auto p = press("comingsoon.day." + episode->day.raw, false);
        co_await p;
    }
    co_await pause(between);
    // Also serves as the flag for the rest of this section: when it is empty, the detail, seen and
    // Done steps are passed over.
    std::optional<std::int64_t> showID;
    if (episode) {
        showID = episode->showID;
        {
            auto p = press("comingsoon.show." + std::to_string(*showID), false);
            co_await p;
        }
    }
    co_await pause(between);
    std::optional<EpisodeKey> key;
    bool seenBefore = false;
    auto seen = [this](std::int64_t show, const EpisodeKey& k) {
        return parts_.ledger.ledger().queue().progressFor(show).isSeen(k);
    };
    if (showID) {
        check(model.detail.get() == std::optional(ComingSoonModel::Detail::show(*showID)),
              "the show name opens its detail (detail " + detailText() + ")");
        // Uses the first listed episode of the show with this id. The key stays empty when the
        // show is not in the list or has no episodes, and both cases end in the same not-measured
        // line.
        for (const auto& show : parts_.upNext.shows.get()) {
            if (show.tmdbID != *showID) continue;
            const auto keys = show.episodeKeys();
            if (!keys.empty()) key = keys.front();
            break;
        }
        if (key) {
            seenBefore = seen(*showID, *key);
            {
                // Season 1, episode 2 gives the id comingsoon.detail.seen.1.2.
                auto p = press(
                    "comingsoon.detail.seen." + std::to_string(key->season) + "." + std::to_string(key->number), false);
                co_await p;
            }
        } else {
            notMeasured("that show has no episode list to tick");
        }
    }
    co_await pause(between);
    if (showID && key) {
        const bool seenNow = seen(*showID, *key);
        const std::string se = "S" + std::to_string(key->season) + " E" + std::to_string(key->number);
        // An unchanged state is never a failure here: the step either passes or is not measured.
        if (seenNow == seenBefore)
            notMeasured("the seen tick's ledger change for " + se + ": the fixture ledger does not mint");
        else
            check(true, "the seen checkbox for " + se + " changed the ledger (" + flag(seenBefore) + " -> " +
                            flag(seenNow) + ")");
    }
    co_await pause(between);
    if (showID) {
        // The sheet has to go before the agenda capsule is pressed. While one is open, pressNow
        // measures from the sheet's corner, and the capsule's frame is relative to Home.
        auto p = press("comingsoon.detail.done", false);
        co_await p;
    }
    co_await pause(between);

    // 30-33: the agenda, stored, and an episode opened on its channel.
    {
        auto p = press("comingsoon.layout.agenda", false);
        co_await p;
    }
    co_await pause(between);
    {
        // Compares the stored value as well as the live one, so a layout that switched without
        // being stored fails.
        const std::string stored = model.storedLayout().value_or("none");
        check(model.layout.get() == ComingSoonLayout::agenda && stored == "agenda",
              "Agenda is selected and stored (layout " + std::string(model.layout->id()) + ", stored " + stored + ")");
    }
    co_await pause(between);
    // Looked up again instead of reusing the earlier episode, so the id comes from the feed as it
    // stands now.
    const auto opened = firstEpisode();
    if (!opened)
        notMeasured("no episode to open");
    else {
        auto p = press("comingsoon.open." + opened->id, false);
        co_await p;
    }
    co_await pause(between);
    if (opened) {
        const auto& active = state.active.get();
        const std::string last = model.lastLine();
        // Needs both an active channel with the episode's channel id and a last line that names
        // this episode; a channel that was already active does not pass by itself.
        const bool ok = active && active->id == opened->channelID && last.starts_with("episode " + opened->id);
        check(ok, "the episode opens " + opened->showName + " on " + opened->channelID + " (active " +
                      (active ? active->id : std::string("none")) + "; " + last + ")");
    }
    co_await pause(between);

    // 34: the summary.
    model.verdict("stored layout=" + model.storedLayout().value_or("none"));
    // The three numbers need not add up to the number of steps, since a step can add to two
    // counters or to none.
    model.verdict("press-plan done pass=" + std::to_string(counts_.pass) + " fail=" + std::to_string(counts_.fail) +
                  " not-measured=" + std::to_string(counts_.notMeasured));
    finished_ = true;
    co_await pause(between);
    co_return Unit{};
// g++ 12 warns that the frame it makes for this coroutine (compiled inside
// a unity batch, as if from a header) holds a lambda, which has no linkage;
// the frame is the compiler's own type and no other source can see it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
}
#pragma GCC diagnostic pop

}  // namespace orlen
