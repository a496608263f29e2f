/*
 * Turns the state records into JSON objects and back. Writing sends optional fields through put,
 * while required ones are assigned directly. Reading passes each key through one ControlJsonReader
 * per object, and its closing result call yields either the filled record or nothing. Nested
 * records use their own toJson and fromJson, so a key added to one direction needs its twin in the
 * other.
 */
#include "MediaControl/ControlState.hpp"

#include <cmath>
#include <cstdio>

#include "MediaControl/ControlJsonReader.hpp"

namespace orlen {
namespace {

using Json = nlohmann::json;

// Tests the optional, not its content, so a present false, 0 or empty string is still written.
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
    ControlJsonReader r(object);
    ControlSiriRemoteState s;
    s.stage = r.required(r.string("stage"));
    s.instruction = r.string("instruction");
    s.received = r.string("received");
    s.rung = r.string("rung");
    s.error = r.string("error");
    s.op = r.string("op");
    s.connected = r.string("connected");
    return r.result(std::move(s));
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
    // Assigned without put because fromJson requires this key: a device with no actions must send
    // [] to be readable again.
    out["actions"] = actions;
    put(out, "note", note);
    return out;
}

std::optional<ControlDeviceState> ControlDeviceState::fromJson(const Json& object) {
    ControlJsonReader r(object);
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
    return r.result(std::move(d));
}

Json ControlState::toJson() const {
    Json out = Json::object();
    put(out, "channel", channel);
    put(out, "title", title);
    // The JSON library would write NaN or infinity as null, which breaks the rule that absent
    // fields are left out.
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
        // Starting from an array keeps a present but empty list as []; a default Json would stay
        // null.
        Json list = Json::array();
        for (const auto& d : *devices) list.push_back(d.toJson());
        out["devices"] = std::move(list);
    }
    return out;
}

std::optional<ControlState> ControlState::fromJson(const Json& object) {
    ControlJsonReader r(object);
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
    return r.result(std::move(s));
}

// The note, machine identifier, surface, channel list and device list do not appear in this line
// at all.
std::string ControlState::redactedDescription() const {
    std::string out = "ControlState(channel=" + channel.value_or("-");
    out += std::string(" title=") + (title ? "<redacted>" : "nil");
    out += " t=";
    if (t) {
        // The largest double has 309 digits before the point; with a sign, the point and one
        // decimal that makes 312 characters, so the buffer holds every value.
        char buf[512];
        std::snprintf(buf, sizeof buf, "%.1f", *t);
        out += buf;
    } else {
        out += "-";
    }
    // Absence is tested before the dereference, giving three outcomes: "-" for unknown, otherwise
    // "true" or "false".
    out += std::string(" paused=") + (!paused ? "-" : *paused ? "true" : "false");
    return out + ")";
}

}  // namespace orlen
