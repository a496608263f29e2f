#include "OrlenDiagnostics/UsageCounters.hpp"

#include <algorithm>

#include "OrlenDiagnostics/DiagFiles.hpp"
#include "OrlenDiagnostics/DiagSchema.hpp"

namespace orlen {

namespace {

constexpr std::size_t bucketCount = DurationBucket::count;

// Old value plus one, brought into 0 to maxCount without overflow.
std::int64_t saturatedIncrement(std::int64_t value) {
    if (value >= DiagSchema::maxCount) return DiagSchema::maxCount;
    if (value < 0) return 0;
    return value + 1;
}

std::int64_t inRange(std::int64_t value) { return std::clamp<std::int64_t>(value, 0, DiagSchema::maxCount); }

std::optional<CounterSnapshot> counterFrom(const json::Value& object) {
    if (!object.is_object()) return std::nullopt;
    for (const auto& [key, value] : object.items())
        if (key != "count" && key != "durations") return std::nullopt;
    auto count = object.find("count");
    if (count == object.end()) return std::nullopt;
    auto n = json::strictInt(*count);
    if (!n) return std::nullopt;
    CounterSnapshot counter{*n, std::nullopt};
    if (auto durations = object.find("durations"); durations != object.end() && !durations->is_null()) {
        if (!durations->is_array()) return std::nullopt;
        std::vector<std::int64_t> buckets;
        for (const auto& item : *durations) {
            auto b = json::strictInt(item);
            if (!b) return std::nullopt;
            buckets.push_back(*b);
        }
        counter.durations = std::move(buckets);
    }
    return counter;
}

std::optional<UsageCounters::State> stateFrom(const json::Value& doc) {
    if (!doc.is_object()) return std::nullopt;
    auto since = doc.find("since");
    auto events = doc.find("events");
    auto failures = doc.find("failures");
    if (since == doc.end() || events == doc.end() || failures == doc.end()) return std::nullopt;
    auto sinceValue = DiagFiles::timeValue(*since);
    if (!sinceValue || !events->is_object() || !failures->is_object()) return std::nullopt;
    UsageCounters::State state;
    state.since = *sinceValue;
    for (const auto& [name, value] : events->items()) {
        auto counter = counterFrom(value);
        if (!counter) return std::nullopt;
        state.events.emplace(name, std::move(*counter));
    }
    for (const auto& [name, value] : failures->items()) {
        auto n = json::strictInt(value);
        if (!n) return std::nullopt;
        state.failures.emplace(name, *n);
    }
    return state;
}

json::Value documentOf(const UsageCounters::State& state) {
    json::Value events = json::Value::object();
    for (const auto& [name, counter] : state.events) {
        json::Value entry = {{"count", counter.count}};
        if (counter.durations) entry["durations"] = *counter.durations;
        events[name] = std::move(entry);
    }
    json::Value failures = json::Value::object();
    for (const auto& [name, count] : state.failures) failures[name] = count;
    return {{"events", std::move(events)}, {"failures", std::move(failures)}, {"since", state.since}};
}

}  // namespace

std::map<UsageEvent, CounterSnapshot> UsageCounters::State::usage() const {
    std::map<UsageEvent, CounterSnapshot> out;
    for (const auto& [name, counter] : events) {
        auto event = UsageEvent::fromRaw(name);
        if (!event) continue;
        CounterSnapshot view{inRange(counter.count), std::nullopt};
        if (event->timed()) {
            std::vector<std::int64_t> buckets(bucketCount, 0);
            if (counter.durations)
                for (std::size_t i = 0; i < bucketCount && i < counter.durations->size(); ++i)
                    buckets[i] = inRange((*counter.durations)[i]);
            view.durations = std::move(buckets);
        }
        out.emplace(*event, std::move(view));
    }
    return out;
}

std::map<FailureName, std::int64_t> UsageCounters::State::failureCounts() const {
    std::map<FailureName, std::int64_t> out;
    for (const auto& [name, count] : failures)
        if (auto failure = FailureName::fromRaw(name)) out.emplace(*failure, inRange(count));
    return out;
}

std::shared_ptr<UsageCounters> UsageCounters::make(std::filesystem::path url, bool enabled, Now now, Options options) {
    return std::make_shared<UsageCounters>(Passkey{}, std::move(url), enabled, std::move(now), std::move(options));
}

UsageCounters::UsageCounters(Passkey, std::filesystem::path url, bool enabled, Now now, Options options)
    : url_(std::move(url)),
      enabled_(enabled),
      betweenSnapshotAndWrite_(std::move(options.betweenSnapshotAndWrite)),
      sabotage_(options.sabotage),
      now_(std::move(now)),
      writeQueue_(queueName) {
    if (auto loaded = load(url_)) state_ = std::move(*loaded);
    else state_.since = now_();
}

void UsageCounters::mutate(const std::function<void(State&)>& change) {
    if (!enabled()) return;
    {
        std::lock_guard g(lock_);
        change(state_);
        if (writeScheduled_) return;
        writeScheduled_ = true;
    }
    std::weak_ptr<UsageCounters> weak = weak_from_this();
    writeQueue_.postAfter(writeDelay, [weak] {
        if (auto self = weak.lock()) self->flush();
    });
}

void UsageCounters::record(UsageEvent event) {
    mutate([event](State& state) {
        const std::string name(event.rawValue());
        auto it = state.events.find(name);
        if (it == state.events.end()) {
            CounterSnapshot fresh{0, std::nullopt};
            if (event.timed()) fresh.durations = std::vector<std::int64_t>(bucketCount, 0);
            it = state.events.emplace(name, std::move(fresh)).first;
        }
        it->second.count = saturatedIncrement(it->second.count);
    });
}

bool UsageCounters::record(std::string_view rawName) {
    if (auto event = UsageEvent::fromRaw(rawName)) {
        record(*event);
        return true;
    }
    if (!sabotage_.rawNamesOpen) return false;
    // Broken on purpose: a name outside the vocabulary is counted too.
    mutate([name = std::string(rawName)](State& state) {
        auto& counter = state.events[name];
        counter.count = saturatedIncrement(counter.count);
    });
    return true;
}

void UsageCounters::fail(FailureName name) {
    mutate([name](State& state) {
        auto& count = state.failures[std::string(name.rawValue())];
        count = saturatedIncrement(count);
    });
}

void UsageCounters::failAndFlushAnyway(FailureName name) {
    {
        std::lock_guard g(lock_);
        auto& count = state_.failures[std::string(name.rawValue())];
        count = saturatedIncrement(count);
    }
    if (sabotage_.countersNotPersisted) return;
    std::lock_guard g(writeLock_);
    snapshotAndWrite();
}

void UsageCounters::closeSpan(UsageEvent event, std::optional<double> openedAt, double at) {
    if (!openedAt) return;
    const double length = at - *openedAt;
    // A span that ends before it began (the clock went back) is dropped.
    if (length < 0 && !sabotage_.backwardsClockCounted) return;
    addDuration(event, length);
}

void UsageCounters::start(UsageEvent event) {
    if (!enabled() || !event.timed()) {
        record(event);
        return;
    }
    const double t = now_();
    std::optional<double> previous;
    {
        std::lock_guard g(lock_);
        if (auto it = spans_.find(event); it != spans_.end()) previous = it->second;
        spans_[event] = t;
    }
    closeSpan(event, previous, t);
    record(event);
}

void UsageCounters::stop(UsageEvent event) {
    if (!enabled()) return;
    const double t = now_();
    std::optional<double> opened;
    {
        std::lock_guard g(lock_);
        if (auto it = spans_.find(event); it != spans_.end()) {
            opened = it->second;
            spans_.erase(it);
        }
    }
    closeSpan(event, opened, t);
}

void UsageCounters::addDuration(UsageEvent event, double seconds) {
    if (!event.timed()) return;
    const auto bucket = static_cast<std::size_t>(DurationBucket::of(seconds).rawValue());
    if (!enabled()) return;
    mutate([event, bucket](State& state) {
        auto& counter = state.events[std::string(event.rawValue())];
        if (!counter.durations || counter.durations->size() != bucketCount)
            counter.durations = std::vector<std::int64_t>(bucketCount, 0);
        (*counter.durations)[bucket] = saturatedIncrement((*counter.durations)[bucket]);
    });
}

UsageCounters::State UsageCounters::snapshot() const {
    std::lock_guard g(lock_);
    return state_;
}

void UsageCounters::snapshotAndWrite() {
    State copy;
    {
        std::lock_guard g(lock_);
        writeScheduled_ = false;
        copy = state_;
    }
    if (betweenSnapshotAndWrite_) betweenSnapshotAndWrite_();
    write(copy, url_, sabotage_);
}

void UsageCounters::flush() {
    if (!enabled()) return;
    if (sabotage_.countersNotPersisted) return;
    if (sabotage_.flushNotSerialized) {
        snapshotAndWrite();
        return;
    }
    std::lock_guard g(writeLock_);
    snapshotAndWrite();
}

void UsageCounters::reset() {
    if (!enabled()) return;
    {
        std::lock_guard g(lock_);
        state_ = State{now_(), {}, {}};
        spans_.clear();
    }
    flush();
}

std::optional<UsageCounters::State> UsageCounters::load(const std::filesystem::path& url) {
    auto doc = DiagFiles::readJson(url);
    auto state = doc ? stateFrom(*doc) : std::nullopt;
    if (!state) DiagFiles::setAsideUnusable(url);
    return state;
}

void UsageCounters::write(const State& state, const std::filesystem::path& url, const DiagSabotage& sabotage) {
    DiagFiles::writeJson(url, documentOf(state), sabotage, {.makeFolder = true, .durable = true});
}

}  // namespace orlen
