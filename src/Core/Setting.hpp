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
//
// Beside the scalar kinds a setting can hold a list (`Setting<SettingList>`,
// stored as an array), an object (`Setting<SettingObject>`, stored as a map
// of names to values) or any value (`Setting<SettingValue>`, a copy set aside
// as it was found); their default is the empty list or object, and the
// owner keeps reading the items as it always did (`value` hands it what is
// stored, of whatever type). Keys made of a prefix and an item (a window's
// frame, a folder's cursor) are one `SettingFamily<T>`:
//
//     inline constexpr SettingFamily<SettingObject> windowFrame{"orlen.window.frame."};
//     windowFrame.at("OrlenMain").read(defaults);
//
// scripts/layer-check fails on a key (or a family's prefix, alone or as the
// start of a longer literal) spelled as a literal anywhere else in src/ or
// kits/.
#include <cstdint>
#include <stdexcept>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Core/CompilerAlarms.hpp"

namespace orlen {

// The kinds of setting whose value is a list or an object, or any value at
// all (a copy set aside as it was found).
struct SettingList {};
struct SettingObject {};
struct SettingValue {};

template <class T>
inline constexpr bool settingIsCollection =
    std::is_same_v<T, SettingList> || std::is_same_v<T, SettingObject> || std::is_same_v<T, SettingValue>;

// A stored value has the kind of a list or object setting; any value has
// SettingValue's.
template <class T, class Value>
bool settingHolds(const Value& value) {
    if constexpr (std::is_same_v<T, SettingList>) return value.is_array();
    else if constexpr (std::is_same_v<T, SettingObject>) return value.is_object();
    else return true;
}

// What a declaration keeps of its default: text as a view (a constexpr
// handle cannot hold a std::string), a list or object nothing (it is empty),
// anything else as itself.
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

// The calls every handle has, on the key `Self::name()` gives.
template <class T, class Self>
class SettingCalls {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, std::int64_t> ||
                      std::is_same_v<T, double> || std::is_same_v<T, std::string> || settingIsCollection<T>,
                  "a setting holds a bool, a whole number, a number, text, a list or an object");

public:
    // The stored value when it has this setting's type (a whole number for
    // int and int64, one that fits for int; an array for a list, an object for
    // an object); none otherwise.
    template <class Store>
    auto stored(const Store& store) const {
        const std::string name = self().name();
        if constexpr (settingIsCollection<T>) {
            using Stored = std::optional<typename Store::Value>;
            Stored value = store.value(name);
            if (!value || !settingHolds<T>(*value)) return Stored{};
            return value;
        } else if constexpr (std::is_same_v<T, bool>) return store.boolean(name);
        else if constexpr (std::is_same_v<T, std::string>) return store.string(name);
        else if constexpr (std::is_same_v<T, double>) return store.number(name);
        else {
            const std::optional<std::int64_t> whole = store.integer(name);
            if (!whole) return std::optional<T>{};
            if constexpr (std::is_same_v<T, int>)
                if (*whole < std::numeric_limits<int>::min() || *whole > std::numeric_limits<int>::max())
                    return std::optional<T>{};
            return std::optional<T>(static_cast<T>(*whole));
        }
    }
    // The stored value when it has this setting's type, else the default.
    template <class Store>
    auto read(const Store& store) const {
        if constexpr (std::is_same_v<T, SettingList>)
            return stored(store).value_or(Store::Value::array());
        else if constexpr (std::is_same_v<T, SettingObject>)
            return stored(store).value_or(Store::Value::object());
        else if constexpr (std::is_same_v<T, SettingValue>)
            return stored(store).value_or(typename Store::Value());
        else
            return stored(store).value_or(self().fallback());
    }
    // Whatever is stored under the key, of any type (the owner of a list
    // reads older or hand-edited forms its own way).
    template <class Store>
    auto value(const Store& store) const {
        return store.value(self().name());
    }
    // Any value stored under the key, of whatever type.
    template <class Store>
    bool has(const Store& store) const {
        return store.has(self().name());
    }
    // Takes only a value of the setting's kind: a bool for a bool, a whole
    // number (not a bool) for a whole number, any number for a number, text
    // for text; so a flag never lands as a count, nor a count as text. A list
    // or an object takes what the store's values are made from, and refuses
    // (std::invalid_argument) one that is not an array, or not an object.
    template <class Store, class V>
        requires(settingIsCollection<T> ? std::is_constructible_v<typename Store::Value, V>
                                        : settingAccepts<T, V>())
    void write(Store& store, V&& value) const {
        if constexpr (settingIsCollection<T>) {
            typename Store::Value made(std::forward<V>(value));
            if (!settingHolds<T>(made))
                throw std::invalid_argument("setting " + std::string(self().name()) + ": not " +
                                            (std::is_same_v<T, SettingList> ? "a list" : "an object"));
            store.set(self().name(), std::move(made));
        } else {
            store.set(self().name(), T(std::forward<V>(value)));
        }
    }
    template <class Store>
    void remove(Store& store) const {
        store.remove(self().name());
    }
    // Runs `fn` after every change of the key (the store's observer rules).
    template <class Store, class Fn>
    [[nodiscard]] auto observe(Store& store, Fn&& fn) const {
        return store.observe(self().name(), std::forward<Fn>(fn));
    }

private:
    const Self& self() const { return static_cast<const Self&>(*this); }
};

