/*
 * Writes and reads the household document as JSON, leaving the entries to AccountMac. Both
 * directions report failure as nullopt, so no JSON exception for malformed text reaches the
 * caller.
 */
#include "OrlenAccount/AccountMacsDocument.hpp"

#include <nlohmann/json.hpp>

namespace orlen {

std::optional<std::string> AccountMacsDocument::encoded() const {
    try {
        // Made an object explicitly, since a default json value is null and an empty map would be
        // written as "macs": null, which decode refuses.
        nlohmann::json entries = nlohmann::json::object();
        for (const auto& [key, mac] : macs) entries[key] = mac.toJSON();
        // dump throws on a string that is not valid UTF-8; that is the case the catch turns into
        // none.
        return nlohmann::json{{"v", v}, {"macs", std::move(entries)}}.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<AccountMacsDocument> AccountMacsDocument::decode(std::string_view text) {
    // With exceptions switched off, a syntax error yields a discarded value, which has to be
    // tested for before use.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    auto v = value.find("v");
    auto macs = value.find("macs");
    if (v == value.end() || !v->is_number_integer() || macs == value.end() || !macs->is_object()) return std::nullopt;
    AccountMacsDocument document;
    document.v = v->get<std::int64_t>();
    for (const auto& [key, entry] : macs->items()) {
        auto mac = AccountMac::fromJSON(entry);
        // One unreadable entry refuses the document; leaving it out would lose it at the next
        // write. The key is kept as found, even when it differs from the entry's installationId.
        if (!mac) return std::nullopt;
        document.macs.emplace(key, std::move(*mac));
    }
    return document;
}

}  // namespace orlen
