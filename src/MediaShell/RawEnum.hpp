#pragma once
// An enumeration whose cases have fixed raw texts. `Cases` declares an
// unscoped `enum Value` numbered from 0 and `raw`, the texts in case order;
// the cases are named through the type (`RawEnum<Cases>::first`).
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orlen {

template <class Cases>
class RawEnum : public Cases {
public:
    using Value = typename Cases::Value;

    constexpr RawEnum(Value v) : value_(v) {}
    // None for any text but the exact raw values.
    static constexpr std::optional<RawEnum> fromRaw(std::string_view raw) {
        for (std::size_t i = 0; i < Cases::raw.size(); ++i)
            if (Cases::raw[i] == raw) return RawEnum(static_cast<Value>(i));
        return std::nullopt;
    }
    // Every case, in order.
    static constexpr auto allCases() {
        std::array<Value, Cases::raw.size()> all{};
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<Value>(i);
        return all;
    }
    constexpr std::string_view rawValue() const { return Cases::raw[static_cast<std::size_t>(value_)]; }
    constexpr operator Value() const { return value_; }

private:
    Value value_;
};

}  // namespace orlen
