/*
 * Keeps a list of film arrivals with its request budget, and runs key work and fetches on two
 * workers. A refresh takes its requests out of the budget and writes that to disk, then the fetch
 * worker asks the service and its answer comes back through later() to finish(), which settles the
 * count, updates the list and saves again. The published fields and the counters are set on the
 * main thread; worker jobs take copies of what they need and reach the store only by posting. A
 * generation number ties each fetch to the key it began with.
 */
#include "UpNext/ArrivalsStore.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "ComingSoon/DayKey.hpp"
#include "Core/Json.hpp"
#include "I18n/ZoneCalendar.hpp"
#include "MediaMetadata/ProviderKeyState.hpp"
#include "I18n/Utf8.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/PrivateFile.hpp"

namespace orlen {

namespace {

using SA = StreamingAvailability;

// White space and line breaks at both ends.
std::string trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    // Text of blanks alone finds no first character and gives an empty string, which callers take
    // as no key. Otherwise, for " ab " first is 1 and last is 2, so two characters are taken from
    // position 1.
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// The message can only be reached by throwing the stored exception again and catching it. The
// pointer must not be null, since rethrowing a null one is undefined; finish calls this only when
// the result carries an error.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown failure";
    }
}

// Reads a date kept relative to 2001 and turns it back into seconds since 1970: 0 in the file
// becomes 978307200. A missing or null member is a valid "none", while a wrong type or a
// non-finite number throws, which decode turns into a refusal of the whole file.
std::optional<double> dateMember(const json::Value& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_number()) throw std::invalid_argument(key);
    const double value = found->get<double>();
    if (!std::isfinite(value)) throw std::invalid_argument(key);
    return value + ArrivalsStore::fileEpoch;
}

}  // namespace

// ---- The file ----

std::string ArrivalsStore::encode(const Cache& cache) {
    json::Value out = json::Value::object();
    json::Value list = json::Value::array();
    for (const Arrival& a : cache.arrivals) list.push_back(a.toJSON());
    out["arrivals"] = std::move(list);
    // Dates that are not set are left out altogether, and dateMember reads their absence back as
    // none. The subtraction here and the addition there must use the same epoch, or dates would
    // shift at each restart.
    if (cache.fetchedAt) out["fetchedAt"] = *cache.fetchedAt - fileEpoch;
    if (cache.retryAfter) out["retryAfter"] = *cache.retryAfter - fileEpoch;
    out["keyRejected"] = cache.keyRejected;
    out["requestsUsed"] = cache.requestsUsed;
    if (cache.requestsMonth) out["requestsMonth"] = *cache.requestsMonth;
    return json::write(out);
}

