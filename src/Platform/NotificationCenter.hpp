#pragma once
// The app-wide notification center: names are the product's own strings
// ("orlen.watchTick"...), user info is a JSON object.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace orlen {

struct Notification {
    std::string name;
    nlohmann::json userInfo = nlohmann::json::object();
    std::string object;  // an optional sender word ("up", "down"...)
};

class NotificationCenter {
public:
    enum class Delivery { PostingThread, MainLoop };
    using Observer = std::function<void(const Notification&)>;

    // Removes its observer when destroyed (or on reset()).
    class Token {
    public:
        Token() = default;
        Token(Token&&) noexcept = default;
        Token& operator=(Token&& other) noexcept {
            reset();
            center_ = std::move(other.center_);
            id_ = other.id_;
            return *this;
        }
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token() { reset(); }
        void reset();
        explicit operator bool() const { return !center_.expired(); }

    private:
        friend class NotificationCenter;
        struct Core;
        std::weak_ptr<Core> center_;
        unsigned long id_ = 0;
    };

    NotificationCenter();
    ~NotificationCenter();

    [[nodiscard]] Token observe(const std::string& name, Observer fn, Delivery delivery = Delivery::PostingThread);
    void post(const std::string& name, nlohmann::json userInfo = nlohmann::json::object(),
              const std::string& object = {});

private:
    std::shared_ptr<Token::Core> core_;
};

}  // namespace orlen
