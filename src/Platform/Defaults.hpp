#pragma once
// Preferences: one JSON file per domain in $XDG_CONFIG_HOME/<bundle id>/,
// cached in memory, written atomically off the calling thread.
//
// A store is either one of a PreferenceStores (the stores of one folder, which
// know each other and post change notices) or a store of its own.
//
// A store can be shielded (a test instance's standard store is): from then on
// its writes land in an in-memory layer that every read sees first, and its
// file is never written again. The layer holds the kept values (`overlay`)
// and the keys removed with nothing to fall back to (`removed`), which hide
// what the file holds. The store's recursive layer lock guards it; observers
// and change notices run with it released.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlen {

class PreferenceStores;
class SerialQueue;

class Defaults {
public:
    using Value = nlohmann::json;
    using KeyObserver = std::function<void(const std::string& key, const std::optional<Value>& value)>;

    enum class Mode { File, Memory };

    // Removes its observer when destroyed.
    class Token {
    public:
        Token() = default;
        Token(Token&&) noexcept = default;
        Token& operator=(Token&& o) noexcept {
            reset();
            owner_ = std::move(o.owner_);
            id_ = o.id_;
            return *this;
        }
        ~Token() { reset(); }
        void reset();

    private:
        friend class Defaults;
        struct Observers;
        std::weak_ptr<Observers> owner_;
        unsigned long id_ = 0;
    };

    // A store of its own for the domain file `<folder>/<domain>.json`. Memory
    // mode reads the file once (when it exists) and never writes it. It posts
    // no change notices (its observers hear every change), and a domain-wide
    // write naming another domain goes to that domain's file beside it.
    Defaults(std::string domain, std::filesystem::path folder, Mode mode);
    ~Defaults();  // waits for pending writes
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The notice a PreferenceStores posts after every change of one of its
    // stores, with {"domain": <domain>} as user info.
    static constexpr const char* didChangeNotification = "NSUserDefaultsDidChangeNotification";

    // Holds this store's writes in memory from now on, as `domain` (the name
    // the domain-wide writers find it by). A second call keeps the first
    // layer and answers true.
    bool shield(const std::string& domain);
    bool isShielded() const;
    // The domain the layer was made for; empty when not shielded.
    std::string shieldedAs() const;
    // The keys kept in memory (empty when not shielded).
    std::vector<std::string> keptKeys() const;

    const std::string& domain() const { return domain_; }
    std::filesystem::path file() const { return folder_ / (domain_ + ".json"); }
    Mode mode() const { return mode_; }

    // Values of the registration domain, read when the key has no stored value.
    void registerDefaults(const std::map<std::string, Value>& values);

    std::optional<Value> value(const std::string& key) const;
    bool has(const std::string& key) const;
    // Typed reads: a value of another type reads as absent.
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    bool boolOr(const std::string& key, bool fallback) const { return boolean(key).value_or(fallback); }
    std::string stringOr(const std::string& key, const std::string& fallback) const {
        return string(key).value_or(fallback);
    }
    double numberOr(const std::string& key, double fallback) const { return number(key).value_or(fallback); }

    // A null value removes the key.
    void set(const std::string& key, Value value);
    void remove(const std::string& key);

    // Every key this store reads a value for (registered defaults, stored and
    // kept values), without the keys removed in memory.
    std::map<std::string, Value> dictionaryRepresentation() const;
    // The stored domain as the file holds it, kept values aside.
    std::map<std::string, Value> persistentDomain() const;

    // Replace or empty the domain named `name`, whichever store it is called
    // on: a shielded store with that domain takes it in memory; otherwise this
    // store when it is that domain, else the store of that domain among this
    // one's PreferenceStores (a store of its own: the domain's file beside
    // it). `values` must be a JSON object.
    void setPersistentDomain(const Value& values, const std::string& name);
    void removePersistentDomain(const std::string& name);

    // Observers run on the writing thread after the cache changed, never under
    // the store's lock. An empty key observes every key.
    [[nodiscard]] Token observe(const std::string& key, KeyObserver fn);

    // Blocks until every write so far is on disk.
    void synchronize();
    // Reads the file again (drops unsaved changes of no one: writes are flushed first).
    void reload();
    // Takes another process's write of the file: reads it again and, when no
    // write of this store is still pending (that write would replace the file
    // and wins), keeps what it holds and announces every key whose value
    // changed. A file that does not read as a JSON object, a memory store and
    // a shielded store's kept values are left as they are. Answers how many
    // keys changed.
    int takeFileChanges();

private:
    friend class PreferenceStores;
    struct Layer;
    // A store of `stores`, in its folder and mode.
    Defaults(std::string domain, PreferenceStores& stores);
    // The shielded store that holds domain `name`, if any.
    Defaults* shieldedFor(const std::string& name);
    void load();
    // Records one kept (or, without a value, removed) key of a shielded store.
    void keep(const std::string& key, const std::optional<Value>& value);
    void replaceStored(Value values);
    void announce(const std::string& key, const std::optional<Value>& value);
    void scheduleWrite();
    void notify(const std::string& key, const std::optional<Value>& value);

    std::string domain_;
    std::filesystem::path folder_;
    Mode mode_;
    PreferenceStores* stores_ = nullptr;  // none for a store of its own
    mutable std::mutex lock_;
    Value stored_ = Value::object();
    std::map<std::string, Value> registered_;
    std::uint64_t generation_ = 0;
    std::uint64_t written_ = 0;
    bool writeScheduled_ = false;
    std::condition_variable writtenCond_;
    std::shared_ptr<Token::Observers> observers_;
    std::unique_ptr<SerialQueue> writer_;
    // Guards the layer: taken by every read and write of a shielded store.
    mutable std::recursive_mutex layerLock_;
    std::unique_ptr<Layer> layer_;  // never replaced once made
    std::atomic<bool> shielded_{false};
};

}  // namespace orlen
