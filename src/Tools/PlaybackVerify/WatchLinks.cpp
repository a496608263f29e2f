/*
 * Reads one page for each id of a list, one after another, and keeps a running record of what each
 * gave in the reports and the log. run() sets up the shared Run state and calls step(), which
 * starts a leg, arms its timers and hands the id to the fetch callback. Either the fetch's answer
 * or the budget timer closes the leg; whichever comes first sets the leg's shared flag and calls
 * endLeg(), which goes on to step() with the next index. Past the last id, step() writes the final
 * summary, drops the state and calls the completion. Callbacks hold `alive_` weakly, so those that
 * come after destruction do nothing.
 */
#include "PlaybackVerify/WatchLinks.hpp"

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

#include "I18n/CaseMapping.hpp"
#include "Platform/Timeline.hpp"
#include "Shell/VerificationHooks.hpp"

namespace orlen {

namespace {

constexpr const char* summaryTopic = "watchlinks";
constexpr const char* traceTopic = "watchlinks-trace";
constexpr double defaultBudget = 90;

// Cuts toward zero, so 90.7 gives "90". The cast needs a value within the range of long long,
// which budget() ensures by refusing magnitudes from 9.0e18 up.
std::string whole(double seconds) { return std::to_string(static_cast<long long>(seconds)); }

}  // namespace

// ---- Found ---------------------------------------------------------------

nlohmann::ordered_json WatchLinks::Found::encoded() const {
    // The ordered type keeps the keys as inserted here. Leaving "url" out, not writing it empty,
    // lets decoded() tell no link from an empty one.
    nlohmann::ordered_json j;
    j["channel"] = channel;
    j["page"] = page;
    j["finalURL"] = finalURL;
    j["hrefsSeen"] = hrefsSeen;
    j["matched"] = matched;
    if (url) j["url"] = *url;
    j["why"] = why;
    j["shapes"] = shapes;
    j["candidates"] = candidates;
    j["note"] = note;
    j["clickable"] = clickable;
    j["stage"] = stage;
    return j;
}

std::optional<WatchLinks::Found> WatchLinks::Found::decoded(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    auto text = [&j](const char* key, std::string& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    // A whole number written as a float, such as 3.0, is refused: is_number_integer() looks at the
    // stored kind, not the value.
    auto number = [&j](const char* key, long long& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) return false;
        out = it->get<long long>();
        return true;
    };
    // Elements are appended before a later one can fail, so a refused list leaves `out` half
    // filled. That does no harm here, since decoded() then drops the whole Found.
    auto list = [&j](const char* key, std::vector<std::string>& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_array()) return false;
        for (const auto& e : *it) {
            if (!e.is_string()) return false;
            out.push_back(e.get<std::string>());
        }
        return true;
    };
    Found f;
    if (!text("channel", f.channel) || !text("page", f.page) || !text("finalURL", f.finalURL) ||
        !number("hrefsSeen", f.hrefsSeen) || !number("matched", f.matched) || !text("why", f.why) ||
        !list("shapes", f.shapes) || !list("candidates", f.candidates) || !text("note", f.note) ||
        !number("clickable", f.clickable) || !text("stage", f.stage))
        return std::nullopt;
    // The one optional key. When present it must be a string, so an explicit null fails the
    // decoding.
    if (auto it = j.find("url"); it != j.end()) {
        if (!it->is_string()) return std::nullopt;
        f.url = it->get<std::string>();
    }
    return f;
}

nlohmann::json WatchLinks::Found::asDictionary() const {
    // The conversion to plain json gives up the field order: its keys are sorted by name.
    nlohmann::json j = nlohmann::json(encoded());
    j["url"] = url.value_or("");
    return j;
}

nlohmann::json WatchLinks::Found::oneFile() const {
    nlohmann::json j = asDictionary();
    j.erase("clickable");
    return j;
}

// ---- the rules of a run ---------------------------------------------------

