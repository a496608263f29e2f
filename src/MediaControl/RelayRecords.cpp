/*
 * Builds the request and reply records, writes them as JSON and reads them back. make() normalizes
 * and encodes, json() writes, fromJson() checks the shape and body() decodes, so a body that is
 * not base64url gets past fromJson() and shows only as an empty result of body(). Being encoded,
 * bodies may hold any bytes, while the other texts must be UTF-8 to be written.
 */
#include "MediaControl/RelayRecords.hpp"

#include <stdexcept>

#include "Core/Ascii.hpp"
#include "Core/Json.hpp"
#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/ControlJsonReader.hpp"

namespace orlen {
namespace {

std::string encodeBody(std::string_view body) { return ControlBytes::base64URLEncoded(asBytes(body)); }

std::optional<std::string> decodeBody(const std::string& b) {
    auto bytes = ControlBytes::fromBase64URL(b);
    if (!bytes) return std::nullopt;
    return textOf(*bytes);
}

// Members in the order given, compact; the writer refuses text that is not UTF-8.
std::string writeOrdered(const nlohmann::ordered_json& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& e) {
        throw std::invalid_argument(std::string("relay record is not valid JSON text: ") + e.what());
    }
}

std::optional<nlohmann::json> parseObject(std::string_view text) {
    auto value = json::parse(text);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

}  // namespace

RelayRequest RelayRequest::make(std::string_view method, std::string_view path,
                                 const std::map<std::string, std::string>& headers, std::string_view body) {
    RelayRequest r;
    r.m = Ascii::upper(method);
    r.p = std::string(path);
    // The map is walked in byte order and later entries overwrite: of "Host" and "host", 'H' sorts
    // first, so the value of "host" stays.
    for (const auto& [name, value] : headers) r.h[Ascii::lower(name)] = value;
    r.b = encodeBody(body);
    return r;
}

std::optional<std::string> RelayRequest::body() const { return decodeBody(b); }

std::string RelayRequest::json() const {
    // Starting from object() makes an empty header map come out as {} and not as null.
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    for (const auto& [name, value] : h) headers[name] = value;
    nlohmann::ordered_json o;
    o["m"] = m;
    o["p"] = p;
    o["h"] = std::move(headers);
    o["b"] = b;
    return writeOrdered(o);
}

std::optional<RelayRequest> RelayRequest::fromJson(std::string_view text) {
    auto value = parseObject(text);
    if (!value) return std::nullopt;
    ControlJsonReader reader(*value);
    auto m = reader.string("m");
    auto p = reader.string("p");
    auto b = reader.string("b");
    const nlohmann::json* h = reader.member("h");
    // The object test on h matters because items() would also walk an array, with indices as
    // names.
    if (!reader.ok || !m || !p || !b || !h || !h->is_object()) return std::nullopt;
    RelayRequest r{*m, *p, {}, *b};
    // One header value that is not a string rejects the whole request. Names are taken as sent,
    // without the lower-casing of make().
    for (const auto& [name, v] : h->items()) {
        if (!v.is_string()) return std::nullopt;
        r.h[name] = v.get<std::string>();
    }
    return r;
}

RelayReply RelayReply::make(int status, std::string_view body) { return {status, encodeBody(body)}; }

std::optional<std::string> RelayReply::body() const { return decodeBody(b); }

std::string RelayReply::json() const {
    nlohmann::ordered_json o;
    o["s"] = s;
    o["b"] = b;
    return writeOrdered(o);
}

std::optional<RelayReply> RelayReply::fromJson(std::string_view text) {
    auto value = parseObject(text);
    if (!value) return std::nullopt;
    ControlJsonReader reader(*value);
    auto s = reader.integer("s");
    auto b = reader.string("b");
    if (!reader.ok || !s || !b) return std::nullopt;
    return RelayReply{*s, *b};
}

}  // namespace orlen
