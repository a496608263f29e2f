/*
 * Turns the user's own sites from stored JSON records into channels and back, and keeps the
 * per-channel blocking choice. Writers load the raw elements, change them and write the whole list
 * again, while readers pass each element through channelFrom, which decides what counts as a
 * usable record. The blocking choice falls back to the default that channelFrom or the catalogue
 * put on the channel.
 */
#include "ChannelModel/CustomChannels.hpp"
#include "ChannelModel/ChannelModelSettings.hpp"

#include <cstdio>

#include "ChannelKeys/SiteAddress.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "Core/Bytes.hpp"
#include "Core/Hex.hpp"
#include "Platform/Log.hpp"

namespace orlen {
using nlohmann::json;

namespace {
const Channel* builtinNamed(const std::string& id) {
    for (auto& c : ChannelCatalog::builtin())
        if (c.id == id) return &c;
    return nullptr;
}

// An empty object passes here; channelFrom then refuses it because it has no id, name or url.
bool isStringRecord(const json& element) {
    if (!element.is_object()) return false;
    for (auto& [k, v] : element.items())
        if (!v.is_string()) return false;
    return true;
}

// The stored list element by element; a value that is not a list reads as
// empty and is kept aside before the next write replaces it.
std::vector<json> storedElements(Defaults& defaults) {
    auto value = ChannelModelSettings::customChannels.value(defaults);
    if (!value) return {};
    if (value->is_array()) return value->get<std::vector<json>>();
    ChannelModelSettings::customChannelsUnreadable.write(defaults, *value);
    Log::line("Orlen channels: the stored sites are not a list; kept under orlen.channel.custom.unreadable");
    return {};
}

// Draws "site-" plus four random bytes in hexadecimal until the id is free. The raw elements are
// compared, so an id held by a record that channelFrom refuses is not given out again, and neither
// is a built-in channel's id.
std::string newSiteID(const std::vector<json>& elements) {
    for (;;) {
        std::string id = "site-" + Hex::encode(randomBytes(4));
        bool taken = false;
        for (auto& e : elements)
            if (e.is_object() && e.value("id", json()).is_string() && e["id"].get<std::string>() == id) taken = true;
        if (!taken && !builtinNamed(id)) return id;
    }
}
}  // namespace

std::optional<UrlParts> CustomChannels::normalize(std::string_view typed) {
    std::string youtube;
    // The start address comes from the catalogue, and the text stays empty when no built-in
    // channel has this id.
    for (auto& c : ChannelCatalog::builtin())
        if (c.id == "youtube") youtube = c.startURL;
    return SiteAddress::normalize(typed, youtube);
}

std::string CustomChannels::hexText(std::uint32_t hex) {
    // The largest 32-bit value takes eight digits, and the ninth place holds the terminating null.
    char text[9];
    std::snprintf(text, sizeof text, "%x", hex);
    return text;
}

std::optional<std::uint32_t> CustomChannels::parseHex(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    // "+ff" reads as 255 and "-0" as 0, while "-1" is refused after the loop. A sign with nothing
    // after it is refused on the next line.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit = Hex::digit(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Testing after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit product cannot wrap however long the text is. "100000000" is refused at its
        // ninth digit, but leading zeros do no harm.
        if (value > 0xFFFFFFFFULL) return std::nullopt;
    }
    if (negative && value != 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<Channel> CustomChannels::channelFrom(const json& record) {
    if (!isStringRecord(record)) return std::nullopt;
    auto field = [&](const char* k) -> std::optional<std::string> {
        auto it = record.find(k);
        if (it == record.end()) return std::nullopt;
        // get cannot throw on the type here, because isStringRecord has already found every value
        // to be a string.
        return it->get<std::string>();
    };
    auto id = field("id"), name = field("name"), url = field("url");
    if (!id || !name || !url) return std::nullopt;
    auto parsed = UrlParts::parse(*url);
    if (!parsed) return std::nullopt;
    auto parent = field("parent");
    // add writes an empty parent for a site that has none, so an empty and an absent field must
    // mean the same.
    if (parent && parent->empty()) parent.reset();

    Channel c;
    c.id = *id;
    c.name = *name;
    c.startURL = parsed->text;
    auto hex = field("hex");
    // A missing or unreadable colour does not cost the user the site; it gets defaultHex instead.
    c.brandHex = (hex ? parseHex(*hex) : std::nullopt).value_or(defaultHex);
    c.fullscreenNeedsHelp = true;
    c.safariWebApp = std::nullopt;
    if (parent) {
        // The parent may name no built-in channel; the note then shows its id in place of a name.
        const Channel* named = builtinNamed(*parent);
        c.note = "Added by you; uses the " + (named ? named->name : *parent) + " sign-in.";
    } else {
        c.note = "Added by you: " + (parsed->host && !parsed->host->empty() ? *parsed->host : *url);
    }
    c.appStoreID = std::nullopt;
    c.injectedCSS = std::nullopt;
    // Blocking starts on for a site that stands alone and off for one that uses a parent's
    // sign-in. ChannelBlocking::isOn answers with this until a choice is stored.
    c.blocksAdsByDefault = !parent;
    c.isCustom = true;
    c.parentID = parent;
    c.hiddenByDefault = false;
    c.category = "video";
    c.brandIconURL = std::nullopt;
    return c;
}

Channel CustomChannels::add(const std::string& name, const UrlParts& url, std::uint32_t hex,
                            const std::optional<std::string>& parent, Defaults& defaults) {
    auto elements = storedElements(defaults);
    json record = {
        {"id", newSiteID(elements)}, {"name", name}, {"url", url.text},
        {"hex", hexText(hex)},       {"parent", parent.value_or("")},
    };
    elements.push_back(record);
    ChannelModelSettings::customChannels.write(defaults, json(elements));
    // Building the answer from the stored record gives the caller the same channel that all will
    // read later, with the fallbacks already applied.
    if (auto c = channelFrom(record)) return *c;
    // Only a URL that was never parsed could fail to read back.
    Channel c;
    c.id = record["id"];
    return c;
}

std::vector<Channel> CustomChannels::all(const Defaults& defaults) {
    std::vector<Channel> out;
    auto value = ChannelModelSettings::customChannels.value(defaults);
    if (!value || !value->is_array()) return out;
    out.reserve(value->size());
    for (auto& element : *value)
        if (auto c = channelFrom(element)) out.push_back(std::move(*c));
    return out;
}

void CustomChannels::remove(const std::string& id, Defaults& defaults) {
    auto elements = storedElements(defaults);
    std::vector<json> kept;
    kept.reserve(elements.size());
    for (auto& e : elements) {
        // isStringRecord comes first so that reading the id cannot throw. A record with any field
        // that is not a string is therefore kept, even when its id matches.
        bool match = isStringRecord(e) && e.contains("id") && e["id"].get<std::string>() == id;
        if (!match) kept.push_back(std::move(e));
    }
    ChannelModelSettings::customChannels.write(defaults, json(kept));
}

bool ChannelBlocking::isOn(const Channel& channel, const Defaults& defaults) {
    auto value = ChannelModelSettings::channelBlocking.value(defaults);
    if (value && value->is_object()) {
        auto it = value->find(channel.id);
        if (it != value->end() && it->is_boolean()) return it->get<bool>();
    }
    return channel.blocksAdsByDefault;
}

void ChannelBlocking::set(const Channel& channel, std::optional<bool> on, Defaults& defaults) {
    auto value = ChannelModelSettings::channelBlocking.value(defaults);
    // Starts from the whole stored dictionary, so the choices of other channels survive the write.
    json choices = value && value->is_object() ? *value : json::object();
    if (on)
        choices[channel.id] = *on;
    else
        choices.erase(channel.id);
    ChannelModelSettings::channelBlocking.write(defaults, choices);
}

}  // namespace orlen