std::vector<std::string> WatchLinks::ids(const std::string& list) {
    // " a, ,b" is cut into " a", " " and "b" and gives "a" and "b". An empty list yields one empty
    // piece, which is dropped, so the result has no ids. Repeated ids stay and each gets a leg of
    // its own.
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        auto comma = list.find(',', at);
        std::string piece = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        auto first = piece.find_first_not_of(" \t");
        if (first != std::string::npos) out.push_back(piece.substr(first, piece.find_last_not_of(" \t") - first + 1));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

double WatchLinks::budget(const std::optional<std::string>& value, bool* unusable) {
    if (unusable) *unusable = false;
    if (!value || value->empty()) return defaultBudget;
    double parsed = 0;
    const char* begin = value->data();
    const char* end = begin + value->size();
    auto [ptr, ec] = std::from_chars(begin, end, parsed);
    // The number has to fill the whole text: "45s" stops at the "s" and falls back to 90 without
    // setting `unusable`.
    if (ec != std::errc() || ptr != end) return defaultBudget;
    // A budget that cannot be written as a whole number of seconds.
    if (!std::isfinite(parsed) || std::fabs(parsed) >= 9.0e18) {
        if (unusable) *unusable = true;
        return defaultBudget;
    }
    return parsed;
}

bool WatchLinks::fileSafe(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    // The byte is taken as unsigned because std::isalnum is undefined for negative values, which a
    // plain char could pass for non-ASCII text.
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

void WatchLinks::takeHarvest(Found& found, const WatchLinkRules::Rule& rule, const std::optional<std::string>& answer,
                             const std::optional<std::string>& error) {
    nlohmann::json parsed;
    bool readable = false;
    if (answer) {
        // With exceptions off, malformed text gives a discarded value, which is no object and so
        // leaves `readable` false.
        parsed = nlohmann::json::parse(*answer, nullptr, false);
        if (parsed.is_object()) {
            auto links = parsed.find("links");
            readable = links != parsed.end() && links->is_array();
            if (readable)
                for (const auto& l : *links) readable = readable && l.is_object();
        }
    }
    // One entry of "links" that is no object makes the whole answer unreadable. Nothing but the
    // note is changed then; counts, url and stage stay as the caller had them.
    if (!readable) {
        found.note = "could not read the page's links: " + error.value_or("no result");
        return;
    }
    auto textOf = [](const nlohmann::json& o, const char* key) {
        auto it = o.find(key);
        return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::vector<WatchLinkRules::Harvested> links;
    for (const auto& l : parsed["links"]) {
        WatchLinkRules::Harvested h{textOf(l, "url"), textOf(l, "text"), false};
        if (auto r = l.find("resumable"); r != l.end() && r->is_boolean()) h.resumable = r->get<bool>();
        // Entries without an address are dropped before counting, so `hrefsSeen` can be lower than
        // the number of entries the page sent.
        if (!h.url.empty()) links.push_back(std::move(h));
    }
    found.hrefsSeen = static_cast<long long>(links.size());
    found.clickable = 0;
    if (auto c = parsed.find("clickable"); c != parsed.end() && c->is_number())
        found.clickable = c->is_number_float() ? static_cast<long long>(c->get<double>()) : c->get<long long>();

    // The link itself comes from choose(), while `matched` and `candidates` are worked out below
    // from the rule's patterns. The two results are computed apart.
    auto choice = WatchLinkRules::choose(rule.channel, links);
    found.why = choice.describes();
    found.shapes = WatchLinkRules::shapes(links, 8);
    found.matched = 0;
    found.candidates.clear();
    // A link counts once however many patterns it contains, compared in lower case on both sides.
    // With 11 matching links `matched` is 11 and `candidates` holds the first 8, in page order and
    // original spelling.
    for (const auto& h : links) {
        const std::string lowered = unicode::lower(h.url);
        bool hit = false;
        for (const auto& p : rule.playbackPatterns) hit = hit || lowered.find(unicode::lower(p)) != std::string::npos;
        if (!hit) continue;
        ++found.matched;
        if (found.candidates.size() < 8) found.candidates.push_back(h.url);
    }
    found.url = choice.url();
    // The comparison is strict: with 10 anchors it takes 21 clickable elements, 20 are not enough.
    // With no anchors at all a single clickable element does it.
    if (!choice.url() && found.clickable > 2 * found.hrefsSeen)
        found.note = "this page's tiles are not links: " + std::to_string(found.hrefsSeen) + " anchors against " +
                     std::to_string(found.clickable) +
                     " clickable elements. Nothing is wrong with the account. "
                     "Drive this service with the play press (PlayPress) rather than a watch link.";
}

std::string WatchLinks::legLogLine(const Found& f) {
    return "ORLEN_PROBE_WATCHLINKS " + f.channel + ": stage=" + f.stage + " hrefs=" + std::to_string(f.hrefsSeen) +
           " matched=" + std::to_string(f.matched) + " -> " + (f.url ? *f.url : "NONE (" + f.why + ")");
}

std::string WatchLinks::traceTime(double wallSeconds) {
    // Rounds down, also before the epoch: -0.5 becomes -1, where a plain cast would give 0.
    // gmtime_r then breaks the time down in UTC, which the closing "Z" states.
    std::time_t t = static_cast<std::time_t>(std::floor(wallSeconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return out;
}

// ---- the run --------------------------------------------------------------

struct WatchLinks::Run {
    std::vector<std::string> ids;
    double budget = defaultBudget;
    // Holds one entry per started leg, so results[i] belongs to ids[i] and exists from the start
    // of leg i.
    std::vector<Found> results;
    std::vector<std::shared_ptr<bool>> ended;  // per leg started
    std::vector<MainQueue::Timer> timers;
    std::function<void()> release;
    std::function<void(std::vector<Found>)> completion;
};

WatchLinks::WatchLinks(VerificationHooks& hooks, Setup setup) : hooks_(hooks), setup_(std::move(setup)) {}

// Destruction in mid-run cancels the timers and releases the activity hold, but the run's
// completion is not called.
WatchLinks::~WatchLinks() {
    *alive_ = false;
    if (run_) {
        for (auto& t : run_->timers) t.cancel();
        if (run_->release) run_->release();
    }
}

void WatchLinks::trace(const std::string& text) {
    // A trace file that cannot be appended to (a link in its place, another
    // account's file) leaves the line in the log alone.
    hooks_.appendReport(traceTopic, traceTime(hooks_.time().wall()) + " " + text + "\n");
    if (setup_.log) setup_.log("ORLEN_PROBE_WATCHLINKS " + text);
}

// "run" counts started legs, the current one included: during the second of three legs the summary
// says planned 3, run 2.
void WatchLinks::publish(bool done) {
    nlohmann::json summary;
    summary["state"] = done ? "done" : "partial";
    summary["planned"] = run_->ids.size();
    summary["run"] = run_->results.size();
    summary["results"] = nlohmann::json::array();
    for (const auto& f : run_->results) summary["results"].push_back(f.asDictionary());
    hooks_.writeReport(summaryTopic, summary.dump(2) + "\n", ".json");
}

bool WatchLinks::run(const std::string& list, std::function<void(std::vector<Found>)> completion) {
    // On a refusal the new completion is dropped without being called.
    if (run_) return false;
    run_ = std::make_unique<Run>();
    run_->completion = std::move(completion);
    bool unusable = false;
    run_->budget = budget(hooks_.value(secondsVariable), &unusable);
    run_->ids = ids(list);
    // Has to come before the first trace() of the run, as that call appends to the same report.
    hooks_.removeReport(traceTopic);
    if (unusable)
        trace("note: the budget \"" + hooks_.value(secondsVariable).value_or("") +
              "\" is no whole number of seconds; 90 s per leg instead");
    if (setup_.otherOrlenIsRunning && setup_.otherOrlenIsRunning())
        trace("note: another Orlen is running. Unmeasured whether that matters; if this run stalls, that is the "
              "first thing to test.");
    if (setup_.holdActivity) run_->release = setup_.holdActivity("reading one page per service for the display probe");
    std::string joined;
    for (const auto& id : run_->ids) joined += (joined.empty() ? "" : ", ") + id;
    trace("run starting: " + joined + "; " + whole(run_->budget) + " s per leg");
    publish(false);
    // With no ids, or when every fetch answers at once, the whole run is over before this returns
    // and `run_` is already empty.
    step(0);
    return true;
}

void WatchLinks::step(std::size_t i) {
    Run& run = *run_;
    const std::size_t n = run.ids.size();
    const std::string of = "/" + std::to_string(n) + " ";
    if (i == n) {
        publish(true);
        // Emptied before it is called, so the release cannot be invoked a second time.
        if (run.release) std::exchange(run.release, {})();
        long long gave = 0;
        for (const auto& f : run.results) gave += f.url ? 1 : 0;
        trace("run done: " + std::to_string(gave) + " of " + std::to_string(n) + " services gave a link");
        // Completion and results are moved or copied out because the reset below destroys the Run,
        // and `run` with it. The completion is called last, when running() is already false, so it
        // may start another run.
        auto completion = std::move(run.completion);
        auto results = run.results;
        // The run is over; its timers have all fired or stand cancelled.
        for (auto& t : run.timers) t.cancel();
        run_.reset();
        if (completion) completion(std::move(results));
        return;
    }
    const std::string id = run.ids[i];
    trace("leg " + std::to_string(i + 1) + of + id + ": starting");
    run.results.push_back(Found{.channel = id});
    // One flag per leg, shared by its ticks, its budget timer and both fetch callbacks. An answer
    // that arrives after the timeout finds it set and is dropped, and so cannot touch the slot of
    // a later leg.
    auto ended = std::make_shared<bool>(false);
    run.ended.push_back(ended);
    publish(false);

    // Callbacks check both that the pointer still locks and that its value is true: the destructor
    // sets it false first, while the shared object still exists.
    std::weak_ptr<bool> alive = alive_;
    run.timers.push_back(hooks_.time().after(5, [this, alive, i, ended] {
        if (alive.lock() && *alive.lock()) tick(i, 1, ended);
    }));
    run.timers.push_back(hooks_.time().after(run.budget, [this, alive, i, ended] {
        if (!alive.lock() || !*alive.lock() || *ended) return;
        Found copy = run_->results[i];
        // Built before `stage` is overwritten, so the note keeps the last progress text, such as
        // "(last stage: loading)". Progress changes the stage alone, so a timed-out leg has no
        // page or link details.
        copy.note = "no answer after " + whole(run_->budget) + " s; the runner moved on (last stage: " + copy.stage + ")";
        copy.stage = "timed out";
        *ended = true;
        run_->results[i] = std::move(copy);
        endLeg(i);
    }));
    auto progress = [this, alive, i, ended, id](const std::string& text) {
        if (!alive.lock() || !*alive.lock() || *ended) return;
        run_->results[i].stage = text;
        publish(false);
        trace("  " + id + ": " + text);
    };
    auto advance = [this, alive, i, ended](Found found) {
        if (!alive.lock() || !*alive.lock() || *ended) return;
        *ended = true;
        // Replaces the whole entry, the stage set by progress included, so the reader's Found must
        // carry its own channel and stage.
        run_->results[i] = std::move(found);
        endLeg(i);
    };
    // The fetch may answer before it returns, which runs the following legs inside this call and
    // can end the run. Neither `run` nor `run_` may be used after it.
    if (setup_.fetch) setup_.fetch(id, progress, advance);
    else {
        Found none{.channel = id};
        none.note = "no page reader in this build";
        advance(std::move(none));
    }
}

void WatchLinks::tick(std::size_t i, int n, std::shared_ptr<bool> ended) {
    // The flag normally ends the chain; the bound on n is a backstop. With a budget of 90 it is 18
    // + 2 = 20, so the last possible line is for n = 19, at 95 s.
    if (!run_ || *ended || n >= static_cast<long long>(run_->budget / 5) + 2) return;
    const Found& slot = run_->results[i];
    trace("  \u2026" + slot.channel + " still " + slot.stage + " at " + std::to_string(5 * n) + " s");
    std::weak_ptr<bool> alive = alive_;
    run_->timers.push_back(hooks_.time().after(5, [this, alive, i, n, ended] {
        if (alive.lock() && *alive.lock()) tick(i, n + 1, ended);
    }));
}

// Callers set the leg's flag and store its result first. The reference `f` below holds until
// step(), which appends to `results` and may move the entries, so the leg's file and log line are
// written before that call.
void WatchLinks::endLeg(std::size_t i) {
    publish(false);
    const Found& f = run_->results[i];
    trace("leg " + std::to_string(i + 1) + "/" + std::to_string(run_->ids.size()) + " " + f.channel + ": " + f.stage +
          ", hrefs=" + std::to_string(f.hrefsSeen) + " matched=" + std::to_string(f.matched) + " -> " +
          f.url.value_or("none"));
    // Only an id that cannot reach outside the report folder gets a file.
    if (fileSafe(f.channel)) hooks_.writeReport("watchlinks-" + f.channel, f.oneFile().dump(2) + "\n", ".json");
    if (setup_.log) setup_.log(legLogLine(f));
    step(i + 1);
}

}  // namespace orlen
