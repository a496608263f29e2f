#include "MediaControl/ControlState.hpp"

#include <cmath>
#include <cstdio>

#include "Platform/Json.hpp"

namespace orlen {
namespace {

using Json = nlohmann::json;

// Reading a record: a wrong type anywhere fails the whole decode.
struct Reader {
    const Json& object;
    bool ok = true;

    const Json* member(const char* key) const {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) return nullptr;
        return &*it;
    }
    std::optional<std::string> string(const char* key) {
        const Json* v = member(key);
        if (!v) return std::nullopt;
        if (!v->is_string()) return fail<std::string>();
        return v->get<std::string>();
    }
    std::optional<bool> boolean(const char* key) {
        const Json* v = member(key);
        if (!v) return std::nullopt;
        if (!v->is_boolean()) return fail<bool>();
        return v->get<bool>();
    }
    std::optional<double> number(const char* key) {
        const Json* v = member(key);
        if (!v) return std::nullopt;
        if (!v->is_number()) return fail<double>();
        return v->get<double>();
    }
    std::optional<std::int64_t> integer(const char* key) {
        const Json* v = member(key);
        if (!v) return std::nullopt;
        auto n = json::strictInt(*v);
        if (!n) return fail<std::int64_t>();
        return n;
    }
    std::optional<std::vector<std::string>> strings(const char* key) {
        const Json* v = member(key);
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
        const Json* v = member(key);
        if (!v) return std::nullopt;
        auto r = T::fromJson(*v);
        if (!r) return fail<T>();
        return r;
    }
    template <class T> std::optional<std::vector<T>> records(const char* key) {
        const Json* v = member(key);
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
    template <class T> std::optional<T> fail() {
        ok = false;
        return std::nullopt;
    }
};

template <class T> void put(Json& out, const char* key, const std::optional<T>& value) {
    if (value) out[key] = *value;
}

}  // namespace

Json ControlSiriRemoteState::toJson() const {
    Json out = Json::object();
    out["stage"] = stage;
    put(out, "instruction", instruction);
    put(out, "received", received);
    put(out, "rung", rung);
    put(out, "error", error);
    put(out, "op", op);
    put(out, "connected", connected);
    return out;
}

std::optional<ControlSiriRemoteState> ControlSiriRemoteState::fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    Reader r{object};
    ControlSiriRemoteState s;
    s.stage = r.required(r.string("stage"));
    s.instruction = r.string("instruction");
    s.received = r.string("received");
    s.rung = r.string("rung");
    s.error = r.string("error");
    s.op = r.string("op");
    s.connected = r.string("connected");
    if (!r.ok) return std::nullopt;
    return s;
}

Json ControlDeviceState::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["kind"] = kind;
    out["name"] = name;
    out["status"] = status;
    put(out, "title", title);
    put(out, "artist", artist);
    put(out, "volume", volume);
    out["actions"] = actions;
    put(out, "note", note);
    return out;
}

std::optional<ControlDeviceState> ControlDeviceState::fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    Reader r{object};
    ControlDeviceState d;
    d.id = r.required(r.string("id"));
    d.kind = r.required(r.string("kind"));
    d.name = r.required(r.string("name"));
    d.status = r.required(r.string("status"));
    d.title = r.string("title");
    d.artist = r.string("artist");
    d.volume = r.integer("volume");
    d.actions = r.required(r.strings("actions"));
    d.note = r.string("note");
    if (!r.ok) return std::nullopt;
    return d;
}

Json ControlState::toJson() const {
    Json out = Json::object();
    put(out, "channel", channel);
    put(out, "title", title);
    if (t && std::isfinite(*t)) out["t"] = *t;
    put(out, "paused", paused);
    put(out, "note", note);
    put(out, "mac", mac);
    put(out, "bigScreen", bigScreen);
    put(out, "bigScreenOn", bigScreenOn);
    put(out, "surface", surface);
    put(out, "channels", channels);
    if (siriRemote) out["siriRemote"] = siriRemote->toJson();
    if (devices) {
        Json list = Json::array();
        for (const auto& d : *devices) list.push_back(d.toJson());
        out["devices"] = std::move(list);
    }
    return out;
}

std::optional<ControlState> ControlState::fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    Reader r{object};
    ControlState s;
    s.channel = r.string("channel");
    s.title = r.string("title");
    s.t = r.number("t");
    s.paused = r.boolean("paused");
    s.note = r.string("note");
    s.mac = r.string("mac");
    s.bigScreen = r.string("bigScreen");
    s.bigScreenOn = r.boolean("bigScreenOn");
    s.surface = r.string("surface");
    s.channels = r.strings("channels");
    s.siriRemote = r.record<ControlSiriRemoteState>("siriRemote");
    s.devices = r.records<ControlDeviceState>("devices");
    if (!r.ok) return std::nullopt;
    return s;
}

std::string ControlState::redactedDescription() const {
    std::string out = "ControlState(channel=" + channel.value_or("-");
    out += std::string(" title=") + (title ? "<redacted>" : "nil");
    out += " t=";
    if (t) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "%.1f", *t);
        out += buf;
    } else {
        out += "-";
    }
    out += std::string(" paused=") + (!paused ? "-" : *paused ? "true" : "false");
    return out + ")";
}

}  // namespace orlen