// The list is the one member that must be there. Nothing is handed out half read: a failure after
// some entries were taken still gives none, and startNormal then marks the file as refused.
std::optional<ArrivalsStore::Cache> ArrivalsStore::decode(std::string_view text) {
    auto value = json::parse(text);
    if (!value || !value->is_object()) return std::nullopt;
    try {
        Cache cache;
        const auto list = value->find("arrivals");
        if (list == value->end() || !list->is_array()) return std::nullopt;
        for (const auto& entry : *list) {
            Arrival a = Arrival::fromJSON(entry);
            // An instant beyond the calendar's years would overflow where it
            // is turned into finer units: such an entry is not kept.
            if (a.timestamp < 0 || a.timestamp > latestTimestamp) continue;
            cache.arrivals.push_back(std::move(a));
        }
        cache.fetchedAt = dateMember(*value, "fetchedAt");
        cache.retryAfter = dateMember(*value, "retryAfter");
        // For this and the two members below, absent or null keeps the default of Cache, but a
        // value of another type refuses the file.
        if (auto rejected = value->find("keyRejected"); rejected != value->end() && !rejected->is_null()) {
            if (!rejected->is_boolean()) return std::nullopt;
            cache.keyRejected = rejected->get<bool>();
        }
        if (auto used = value->find("requestsUsed"); used != value->end() && !used->is_null()) {
            auto count = json::strictInt(*used);
            if (!count) return std::nullopt;
            cache.requestsUsed = *count;
        }
        if (auto month = value->find("requestsMonth"); month != value->end() && !month->is_null()) {
            if (!month->is_string()) return std::nullopt;
            cache.requestsMonth = month->get<std::string>();
        }
        return cache;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// True only when the state is on disk. refreshIfStale relies on this answer before it lets a
// request go out.
bool ArrivalsStore::persist() {
    if (services_.fixtures) return false;
    if (refusedFile_) {
        // A file that could not be read is moved out of the way before the first write, so its
        // content is not overwritten. If that fails nothing is written and the flag stays set, so
        // the next save tries again.
        if (!AtomicFile::setAside(file())) return false;
        refusedFile_ = false;
    }
    // The values are matched by position, so their order must follow the declaration of Cache.
    Cache cache{arrivals.get(), fetchedAt.get(), retryAfter_, keyRejected.get(), requestsUsed_, requestsMonth_};
    // The write answers with something that tests true on failure, hence the negation. Mode 0600
    // leaves the file to its owner alone.
    return !AtomicFile::write(file(), encode(cache), 0600);
}

// ---- Start-up ----

ArrivalsStore::ArrivalsStore(std::shared_ptr<Clock> clock, Services services)
    : clock_(std::move(clock)), services_(std::move(services)) {
    // The client dates a Retry-After by the store's clock unless told otherwise.
    if (!services_.setup.now) services_.setup.now = [clock = clock_] { return clock->wall(); };
    // Fixtures mode ends here, before startNormal, so neither the saved list nor the key import
    // file is touched.
    if (services_.fixtures) {
        arrivals = fixtureArrivals(clock_->wall());
        fetchedAt = clock_->wall();
        keyInstalled = true;
        return;
    }
    startNormal();
}

// The flag drops before the workers are destroyed. A job that ends while the destructor waits for
// it can still post its answer, and that answer then finds the flag false and does nothing.
ArrivalsStore::~ArrivalsStore() { *alive_ = false; }

void ArrivalsStore::log(std::string_view line) const {
    if (services_.log)
        services_.log(line);
    else
        Log::line(line);
}

void ArrivalsStore::later(std::function<void(ArrivalsStore&)> work) {
    // The closure holds the flag weakly and tests it before using the store pointer, because the
    // main loop may run it after the store is gone. Test and destructor both belong to the main
    // thread, so the store cannot vanish between the test and the work.
    MainQueue::post([alive = std::weak_ptr<bool>(alive_), this, work = std::move(work)] {
        if (auto live = alive.lock(); !live || !*live) return;
        work(*this);
    });
}

void ArrivalsStore::startNormal() {
    bool missing = false;
    if (auto bytes = AtomicFile::read(file(), &missing)) {
        if (auto cache = decode(*bytes)) {
            arrivals = std::move(cache->arrivals);
            fetchedAt = cache->fetchedAt;
            retryAfter_ = cache->retryAfter;
            keyRejected = cache->keyRejected;
            requestsUsed_ = cache->requestsUsed;
            requestsMonth_ = cache->requestsMonth;
        } else {
            refusedFile_ = true;
        }
    } else if (!missing) {
        // A file that exists but cannot be read is treated like one that does not decode: the
        // store starts empty and the next save sets the file aside first.
        refusedFile_ = true;
    }
    // Copied here on the main thread so that the job does not read services_ from the worker. The
    // log function is called on that worker during the import and on the main thread elsewhere.
    auto keychain = services_.setup.keychain;
    auto importFile = services_.support / importName;
    auto logTo = services_.log;
    keyWorker_.post([this, keychain, importFile, logTo] {
        std::optional<std::string> imported;
        if (keychain) {
            imported = importKeyFile(importFile, *keychain, [logTo](std::string_view line) {
                if (logTo)
                    logTo(line);
                else
                    Log::line(line);
            });
        }
        // Asked after the import on the same worker, so a key imported a moment ago already counts
        // as installed.
        const bool installed = keychain && SA::isConfigured(keychain);
        later([installed, imported](ArrivalsStore& store) {
            store.keyInstalled = installed;
            if (imported) store.problem = *imported;
        });
    });
}

std::optional<std::string> ArrivalsStore::importKeyFile(const std::filesystem::path& file, Keychain& keychain,
                                                        const std::function<void(std::string_view)>& log) {
    // At most 64 KiB is asked for. A missing file is the ordinary case and ends without a log
    // line.
    auto read = PrivateFile::read(file, 64 * 1024);
    if (read.refusal == PrivateFile::Refusal::missing) return std::nullopt;
    // The error code keeps remove from throwing, so a file that cannot be deleted does not stop
    // the import. For a link, remove deletes the link itself and not what it points to.
    std::error_code ignored;
    auto remove = [&] { std::filesystem::remove(file, ignored); };
    if (read.refusal == PrivateFile::Refusal::shared) {
        // A 32-bit mode takes at most 11 octal digits, so 16 characters hold it with its
        // terminator.
        char bits[16];
        std::snprintf(bits, sizeof bits, "%o", read.mode);
        log(std::string("[Orlen] streaming availability import refused: the file is readable by others (") + bits +
            ")");
        remove();
        return std::nullopt;
    }
    if (read.refusal && PrivateFile::unsafe(*read.refusal)) {
        // A link (never followed), something other than a file, or another
        // user's file: nothing in it is read.
        log("[Orlen] streaming availability import refused: not a regular file of this user");
        remove();
        return std::nullopt;
    }
    if (!read.text || !unicode::isValidUTF8(*read.text)) {
        remove();
        return std::nullopt;
    }
    const std::string key = trimmed(*read.text);
    if (key.empty()) {
        log("[Orlen] streaming availability import: empty file");
        remove();
        return std::nullopt;
    }
    // Only the outcome is logged below, never the key. The file is deleted after the keyring has
    // said yes, so a refused write does not lose the key.
    const bool stored = SA::storeKeyInKeychain(keychain, key);
    log(std::string("[Orlen] streaming availability import: ") +
        (stored ? "stored by this app" : "the keyring refused the write"));
    if (stored) {
        remove();
        return std::nullopt;
    }
    // The key exists nowhere else: kept, out of the way, for the user.
    if (auto aside = AtomicFile::setAside(file))
        log("[Orlen] streaming availability import: the file was kept as " + aside->filename().string());
    return std::string(keyringProblem);
}

// ---- Refreshing ----

void ArrivalsStore::refreshIfStale(bool force) {
    // A key just saved serves the next fetch that starts, in place of reading
    // it back from the keyring; it is never kept past that.
    std::optional<std::string> saved = fetching.get() ? std::nullopt : std::exchange(savedKey_, std::nullopt);
    // The saved key has been taken out above by this point, so it is also dropped when one of the
    // checks below ends the call.
    if (services_.fixtures) return;
    if (fetching.get()) {
        // Several forced calls during one fetch leave a single flag, so one further fetch follows,
        // started by finish. Unforced calls leave no trace.
        if (force) pendingForcedRefresh_ = true;
        return;
    }
    const double now = clock_->wall();
    // Force skips the retry delay and the daily interval, but not the budget check below.
    if (!force) {
        if (retryAfter_ && now < *retryAfter_) return;
        if (fetchedAt.get() && now - *fetchedAt.get() < Policy::refreshEvery) return;
    }
    const int left = Policy::requestsLeft(requestsUsed_, requestsMonth_, now);
    if (left < 1) {
        problem = std::string(budgetProblem);
        return;
    }
    const std::string month = Policy::monthKey(now);
    // A count from another month does not carry over: with 40 used last month the base is 0, and a
    // reserve of 6 saves 6. Within the same month 40 becomes 46. When only 4 requests are left,
    // the reserve is 4.
    const std::int64_t base = requestsMonth_ == month ? requestsUsed_ : 0;
    const int reserve = std::min(left, requestsPerRefresh);
    requestsUsed_ = base + reserve;
    requestsMonth_ = month;
    // The reservation must be on disk before any request, so that a run that stops midway still
    // counts it. If saving fails, the count goes back to the base and no fetch starts.
    if (!persist()) {
        requestsUsed_ = base;
        problem = std::string(unsavedCountProblem);
        return;
    }
    fetching = true;
    startFetch(now, reserve, keyGeneration_, std::move(saved));
}

// Runs the whole fetch on the worker with its own client and copies of the settings. An exception
// becomes a result, so finish is posted either way and fetching does not stay set.
void ArrivalsStore::startFetch(double now, int reserve, std::int64_t generation, std::optional<std::string> key) {
    fetchWorker_.post([this, transport = services_.transport, setup = services_.setup, now, reserve, generation,
                       key = std::move(key)]() mutable {
        Policy::FetchResult result;
        try {
            SA client(std::move(key), transport, setup);
            const auto catalogs = SA::defaultCatalogList();
            // Upcoming films are asked for without a start instant, new ones from three days back:
            // at 1000000 that is 740800. The reserve is handed over as the limit on requests.
            result = Policy::fetchAll(
                {{SA::ChangeKind::upcoming, std::nullopt}, {SA::ChangeKind::new_, now - recentWindow}},
                Policy::maxPagesPerKind, reserve,
                [&](SA::ChangeKind kind, std::optional<double> from, const std::optional<std::string>& cursor) {
                    return client.filmChanges(kind, catalogs, from, cursor);
                });
        } catch (...) {
            // Zero requests are reported here, so finish gives the whole reservation back.
            result = Policy::FetchResult{{}, 0, false, std::current_exception()};
        }
        // The start instant travels along, so the daily interval and any retry delay count from
        // the start of the fetch and not from its end.
        later([result = std::move(result), reserve, generation, now](ArrivalsStore& store) mutable {
            store.finish(std::move(result), reserve, generation, now);
        });
    });
}

// Settles a fetch on the main thread. The budget is corrected whichever key was used, but list,
// problem and key state change only if no newer key was saved meanwhile. fetching must be cleared
// first, or the refresh at the end would merely queue itself again.
void ArrivalsStore::finish(Policy::FetchResult result, int reserved, std::int64_t generation, double at) {
    fetching = false;
    // The same range as in decode, so that what is shown now is also what survives a restart.
    std::erase_if(result.arrivals, [](const Arrival& a) { return a.timestamp < 0 || a.timestamp > latestTimestamp; });
    // With 16 counted after reserving 6 and 2 requests made, 4 go back and 12 remain. Both limits
    // at 0 keep the correction from raising the count or taking it below zero.
    const std::int64_t unused = std::max(0, reserved - result.requests);
    requestsUsed_ = std::max<std::int64_t>(0, requestsUsed_ - unused);
    if (generation == keyGeneration_) {
        if (result.error) {
            // Pages that arrived before the failure are added to the known list and do not replace
            // it, since they are only part of the answer.
            if (!result.arrivals.empty()) {
                auto merged = arrivals.get();
                merged.insert(merged.end(), result.arrivals.begin(), result.arrivals.end());
                arrivals = Policy::calendar(merged, true);
            }
            const auto delay = Policy::retryDelay(result.error);
            // Without a delay for this error an older retry instant is cleared too. A delay of 60
            // on a fetch begun at 1000 gives 1060.
            retryAfter_ = delay ? std::optional<double>(at + *delay) : std::nullopt;
            const ProviderKeyState state = Policy::state(result.error);
            log("[Orlen] streaming availability refresh failed (" + std::string(rawValue(state)) +
                "): " + describe(result.error));
            // No key is a state of its own and not a failure to report: the retry instant set just
            // above is taken back and no problem text remains.
            if (state == ProviderKeyState::missing) {
                keyInstalled = false;
                keyRejected = false;
                retryAfter_.reset();
                problem = std::nullopt;
            } else {
                // Other failures leave the flag as it was, so a rejection stays known until a
                // fetch succeeds or a new key is saved.
                if (state == ProviderKeyState::invalid) keyRejected = true;
                problem = ProviderKeyCopy::watching(state);
            }
        } else {
            // Only a complete answer may replace the list, which is how films the service no
            // longer reports leave it. A partial one is merged, so missing pages do not remove
            // films.
            if (result.complete) {
                arrivals = Policy::calendar(result.arrivals, true);
            } else {
                auto merged = arrivals.get();
                merged.insert(merged.end(), result.arrivals.begin(), result.arrivals.end());
                arrivals = Policy::calendar(merged, true);
            }
            fetchedAt = at;
            retryAfter_.reset();
            keyInstalled = true;
            keyRejected = false;
            problem = result.complete ? std::nullopt : std::optional<std::string>(partialProblem);
        }
    }
    // Saved even when the answer belonged to an older key, because the request count has changed.
    // If this save fails, the file still holds the full reservation.
    persist();
    // The flag is cleared before the call, so one request for a refresh leads to one fetch and not
    // to a loop.
    if (pendingForcedRefresh_) {
        pendingForcedRefresh_ = false;
        refreshIfStale(true);
    }
}

// ---- The key ----

void ArrivalsStore::saveKey(const std::string& text) {
    const std::string key = trimmed(text);
    if (key.empty()) return;
    // The keyring is used on the worker, so the main loop does not wait for it. Saves and the
    // start-up import share this queue and run one after the other.
    keyWorker_.post([this, keychain = services_.setup.keychain, key] {
        // The keyring said it kept the key: it is not read back, and the
        // fetch that follows is handed it.
        const bool installed = keychain && SA::storeKeyInKeychain(*keychain, key);
        later([installed, key](ArrivalsStore& store) {
            store.keyInstalled = installed;
            if (!installed) {
                store.problem = std::string(keyringProblem);
                return;
            }
            store.savedKey_ = key;
            store.problem = std::nullopt;
            // Makes finish ignore the outcome of a fetch begun with the earlier key, so an old
            // rejection cannot mark the new key. The key is stored before the refresh below, which
            // takes it; behind a running fetch it waits until finish starts the next one.
            ++store.keyGeneration_;
            store.keyRejected = false;
            store.retryAfter_.reset();
            if (store.fetching.get())
                store.pendingForcedRefresh_ = true;
            else
                store.refreshIfStale(true);
        });
    });
}

// ---- Reading the list ----

std::vector<ArrivalsStore::Arrival> ArrivalsStore::upcoming() const {
    const auto host = unicode::ZoneCalendar::host("en_US");
    const double today = secondsOf(host.startOfDay(instantOf(clock_->wall())));
    // The window is a fixed 72 hours before local midnight, and an arrival exactly on the
    // threshold is kept.
    const double threshold = today - recentWindow;
    std::vector<Arrival> out;
    for (const Arrival& a : arrivals.get())
        if (a.date() >= threshold) out.push_back(a);
    return out;
}

std::optional<ArrivalsStore::Arrival> ArrivalsStore::arrival(std::int64_t forFilm) const {
    for (const Arrival& a : upcoming())
        if (a.tmdbMovieID == forFilm) return a;
    return std::nullopt;
}

std::string ArrivalsStore::when(double date, double now, std::string_view locale) {
    const ArrivalDays days;
    const auto& calendar = days.calendar();
    const DayKey today = days.of(now);
    const DayKey day = days.of(date);
    // Days are compared noon to noon and rounded, so a clock change does not shift the count: a
    // gap of 23 hours is 82800 / 86400, about 0.96, which rounds to 1.
    const double gap = day.noon(calendar) - today.noon(calendar);
    const auto d = static_cast<std::int64_t>(std::llround(gap / 86'400));
    if (d == 0) return "today";
    if (d == -1) return "yesterday";
    if (d == 1) return "tomorrow";
    const auto at = instantOf(day.noon(calendar));
    // The range stops at 6 because on day 7 the weekday name would be the same as today's. Dates
    // two or more days past fall through to the full form.
    if (d >= 2 && d <= 6) return calendar.formatPattern(at, "EEEE", locale);
    return calendar.formatPattern(at, "EEE, MMM d", locale);
}

bool ArrivalsStore::onYourChannels(const Arrival& arrival, const std::vector<Channel>& visible) {
    // An arrival without a channel id matches nothing, even when the list holds channels.
    if (!arrival.channelID) return false;
    return std::any_of(visible.begin(), visible.end(),
                       [&](const Channel& channel) { return channel.id == *arrival.channelID; });
}

// ---- Fixtures ----

std::string ArrivalsStore::fixtureReply(std::int64_t t) {
    struct Row {
        const char* show;
        std::int64_t offset;
        const char* serviceID;
        const char* serviceName;
        const char* option;
        const char* title;
        int year;
        const char* tmdb;
        const char* imdb;
    };
    // The offsets are 2, 5, 5, 9 and 12 days after t. The rental and add-on rows are there to be
    // filtered out, which leaves three films.
    const Row rows[] = {
        {"t1", 172'800, "netflix", "Netflix", "subscription", "TEST: Sample film 1", 2026, "movie/900001", "tt0000001"},
        {"t2", 432'000, "disney", "Disney+", "subscription", "TEST: Sample film 3", 2025, "movie/900003", nullptr},
        {"t3", 432'000, "prime", "Prime Video", "rent", "TEST: Rental film 4", 2025, "movie/900004", nullptr},
        {"t4", 777'600, "prime", "Prime Video", "addon", "TEST: Add-on film 5", 2024, "movie/900005", nullptr},
        {"t5", 1'036'800, "prime", "Prime Video", "subscription", "TEST: Sample film 6", 2024, "movie/900006", nullptr},
    };
    json::Value changes = json::Value::array();
    json::Value shows = json::Value::object();
    for (const Row& row : rows) {
        json::Value change = {{"changeType", "upcoming"},
                              {"itemType", "show"},
                              {"showId", row.show},
                              {"showType", "movie"},
                              {"service", {{"id", row.serviceID}, {"name", row.serviceName}}},
                              {"streamingOptionType", row.option},
                              {"timestamp", t + row.offset}};
        if (std::string_view(row.option) == "addon") change["addon"] = {{"id", "x"}, {"name", "TEST: Add-on"}};
        changes.push_back(std::move(change));
        json::Value show = {{"title", row.title}, {"releaseYear", row.year}, {"tmdbId", row.tmdb}};
        // Rows with a null id leave the member out, so the decoder also meets films without one.
        if (row.imdb) show["imdbId"] = row.imdb;
        shows[row.show] = std::move(show);
    }
    json::Value reply = {{"changes", changes}, {"shows", shows}, {"hasMore", false}};
    return json::write(reply);
}

std::vector<ArrivalsStore::Arrival> ArrivalsStore::fixtureArrivals(double now) {
    try {
        // Rounded down to whole seconds, as the reply carries integer timestamps. Going through
        // the real decoder means a reply it rejects gives an empty list and not an exception in
        // the constructor.
        auto page = SA::decodeChanges(fixtureReply(static_cast<std::int64_t>(std::floor(now))));
        return Policy::calendar(page.arrivals, true);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace orlen
