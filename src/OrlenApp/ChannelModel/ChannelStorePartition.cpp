#include "ChannelModel/ChannelStorePartition.hpp"

#include <cctype>
#include <cstdio>
#include <mutex>

#include <openssl/rand.h>

#include "ChannelKeys/OrlenEnvPolicy.hpp"

namespace orlen {

std::string ChannelStorePartition::key(const std::string& storeChannelID, const Env& environment) {
    return std::string(prefix) + (OrlenEnvPolicy::usesVerifyJar(environment) ? "verify." : "") + storeChannelID;
}

std::optional<std::string> ChannelStorePartition::parseUUID(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    std::string out = text;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (text[i] == '-')) return std::nullopt;
        if (!dash && !std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    }
    return out;
}

std::string ChannelStorePartition::randomUUID() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) std::abort();
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string ChannelStorePartition::identifier(const std::string& storeChannelID, const Env& environment,
                                              Defaults& defaults) {
    // One lock for the read and the first write, so two first calls for one
    // store cannot store two different names.
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::string k = key(storeChannelID, environment);
    if (auto stored = defaults.string(k))
        if (auto uuid = parseUUID(*stored)) return *uuid;
    std::string made = randomUUID();
    defaults.set(k, made);
    return made;
}

}  // namespace orlen
