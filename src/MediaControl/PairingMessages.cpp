/*
 * Turns the four pairing messages into JSON and back. Each fromJson reads its keys through one
 * ControlJsonReader, which gathers failures until result() hands out the message or nothing.
 * Decoding looks at presence and type only; the limits on nonce, id and name are applied by
 * PairStartRequest::validated(), which has to be called separately.
 */
#include "MediaControl/PairingMessages.hpp"

#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlJsonReader.hpp"
#include "MediaControl/ControlText.hpp"

namespace orlen {
namespace {

using Json = nlohmann::json;

// Counts characters as ControlText does, not bytes; 128 pass, 129 fail.
bool deviceTextOk(const std::string& text) {
    if (text.empty()) return false;
    return ControlText::characterCount(text) <= 128;
}

}  // namespace

Json PairStartRequest::toJson() const {
    return {{"clientNonce", clientNonce}, {"deviceId", deviceId}, {"deviceName", deviceName}};
}

std::optional<PairStartRequest> PairStartRequest::fromJson(const Json& object) {
    ControlJsonReader f(object);
    PairStartRequest r;
    r.clientNonce = f.required(f.string("clientNonce"));
    r.deviceId = f.required(f.string("deviceId"));
    r.deviceName = f.required(f.string("deviceName"));
    return f.result(std::move(r));
}

Bytes PairStartRequest::validated() const {
    auto nonce = ControlBytes::fromBase64URL(clientNonce);
    // Eight bytes take 11 base64url characters; 10 characters hold 60 bits, only 7 whole bytes,
    // and are refused. The nonce is judged before the device texts, so a request wrong in both
    // reports "clientNonce".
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
    ControlJsonReader f(object);
    PairStartResponse r;
    r.serverNonce = f.required(f.string("serverNonce"));
    // Not marked required, so a server without TLS can leave the key out and the message still
    // decodes.
    r.certFingerprint = f.string("certFingerprint");
    r.macName = f.required(f.string("macName"));
    return f.result(std::move(r));
}

Json PairConfirmRequest::toJson() const {
    Json out = {{"deviceId", deviceId}, {"serverNonce", serverNonce}, {"proof", proof}};
    if (mode) out["mode"] = *mode;
    return out;
}

std::optional<PairConfirmRequest> PairConfirmRequest::fromJson(const Json& object) {
    ControlJsonReader f(object);
    PairConfirmRequest r;
    r.deviceId = f.required(f.string("deviceId"));
    r.serverNonce = f.required(f.string("serverNonce"));
    r.proof = f.required(f.string("proof"));
    // Any text is accepted here; isAccountMode() decides what it means.
    r.mode = f.string("mode");
    return f.result(std::move(r));
}

Json PairConfirmResponse::toJson() const { return {{"paired", paired}, {"macName", macName}}; }

std::optional<PairConfirmResponse> PairConfirmResponse::fromJson(const Json& object) {
    ControlJsonReader f(object);
    PairConfirmResponse r;
    r.paired = f.required(f.boolean("paired"));
    r.macName = f.required(f.string("macName"));
    return f.result(std::move(r));
}

}  // namespace orlen
