#pragma once
// One preference, declared once by the module that owns it: its key, the type
// of its value, the value it reads as while none of that type is stored, and
// the domain file it lives in (the standard domain unless one is named).
//
//     inline constexpr Setting<bool> fullscreenSameSpace{"orlen.fullscreenSameSpace", true};
//
// Readers, writers and the Settings panes go through the handle
// (`fullscreenSameSpace.read(defaults)`, write, stored, observe), so the key
// and its default are spelled in one place and a reader or writer of the wrong
// type does not compile. The store is any object with Defaults' typed reads
// (boolean, string, number, integer), set, remove, has and observe; this
// header names none, so a pure module can declare its settings.
// scripts/layer-check fails on the key spelled as a literal anywhere else in
// src/ or kits/.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orlen {

// What a declaration keeps of its default: text as a view (a constexpr
// handle cannot hold a std::string), anything else as itself.
template <class T>
struct SettingFallback {
    using type = T;
};
template <>
struct SettingFallback<std::string> {
    using type = std::string_view;
};

template <class T, class V>
constexpr bool settingAccepts() {
    using Given = std::remove_cvref_t<V>;
    if constexpr (std::is_same_v<T, bool>) return std::is_same_v<Given, bool>;
    else if constexpr (std::is_same_v<T, std::string>) return std::is_convertible_v<V, std::string_view>;
    else if constexpr (std::is_floating_point_v<T>) return std::is_arithmetic_v<Given> && !std::is_same_v<Given, bool>;
    else return std::is_integral_v<Given> && !std::is_same_v<Given, bool>;
}

template <class T>
class Setting {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, std::int64_t> ||
                      std::is_same_v<T, double> || std::is_same_v<T, std::string>,
                  "a setting holds a bool, a whole number, a number or text");

public:
    using Fallback = typename SettingFallback<T>::type;

    // `domain` null: the standard domain (the bundle identifier's file).
    constexpr Setting(const char* key, Fallback fallback, const char* domain = nullptr)
        : key_(key), fallback_(fallback), domain_(domain) {}

    constexpr const char* key() const { return key_; }
    T fallback() const { return T(fallback_); }
    constexpr const char* domain() const { return domain_; }

    // The stored value when it has this setting's type (a whole number for
    // int and int64, one that fits for int); none otherwise.
    template <class Store>
    std::optional<T> stored(const Store& store) const {
        const std::string name = key_;
        if constexpr (std::is_same_v<T, bool>) return store.boolean(name);
        else if constexpr (std::is_same_v<T, std::string>) return store.string(name);
        else if constexpr (std::is_same_v<T, double>) return store.number(name);
        else {
            const std::optional<std::int64_t> whole = store.integer(name);
            if (!whole) return std::nullopt;
            if constexpr (std::is_same_v<T, int>)
                if (*whole < std::numeric_limits<int>::min() || *whole > std::numeric_limits<int>::max())
                    return std::nullopt;
            return static_cast<T>(*whole);
        }
    }
    // The stored value when it has this setting's type, else the default.
    template <class Store>
    T read(const Store& store) const {
        return stored(store).value_or(fallback());
    }
    // Any value stored under the key, of whatever type.
    template <class Store>
    bool has(const Store& store) const {
        return store.has(key_);
    }
    // Takes only a value of the setting's kind: a bool for a bool, a whole
    // number (not a bool) for a whole number, any number for a number, text
    // for text; so a flag never lands as a count, nor a count as text.
    template <class Store, class V>
        requires(settingAccepts<T, V>())
    void write(Store& store, V&& value) const {
        store.set(key_, T(std::forward<V>(value)));
    }
    template <class Store>
    void remove(Store& store) const {
        store.remove(key_);
    }
    // Runs `fn` after every change of the key (the store's observer rules).
    template <class Store, class Fn>
    [[nodiscard]] auto observe(Store& store, Fn&& fn) const {
        return store.observe(key_, std::forward<Fn>(fn));
    }

private:
    const char* key_;
    Fallback fallback_;
    const char* domain_;
};

}  // namespace orlen
