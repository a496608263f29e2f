#pragma once
// Preferences: one JSON file per domain in $XDG_CONFIG_HOME/<bundle id>/,
// cached in memory, written atomically off the calling thread. A test instance
// keeps its writes in memory and never touches the file.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orlen {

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

    // The domain file `<folder>/<domain>.json`. Memory mode reads the file once
    // (when it exists) and never writes it.
    Defaults(std::string domain, std::filesystem::path folder, Mode mode);
    ~Defaults();  // waits for pending writes
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The standard domain (the bundle identifier) in the user's config folder.
    static Defaults& standard();
    // A named suite beside it (same mode as the standard domain).
    static Defaults& suite(const std::string& name);
    // Chooses memory mode for standard() and every suite; must run before their
    // first use (the preference shield does this for test instances). Answers
    // false when the standard domain already exists in file mode.
    static bool useMemoryForProcess();
    static bool processUsesMemory();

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

    void set(const std::string& key, Value value);
    void remove(const std::string& key);

    // Observers run on the writing thread after the cache changed, never under
    // the store's lock. An empty key observes every key.
    [[nodiscard]] Token observe(const std::string& key, KeyObserver fn);

    // Blocks until every write so far is on disk.
    void synchronize();
    // Reads the file again (drops unsaved changes of no one: writes are flushed first).
    void reload();

private:
    void load();
    void scheduleWrite();
    void notify(const std::string& key, const std::optional<Value>& value);

    std::string domain_;
    std::filesystem::path folder_;
    Mode mode_;
    mutable std::mutex lock_;
    Value stored_ = Value::object();
    std::map<std::string, Value> registered_;
    std::uint64_t generation_ = 0;
    std::uint64_t written_ = 0;
    bool writeScheduled_ = false;
    std::condition_variable writtenCond_;
    std::shared_ptr<Token::Observers> observers_;
    std::unique_ptr<SerialQueue> writer_;
};

}  // namespace orlen
