/*
 * Serves reads from an in-memory JSON object under `lock_`, with registered defaults behind it
 * and, once the store is shielded, a layer in front of it. An unshielded write changes that
 * object, raises `generation_`, queues a save and then announces the key; a shielded one goes
 * through `keep` and touches only the layer. The queued job dumps the object as it is when the job
 * runs, then raises `written_`, which `synchronize` waits for. Where both locks are needed,
 * `layerLock_` is taken before `lock_`.
 */
#include "Platform/Defaults.hpp"

#include <atomic>
#include <vector>

#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/SerialQueue.hpp"

namespace orlen {
namespace fs = std::filesystem;

// `overlay` and `removed` never share a key: `keep` takes a key out of one whenever it enters the
// other.
struct Defaults::Layer {
    std::string domain;
    std::map<std::string, Value> overlay;
    std::set<std::string> removed;
};

// Tokens hold this weakly, so one may outlive the store. Ids grow from 1 and order the map, so
// observers run in the order they were registered.
struct Defaults::Token::Observers {
    std::mutex lock;
    unsigned long nextID = 1;
    std::map<unsigned long, std::pair<std::string, std::shared_ptr<KeyObserver>>> entries;
};

// Does nothing on an empty or moved-from token, or once the store is gone. A `notify` already
// under way has its own reference to the observer and may still call it after this returns.
void Defaults::Token::reset() {
    if (auto o = owner_.lock()) {
        std::lock_guard g(o->lock);
        o->entries.erase(id_);
    }
    owner_.reset();
}

Defaults::Defaults(std::string domain, fs::path folder, Mode mode)
    : domain_(std::move(domain)), folder_(std::move(folder)), mode_(mode),
      observers_(std::make_shared<Token::Observers>()) {
    // Memory mode has no queue: `writer_` stays null there, so code that posts or waits checks the
    // mode first.
    if (mode_ == Mode::File) writer_ = std::make_unique<SerialQueue>("orlen.defaults." + domain_);
    load();
}

Defaults::Defaults(std::string domain, PreferenceStores& stores) : Defaults(std::move(domain), stores.folder(), stores.mode()) {
    stores_ = &stores;
}

Defaults::~Defaults() {
    // The save job works on this store's members, so pending saves must finish before they go.
    if (writer_) synchronize();
    writer_.reset();
}

bool Defaults::shield(const std::string& domain) {
    {
        std::lock_guard g(layerLock_);
        if (layer_) return true;  // the first layer stays, its domain included
        layer_ = std::make_unique<Layer>();
        layer_->domain = domain;
        // Set last: readers test `shielded_` without the lock and then use `layer_`, which must
        // exist with its domain by then.
        shielded_ = true;
    }
    if (stores_) stores_->addShielded(*this);
    return true;
}

bool Defaults::isShielded() const { return shielded_.load(); }

// The layer's domain is set before the layer is published and never changes.
std::string Defaults::shieldedAs() const { return shielded_ ? layer_->domain : std::string(); }

std::vector<std::string> Defaults::keptKeys() const {
    std::vector<std::string> keys;
    if (!shielded_) return keys;
    std::lock_guard g(layerLock_);
    for (auto& [k, v] : layer_->overlay) keys.push_back(k);
    return keys;
}

Defaults* Defaults::shieldedFor(const std::string& name) {
    if (stores_) return stores_->shielded(name);
    return shieldedAs() == name && shielded_ ? this : nullptr;
}

void Defaults::load() {
    bool missing = false;
    auto bytes = AtomicFile::read(file(), &missing);
    Value parsed = Value::object();
    if (bytes) {
        auto v = json::parse(*bytes);
        if (v && v->is_object()) {
            parsed = std::move(*v);
        } else if (mode_ == Mode::File) {
            // Never write over a file we could not read: keep it for the user.
            auto moved = AtomicFile::setAside(file());
            Log::line("Defaults: " + file().string() + " is not a JSON object; set aside as " +
                      (moved ? moved->string() : std::string("(could not move it)")));
        }
    }
    // Replaces the cache without raising `generation_` or announcing anything: what was just read
    // needs no save.
    std::lock_guard g(lock_);
    stored_ = std::move(parsed);
}

void Defaults::registerDefaults(const std::map<std::string, Value>& values) {
    std::lock_guard g(lock_);
    for (auto& [k, v] : values) registered_[k] = v;
}

// The first hit wins among removed keys, kept values, stored values and registered ones: with 3
// kept, 1 stored and 2 registered for a key, the answer is 3. The layer lock is held through the
// whole lookup, so a concurrent `keep` can't slip in between the layer and the stored values.
std::optional<Defaults::Value> Defaults::value(const std::string& key) const {
    std::unique_lock<std::recursive_mutex> shieldGuard;
    if (shielded_) {
        shieldGuard = std::unique_lock(layerLock_);
        if (layer_->removed.contains(key)) return std::nullopt;
        auto kept = layer_->overlay.find(key);
        if (kept != layer_->overlay.end()) return kept->second;
    }
    std::lock_guard g(lock_);
    auto it = stored_.find(key);
    if (it != stored_.end()) return *it;
    auto r = registered_.find(key);
    if (r != registered_.end()) return r->second;
    return std::nullopt;
}

// A key known only from `registerDefaults` answers false, though `value` returns its default.
bool Defaults::has(const std::string& key) const {
    std::unique_lock<std::recursive_mutex> shieldGuard;
    if (shielded_) {
        shieldGuard = std::unique_lock(layerLock_);
        if (layer_->removed.contains(key)) return false;
        if (layer_->overlay.contains(key)) return true;
    }
    std::lock_guard g(lock_);
    return stored_.contains(key);
}

std::optional<bool> Defaults::boolean(const std::string& key) const {
    auto v = value(key);
    if (v && v->is_boolean()) return v->get<bool>();
    return std::nullopt;
}

std::optional<std::string> Defaults::string(const std::string& key) const {
    auto v = value(key);
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

// Integers count as numbers, so a stored 3 reads as 3.0; a boolean or a string gives nothing.
std::optional<double> Defaults::number(const std::string& key) const {
    auto v = value(key);
    if (v && v->is_number()) return v->get<double>();
    return std::nullopt;
}

std::optional<std::int64_t> Defaults::integer(const std::string& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    return json::strictInt(*v);
}

void Defaults::set(const std::string& key, Value value) {
    if (value.is_null()) return remove(key);
    if (shielded_) return keep(key, value);
    {
        std::lock_guard g(lock_);
        stored_[key] = value;
        ++generation_;
    }
    scheduleWrite();
    announce(key, value);
}

void Defaults::remove(const std::string& key) {
    if (shielded_) return keep(key, std::nullopt);
    bool changed = false;
    {
        std::lock_guard g(lock_);
        changed = stored_.erase(key) > 0;
        if (changed) ++generation_;
    }
    if (!changed) return;
    scheduleWrite();
    // The stored value is gone, so observers get the registered default, or nothing when there is
    // none.
    announce(key, value(key));
}

void Defaults::keep(const std::string& key, const std::optional<Value>& value) {
    {
        std::lock_guard g(layerLock_);
        if (!layer_) return;
        if (value) {
            layer_->overlay[key] = *value;
            layer_->removed.erase(key);
        } else {
            // A removal falls back to the registered default, copied now;
            // with none the key reads nothing, whatever the file holds.
            std::optional<Value> fallback;
            {
                std::lock_guard r(lock_);
                auto it = registered_.find(key);
                if (it != registered_.end()) fallback = it->second;
            }
            if (fallback) {
                layer_->overlay[key] = *fallback;
                layer_->removed.erase(key);
            } else {
                layer_->overlay.erase(key);
                layer_->removed.insert(key);
            }
        }
    }
    // Read back once the layer lock is released, so observers get what a reader would see, a
    // registered fallback included.
    announce(key, this->value(key));
}

void Defaults::announce(const std::string& key, const std::optional<Value>& value) {
    notify(key, value);
    if (stores_) stores_->notices().post(didChangeNotification, Value{{"domain", domain_}});
}

std::map<std::string, Defaults::Value> Defaults::persistentDomain() const {
    std::map<std::string, Value> out;
    std::lock_guard g(lock_);
    for (auto& [k, v] : stored_.items()) out.emplace(k, v);
    return out;
}

std::map<std::string, Defaults::Value> Defaults::dictionaryRepresentation() const {
    std::unique_lock<std::recursive_mutex> shieldGuard;
    if (shielded_) shieldGuard = std::unique_lock(layerLock_);
    std::map<std::string, Value> out;
    {
        std::lock_guard g(lock_);
        // Built from the weakest source up, with removed keys erased last. Registered {b:2},
        // stored {a:1, b:3} and removed {a} give {b:3}.
        out = registered_;
        for (auto& [k, v] : stored_.items()) out[k] = v;
    }
    if (shielded_) {
        for (auto& [k, v] : layer_->overlay) out[k] = v;
        for (auto& k : layer_->removed) out.erase(k);
    }
    return out;
}

void Defaults::setPersistentDomain(const Value& values, const std::string& name) {
    if (!values.is_object()) {
        Log::line("Defaults: the domain " + name + " can only be replaced by a JSON object; left unchanged");
        return;
    }
    if (auto* target = shieldedFor(name)) {
        // Each stored or kept key missing from `values` is removed singly, which hides it or
        // brings back its registered default; then the new values are kept. The target's file
        // stays as it is.
        auto stale = target->persistentDomain();
        for (auto& k : target->keptKeys()) stale.emplace(k, nullptr);
        for (auto& [k, v] : stale)
            if (!values.contains(k)) target->keep(k, std::nullopt);
        for (auto& [k, v] : values.items()) target->keep(k, v);
        return;
    }
    if (name == domain_) return replaceStored(values);
    if (stores_) return stores_->suite(name).replaceStored(values);
    // In File mode this temporary store's destructor waits for the save, so the write has been
    // attempted by the time this returns.
    Defaults sibling(name, folder_, mode_);
    sibling.replaceStored(values);
}

void Defaults::removePersistentDomain(const std::string& name) {
    if (auto* target = shieldedFor(name)) {
        auto stale = target->persistentDomain();
        for (auto& k : target->keptKeys()) stale.emplace(k, nullptr);
        for (auto& [k, v] : stale) target->keep(k, std::nullopt);
        return;
    }
    setPersistentDomain(Value::object(), name);
}

// The unshielded replacement of the whole stored domain: every key that
// changes is announced.
void Defaults::replaceStored(Value values) {
    std::map<std::string, Value> before;
    {
        std::lock_guard g(lock_);
        for (auto& [k, v] : stored_.items()) before.emplace(k, v);
        stored_ = std::move(values);
        ++generation_;
    }
    scheduleWrite();
    std::set<std::string> keys;
    for (auto& [k, v] : before) keys.insert(k);
    for (auto& [k, v] : persistentDomain()) keys.insert(k);
    // Compares the old stored value with what the key reads now. Going from {a:1, b:2} to {b:2,
    // c:3} announces a and c, but a stays silent if its registered default is also 1.
    for (auto& k : keys) {
        auto now = value(k);
        auto was = before.find(k);
        if (was != before.end() && now && *now == was->second) continue;
        announce(k, now);
    }
}

void Defaults::scheduleWrite() {
    if (mode_ == Mode::Memory) return;
    {
        std::lock_guard g(lock_);
        if (writeScheduled_) return;  // the pending write will pick this change up
        writeScheduled_ = true;
    }
    writer_->post([this] {
        std::string bytes;
        std::uint64_t gen;
        {
            std::lock_guard g(lock_);
            // Cleared in the same locked step that dumps the object, so a later change queues
            // another save. Two `set` calls made before this runs share one save: they raise
            // `generation_` from, say, 4 to 6, and `written_` goes straight to 6.
            writeScheduled_ = false;
            gen = generation_;
            bytes = stored_.dump(2);
        }
        if (auto err = AtomicFile::write(file(), bytes)) {
            Log::line("Defaults: could not save " + file().string() + ": " + *err);
        }
        {
            std::lock_guard g(lock_);
            // Raised after a failed save too, so a waiter in `synchronize` is released either way.
            if (gen > written_) written_ = gen;
        }
        writtenCond_.notify_all();
    });
}

void Defaults::synchronize() {
    if (mode_ == Mode::Memory || !writer_) return;
    std::unique_lock g(lock_);
    std::uint64_t target = generation_;
    writtenCond_.wait(g, [&] { return written_ >= target; });
}

void Defaults::reload() {
    synchronize();
    load();
}

int Defaults::takeFileChanges() {
    if (mode_ == Mode::Memory) return 0;
    bool missing = false;
    auto bytes = AtomicFile::read(file(), &missing);
    Value parsed = Value::object();
    if (bytes) {
        auto v = json::parse(*bytes);
        if (!v || !v->is_object()) return 0;
        parsed = std::move(*v);
    } else if (!missing) {
        return 0;
    }
    std::map<std::string, Value> before;
    {
        std::lock_guard g(lock_);
        // The first test catches a save still queued; the second catches one already dumped but
        // not finished, when `writeScheduled_` is false again.
        if (writeScheduled_ || written_ < generation_) return 0;
        if (stored_ == parsed) return 0;
        for (auto& [k, v] : stored_.items()) before.emplace(k, v);
        // `generation_` stays put, because this content came from the file and needs no save.
        stored_ = std::move(parsed);
    }
    const auto now = persistentDomain();
    std::set<std::string> keys;
    for (auto& [k, v] : before) keys.insert(k);
    for (auto& [k, v] : now) keys.insert(k);
    int changed = 0;
    for (auto& k : keys) {
        auto is = now.find(k);
        auto was = before.find(k);
        if (was != before.end() && is != now.end() && is->second == was->second) continue;
        ++changed;
        // A kept value wins in this read, so a shielded store's observers get that and not the
        // file's value.
        announce(k, value(k));
    }
    return changed;
}

Defaults::Token Defaults::observe(const std::string& key, KeyObserver fn) {
    Token t;
    std::lock_guard g(observers_->lock);
    unsigned long id = observers_->nextID++;
    observers_->entries.emplace(id, std::make_pair(key, std::make_shared<KeyObserver>(std::move(fn))));
    t.owner_ = observers_;
    t.id_ = id;
    return t;
}

void Defaults::notify(const std::string& key, const std::optional<Value>& value) {
    // Observers are copied out under the lock and called after its release, so one may write a
    // key, register another observer or drop its token without deadlocking.
    std::vector<std::shared_ptr<KeyObserver>> targets;
    {
        std::lock_guard g(observers_->lock);
        for (auto& [id, entry] : observers_->entries)
            if (entry.first.empty() || entry.first == key) targets.push_back(entry.second);
    }
    for (auto& fn : targets) (*fn)(key, value);
}

}  // namespace orlen