template <class T>
class Setting : public SettingCalls<T, Setting<T>> {
public:
    using Fallback = typename SettingFallback<T>::type;

    // `domain` null: the standard domain (the bundle identifier's file).
    constexpr Setting(const char* key, Fallback fallback, const char* domain = nullptr)
        requires(!settingIsCollection<T>)
        : key_(key), fallback_(fallback), domain_(domain) {}
    // A list or an object: its default is the empty one (any value: none).
    constexpr explicit Setting(const char* key, const char* domain = nullptr)
        requires(settingIsCollection<T>)
        : key_(key), fallback_(), domain_(domain) {}

    constexpr const char* key() const { return key_; }
    T fallback() const { return T(fallback_); }
    constexpr const char* domain() const { return domain_; }
    std::string name() const { return key_; }

private:
    const char* key_;
    Fallback fallback_;
    const char* domain_;
};

// One member of a family: the family's prefix and an item.
template <class T>
class KeyedSetting : public SettingCalls<T, KeyedSetting<T>> {
public:
    using Fallback = typename SettingFallback<T>::type;

    // g++ 12 misreads the inlined string copies of the key as writing past
    // the short-string buffer (CompilerAlarms.hpp); the code is sound.
ORLEN_STRING_COPY_ALARMS_OFF
    KeyedSetting(std::string key, Fallback fallback, const char* domain)
        : key_(std::move(key)), fallback_(fallback), domain_(domain) {}
ORLEN_STRING_COPY_ALARMS_ON

    const std::string& key() const { return key_; }
    T fallback() const { return T(fallback_); }
    const char* domain() const { return domain_; }
    const std::string& name() const { return key_; }

private:
    std::string key_;
    Fallback fallback_;
    const char* domain_;
};

// Settings whose keys are one prefix and an item, every one of the same kind
// and default: `at(item)` is the handle of one.
template <class T>
class SettingFamily {
public:
    using Fallback = typename SettingFallback<T>::type;

    constexpr SettingFamily(const char* prefix, Fallback fallback, const char* domain = nullptr)
        requires(!settingIsCollection<T>)
        : prefix_(prefix), fallback_(fallback), domain_(domain) {}
    constexpr explicit SettingFamily(const char* prefix, const char* domain = nullptr)
        requires(settingIsCollection<T>)
        : prefix_(prefix), fallback_(), domain_(domain) {}

    constexpr const char* prefix() const { return prefix_; }
    constexpr const char* domain() const { return domain_; }
ORLEN_STRING_COPY_ALARMS_OFF
    KeyedSetting<T> at(std::string_view item) const {
        std::string key = prefix_;
        key += item;
        return KeyedSetting<T>(std::move(key), fallback_, domain_);
    }
ORLEN_STRING_COPY_ALARMS_ON
    // The key belongs to this family (it opens with the prefix).
    constexpr bool holds(std::string_view key) const { return key.starts_with(std::string_view(prefix_)); }
    // The item of a key this family holds.
    constexpr std::string_view item(std::string_view key) const {
        return holds(key) ? key.substr(std::string_view(prefix_).size()) : std::string_view{};
    }

private:
    const char* prefix_;
    Fallback fallback_;
    const char* domain_;
};

}  // namespace orlen
