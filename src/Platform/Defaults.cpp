#include "Platform/Defaults.hpp"

#include <atomic>
#include <vector>

#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"
#include "Platform/SerialQueue.hpp"

namespace orlen {
namespace fs = std::filesystem;

struct Defaults::Token::Observers {
    std::mutex lock;
    unsigned long nextID = 1;
    std::map<unsigned long, std::pair<std::string, std::shared_ptr<KeyObserver>>> entries;
};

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
    if (mode_ == Mode::File) writer_ = std::make_unique<SerialQueue>("orlen.defaults." + domain_);
    load();
}

Defaults::~Defaults() {
    if (writer_) synchronize();
    writer_.reset();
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
    std::lock_guard g(lock_);
    stored_ = std::move(parsed);
}

namespace {
std::mutex processLock;
std::atomic<bool> processMemory{false};
std::map<std::string, std::unique_ptr<Defaults>>& domains() {
    static auto* d = new std::map<std::string, std::unique_ptr<Defaults>>();
    return *d;
}
fs::path defaultsFolder() { return Environment::configHome() / kBundleIdentifier; }
}  // namespace

Defaults& Defaults::suite(const std::string& name) {
    std::lock_guard g(processLock);
    auto& map = domains();
    auto it = map.find(name);
    if (it == map.end()) {
        auto mode = processMemory.load() ? Mode::Memory : Mode::File;
        it = map.emplace(name, std::make_unique<Defaults>(name, defaultsFolder(), mode)).first;
    }
    return *it->second;
}

Defaults& Defaults::standard() { return suite(kBundleIdentifier); }

bool Defaults::useMemoryForProcess() {
    std::lock_guard g(processLock);
    for (auto& [name, d] : domains())
        if (d->mode() == Mode::File) return false;
    processMemory = true;
    return true;
}

bool Defaults::processUsesMemory() { return processMemory.load(); }

void Defaults::registerDefaults(const std::map<std::string, Value>& values) {
    std::lock_guard g(lock_);
    for (auto& [k, v] : values) registered_[k] = v;
}

std::optional<Defaults::Value> Defaults::value(const std::string& key) const {
    std::lock_guard g(lock_);
    auto it = stored_.find(key);
    if (it != stored_.end()) return *it;
    auto r = registered_.find(key);
    if (r != registered_.end()) return r->second;
    return std::nullopt;
}

bool Defaults::has(const std::string& key) const {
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
    {
        std::lock_guard g(lock_);
        stored_[key] = value;
        ++generation_;
    }
    scheduleWrite();
    notify(key, value);
}

void Defaults::remove(const std::string& key) {
    bool changed = false;
    {
        std::lock_guard g(lock_);
        changed = stored_.erase(key) > 0;
        if (changed) ++generation_;
    }
    if (!changed) return;
    scheduleWrite();
    notify(key, value(key));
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
            writeScheduled_ = false;
            gen = generation_;
            bytes = stored_.dump(2);
        }
        if (auto err = AtomicFile::write(file(), bytes)) {
            Log::line("Defaults: could not save " + file().string() + ": " + *err);
        }
        {
            std::lock_guard g(lock_);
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
    std::vector<std::shared_ptr<KeyObserver>> targets;
    {
        std::lock_guard g(observers_->lock);
        for (auto& [id, entry] : observers_->entries)
            if (entry.first.empty() || entry.first == key) targets.push_back(entry.second);
    }
    for (auto& fn : targets) (*fn)(key, value);
}

}  // namespace orlen
