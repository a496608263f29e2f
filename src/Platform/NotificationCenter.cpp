#include "Platform/NotificationCenter.hpp"

#include <vector>

#include "Platform/MainQueue.hpp"

namespace orlen {

struct NotificationCenter::Token::Core {
    struct Entry {
        std::string name;
        std::shared_ptr<Observer> fn;
        Delivery delivery;
        std::shared_ptr<bool> alive;
    };
    std::mutex lock;
    unsigned long nextID = 1;
    std::map<unsigned long, Entry> entries;
};

void NotificationCenter::Token::reset() {
    if (auto core = center_.lock()) {
        std::lock_guard g(core->lock);
        auto it = core->entries.find(id_);
        if (it != core->entries.end()) {
            *it->second.alive = false;
            core->entries.erase(it);
        }
    }
    center_.reset();
}

NotificationCenter::NotificationCenter() : core_(std::make_shared<Token::Core>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter::Token NotificationCenter::observe(const std::string& name, Observer fn, Delivery delivery) {
    Token t;
    std::lock_guard g(core_->lock);
    unsigned long id = core_->nextID++;
    core_->entries.emplace(id, Token::Core::Entry{name, std::make_shared<Observer>(std::move(fn)), delivery,
                                                   std::make_shared<bool>(true)});
    t.center_ = core_;
    t.id_ = id;
    return t;
}

void NotificationCenter::post(const std::string& name, nlohmann::json userInfo, const std::string& object) {
    std::vector<Token::Core::Entry> targets;
    {
        std::lock_guard g(core_->lock);
        for (auto& [id, e] : core_->entries)
            if (e.name == name) targets.push_back(e);
    }
    auto note = std::make_shared<Notification>(Notification{name, std::move(userInfo), object});
    for (auto& e : targets) {
        if (e.delivery == Delivery::MainLoop) {
            MainQueue::post([e, note] {
                if (*e.alive) (*e.fn)(*note);
            });
        } else if (*e.alive) {
            (*e.fn)(*note);
        }
    }
}

}  // namespace orlen
