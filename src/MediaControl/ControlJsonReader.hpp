#pragma once
// Reading the members of a received JSON object by the protocol's rules: a
// member that is absent or null is absent; a member of the wrong JSON type, or
// a required member that is absent, fails the whole record (`ok` turns false).
// Unknown members are ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Json.hpp"

namespace orlen {

struct ControlJsonReader {
    const nlohmann::json& object;
    bool ok;

    // Anything but an object fails at once.
    explicit ControlJsonReader(const nlohmann::json& o) : object(o), ok(o.is_object()) {}

    const nlohmann::json* member(const char* key) const {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) return nullptr;
        return &*it;
    }
    std::optional<std::string> string(const char* key) {
        const nlohmann::json* v = member(key);
        if (!v) return std::nullopt;
        if (!v->is_string()) return fail<std::string>();
        return v->get<std::string>();
    }
    std::optional<bool> boolean(const char* key) {
        const nlohmann::json* v = member(key);
        if (!v) return std::nullopt;
        if (!v->is_boolean()) return fail<bool>();
        return v->get<bool>();
    }
    std::optional<double> number(const char* key) {
        const nlohmann::json* v = member(key);
        if (!v) return std::nullopt;
        if (!v->is_number()) return fail<double>();
        return v->get<double>();
    }
    std::optional<std::int64_t> integer(const char* key) {
        const nlohmann::json* v = member(key);
        if (!v) return std::nullopt;
        auto n = json::strictInt(*v);
        if (!n) return fail<std::int64_t>();
        return n;
    }
    std::optional<std::vector<std::string>> strings(const char* key) {
        const nlohmann::json* v = member(key);
        if (!v) return std::nullopt;
        if (!v->is_array()) return fail<std::vector<std::string>>();
        std::vector<std::string> out;
        for (const auto& item : *v) {
            if (!item.is_string()) return fail<std::vector<std::string>>();
            out.push_back(item.get<std::string>());
        }
        return out;
    }
    template <class T> std::optional<T> record(const char* key) {
        const nlohmann::json* v = member(key);
        if (!v) return std::nullopt;
        auto r = T::fromJson(*v);
        if (!r) return fail<T>();
        return r;
    }
    template <class T> std::optional<std::vector<T>> records(const char* key) {
        const nlohmann::json* v = member(key);
        if (!v) return std::nullopt;
        if (!v->is_array()) return fail<std::vector<T>>();
        std::vector<T> out;
        for (const auto& item : *v) {
            auto r = T::fromJson(item);
            if (!r) return fail<std::vector<T>>();
            out.push_back(std::move(*r));
        }
        return out;
    }
    // A required value: missing counts as a failure too.
    template <class T> T required(std::optional<T> value) {
        if (!value) {
            ok = false;
            return T{};
        }
        return std::move(*value);
    }
    // The record read, or absent when anything failed.
    template <class T> std::optional<T> result(T value) const {
        if (!ok) return std::nullopt;
        return value;
    }
    template <class T> std::optional<T> fail() {
        ok = false;
        return std::nullopt;
    }
};

}  // namespace orlen
