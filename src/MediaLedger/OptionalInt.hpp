#pragma once
// An optional 64-bit integer packed into nine bytes (value and flag, no
// padding), for records kept by the million that carry several of them. Reads
// like std::optional<std::int64_t>, except that `*` gives the value by copy.
#include <concepts>
#include <cstdint>
#include <optional>

namespace orlen {

class [[gnu::packed]] OptionalInt {
public:
    constexpr OptionalInt() = default;
    constexpr OptionalInt(std::nullopt_t) {}
    constexpr OptionalInt(std::int64_t value) : value_(value), present_(true) {}
    constexpr OptionalInt(const std::optional<std::int64_t>& value)
        : value_(value.value_or(0)), present_(value.has_value()) {}

    constexpr bool has_value() const { return present_; }
    constexpr explicit operator bool() const { return present_; }
    constexpr std::int64_t operator*() const { return value_; }
    std::int64_t value() const {
        if (!present_) throw std::bad_optional_access();
        return value_;
    }
    constexpr std::int64_t value_or(std::int64_t fallback) const { return present_ ? value_ : fallback; }
    constexpr void reset() {
        value_ = 0;
        present_ = false;
    }
    // The value is copied out first: the member may sit at any address, and
    // std::optional's constructor would bind a reference to it.
    constexpr operator std::optional<std::int64_t>() const {
        const std::int64_t value = value_;
        return present_ ? std::optional<std::int64_t>(value) : std::nullopt;
    }

    friend constexpr bool operator==(const OptionalInt& a, const OptionalInt& b) {
        return a.present_ == b.present_ && a.value_ == b.value_;
    }
    friend constexpr bool operator==(const OptionalInt& a, std::nullopt_t) { return !a.present_; }
    template <std::integral I>
    friend constexpr bool operator==(const OptionalInt& a, I b) {
        return a.present_ && a.value_ == static_cast<std::int64_t>(b);
    }

private:
    std::int64_t value_ = 0;  // 0 whenever absent, so that equality can compare both fields
    bool present_ = false;
};
static_assert(sizeof(OptionalInt) == 9);

}  // namespace orlen
