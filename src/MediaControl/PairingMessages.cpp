#include "MediaControl/PairingMessages.hpp"

#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlText.hpp"

namespace orlen {
namespace {

using Json = nlohmann::json;

// Member reading with the messages' rules: required keys must hold the type,
// optional keys may be absent or null.
struct Fields {
    const Json& object;
    bool ok;

    explicit Fields(const Json& o) : object(o), ok(o.is_object()) {}

    std::string required(const char* key) {
        if (!ok) return {};
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) {
            ok = false;
            return {};
        }
        return it->get<std::string>();
    }
    std::optional<std::string> optional(const char* key) {
        if (!ok) return std::nullopt;
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) {
            ok = false;
            return std::nullopt;
        }
        return it->get<std::string>();
    }
    bool requiredBool(const char* key) {
        if (!ok) return false;
        auto it = object.find(key);
        if (it == object.end() || !it->is_boolean()) {
            ok = false;
            return false;
        }
        return it->get<bool>();
    }
};

template <class T> std::optional<T> ifOk(const Fields& f, T value) {
    if (!f.ok) return std::nullopt;
    return value;
}

bool deviceTextOk(const std::string& text) {
    if (text.empty()) return false;
    return ControlText::characterCount(text) <= 128;
}

}  // namespace

Json PairStartRequest::toJson() const {
    return {{"clientNonce", clientNonce}, {"deviceId", deviceId}, {"deviceName", deviceName}};
}

std::optional<PairStartRequest> PairStartRequest::fromJson(const Json& object) {
    Fields f(object);
    PairStartRequest r;
    r.clientNonce = f.required("clientNonce");
    r.deviceId = f.required("deviceId");
    r.deviceName = f.required("deviceName");
    return ifOk(f, r);
}

Bytes PairStartRequest::validated() const {
    auto nonce = ControlBytes::fromBase64URL(clientNonce);
    if (!nonce || nonce->size() < 8) throw ControlError::malformedRequest("clientNonce");
    if (!deviceTextOk(deviceId) || !deviceTextOk(deviceName)) throw ControlError::malformedRequest("device");
    return *nonce;
}

Json PairStartResponse::toJson() const {
    Json out = {{"serverNonce", serverNonce}, {"macName", macName}};
    if (certFingerprint) out["certFingerprint"] = *certFingerprint;
    return out;
}

std::optional<PairStartResponse> PairStartResponse::fromJson(const Json& object) {
    Fields f(object);
    PairStartResponse r;
    r.serverNonce = f.required("serverNonce");
    r.certFingerprint = f.optional("certFingerprint");
    r.macName = f.required("macName");
    return ifOk(f, r);
}

Json PairConfirmRequest::toJson() const {
    Json out = {{"deviceId", deviceId}, {"serverNonce", serverNonce}, {"proof", proof}};
    if (mode) out["mode"] = *mode;
    return out;
}

std::optional<PairConfirmRequest> PairConfirmRequest::fromJson(const Json& object) {
    Fields f(object);
    PairConfirmRequest r;
    r.deviceId = f.required("deviceId");
    r.serverNonce = f.required("serverNonce");
    r.proof = f.required("proof");
    r.mode = f.optional("mode");
    return ifOk(f, r);
}

Json PairConfirmResponse::toJson() const { return {{"paired", paired}, {"macName", macName}}; }

std::optional<PairConfirmResponse> PairConfirmResponse::fromJson(const Json& object) {
    Fields f(object);
    PairConfirmResponse r;
    r.paired = f.requiredBool("paired");
    r.macName = f.required("macName");
    return ifOk(f, r);
}

}  // namespace orlen
