/*
 * Converts one computer's entry to and from JSON and derives what a client needs to reach it, its
 * control addresses and the bytes of its secret. Reading is all or nothing: fromJSON checks the
 * kinds of the members before it fills an entry, so a caller gets a complete one or none.
 * Addresses and secret are checked only when they are asked for.
 */
#include "OrlenAccount/AccountMac.hpp"

#include <nlohmann/json.hpp>

#include "Core/Base64.hpp"
#include "Platform/HttpClient.hpp"

namespace orlen {

std::vector<std::string> AccountMac::controlURLs() const {
    std::vector<std::string> urls;
    const std::string scheme = tls ? "https" : "http";
    for (const std::string& host : hosts) {
        std::string url = scheme + "://" + host + ":" + std::to_string(port);
        // The empty host is tested apart from the URL check. Skipped hosts leave no gap, so an
        // index into the result need not match one into `hosts`.
        if (!host.empty() && HttpClient::isValidURL(url)) urls.push_back(std::move(url));
    }
    return urls;
}

// fromJSON takes any string as the secret, so one that is not base64url is first noticed here.
std::optional<Bytes> AccountMac::secretData() const { return Base64::decodeURL(secret); }

nlohmann::json AccountMac::toJSON() const {
    nlohmann::json out = {{"installationId", installationId}, {"name", name},     {"hosts", hosts},
                          {"port", port},                     {"tls", tls},       {"secret", secret},
                          {"updatedAt", updatedAt}};
    if (fingerprint) out["fingerprint"] = *fingerprint;
    return out;
}

std::optional<AccountMac> AccountMac::fromJSON(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    // Both helpers return a pointer into `value`, or null for a missing member or one of the wrong
    // kind, so that the single test below can cover them together.
    auto text = [&](const char* key) -> const nlohmann::json* {
        auto it = value.find(key);
        return it != value.end() && it->is_string() ? &*it : nullptr;
    };
    auto integer = [&](const char* key) -> const nlohmann::json* {
        auto it = value.find(key);
        // A number written with a fraction, such as 8443.0, is held as floating point and is
        // refused.
        return it != value.end() && it->is_number_integer() ? &*it : nullptr;
    };
    const auto *id = text("installationId"), *name = text("name"), *secret = text("secret");
    const auto *port = integer("port"), *updated = integer("updatedAt");
    auto hosts = value.find("hosts");
    auto tls = value.find("tls");
    // This test has to come before the first dereference of the pointers and iterators found
    // above. An empty hosts array passes.
    if (!id || !name || !secret || !port || !updated || hosts == value.end() || !hosts->is_array() ||
        tls == value.end() || !tls->is_boolean())
        return std::nullopt;
    AccountMac mac;
    for (const auto& host : *hosts) {
        // One host that is not a string refuses the whole entry instead of being dropped from the
        // list.
        if (!host.is_string()) return std::nullopt;
        mac.hosts.push_back(host.get<std::string>());
    }
    // A null fingerprint reads as an absent one, but any other kind that is not a string refuses
    // the entry.
    if (auto f = value.find("fingerprint"); f != value.end() && !f->is_null()) {
        if (!f->is_string()) return std::nullopt;
        mac.fingerprint = f->get<std::string>();
    }
    mac.installationId = id->get<std::string>();
    mac.name = name->get<std::string>();
    mac.secret = secret->get<std::string>();
    mac.port = port->get<std::int64_t>();
    mac.updatedAt = updated->get<std::int64_t>();
    mac.tls = tls->get<bool>();
    return mac;
}

}  // namespace orlen
