#pragma once
// Feeds values into one hash in order, for the Coming Soon values' std::hash
// specialisations (boost's combining step on 64 bits).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ComingSoon/SharedList.hpp"

namespace orlen {

class FeedHash {
public:
    template <class T>
    FeedHash& add(const T& value) {
        mix(std::hash<T>{}(value));
        return *this;
    }
    template <class T>
    FeedHash& add(const std::optional<T>& value) {
        mix(value ? 1 : 0);
        if (value) add(*value);
        return *this;
    }
    template <class T>
    FeedHash& add(const std::vector<T>& list) {
        mix(list.size());
        for (const T& item : list) add(item);
        return *this;
    }
    template <class T>
    FeedHash& add(const SharedList<T>& list) {
        return add(list.list());
    }
    std::size_t value() const { return value_; }

private:
    void mix(std::size_t h) { value_ ^= h + 0x9e3779b97f4a7c15ULL + (value_ << 12) + (value_ >> 4); }
    std::size_t value_ = 0;
};

}  // namespace orlen
