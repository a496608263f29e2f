/*
 * Writes, reads and masks one stored login. encode appends the JSON members by hand, which fixes
 * their order, while decode and Frozen065::decode both read through readMembers, which checks
 * types only. decode then adds the blank-user and empty-password tests that encode also makes. No
 * state is kept between calls.
 */
#include "ChannelKeys/StreamLoginContract.hpp"

#include <cmath>
#include <functional>
#include <stdexcept>

#include "Core/Json.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

namespace {

constexpr const char* bullets = "\u2022\u2022\u2022";

// "saved" as the platform's encoder writes a date: a whole number of seconds
// without a fraction, any other as the shortest text that reads back the same.
void appendSeconds(std::string& out, double seconds) {
    // Below 9.0e15 a double holds whole numbers exactly and the cast cannot overflow. So
    // 783000000.0 is written as 783000000, while 0.5 goes on to appendNumber.
    if (std::isfinite(seconds) && seconds == std::trunc(seconds) && std::fabs(seconds) < 9.0e15) {
        out += std::to_string(static_cast<long long>(seconds));
        return;
    }
    json::appendNumber(out, seconds);
}

// The four members with their types, or none.
std::optional<StreamLoginContract::Login> readMembers(std::string_view bytes) {
    // The released 0.6.5 reader comes through here too, so a check added or dropped in this
    // function changes what both readers accept.
    if (!unicode::isValidUTF8(bytes)) return std::nullopt;
    auto parsed = json::parse(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const json::Value& object = *parsed;
    // Gives a pointer into `parsed`, or null when the member is missing or not a string; the Login
    // below copies the texts before `parsed` goes away.
    auto text = [&](const char* key) -> const json::Value* {
        auto it = object.find(key);
        return it != object.end() && it->is_string() ? &*it : nullptr;
    };
    const json::Value* user = text("user");
    const json::Value* pass = text("pass");
    const json::Value* device = text("device");
    auto saved = object.find("saved");
    if (!user || !pass || !device || saved == object.end() || !saved->is_number()) return std::nullopt;
    return StreamLoginContract::Login{user->get<std::string>(), pass->get<std::string>(), saved->get<double>(),
                                      device->get<std::string>()};
}

}  // namespace

std::size_t StreamLoginContract::ServiceHash::operator()(const Service& service) const {
    const std::size_t a = std::hash<std::string_view>{}(service.id);
    const std::size_t b = std::hash<std::string_view>{}(service.name);
    // The shifts and the sum make the two hashes count differently; a bare a ^ b would be 0 for
    // every service whose id and name are the same text.
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

std::string StreamLoginContract::trimmed(std::string_view text) {
    return std::string(unicode::trimCodePoints(text, [](char32_t c) { return unicode::isWhiteSpace(c); }));
}

std::optional<std::string> StreamLoginContract::encode(const Login& login) {
    // Only the user is trimmed; the password and device are written as given, since blanks may be
    // part of a password.
    const std::string user = trimmed(login.user);
    if (user.empty() || login.pass.empty()) return std::nullopt;
    std::string out = "{\"user\":";
    try {
        json::appendString(out, user);
        out += ",\"pass\":";
        json::appendString(out, login.pass);
        out += ",\"saved\":";
        appendSeconds(out, login.saved);
        out += ",\"device\":";
        json::appendString(out, login.device);
    } catch (const std::exception&) {
        // A text that cannot be appended drops the whole login, so no half-built JSON gets out.
        return std::nullopt;
    }
    out += '}';
    return out;
}

std::optional<StreamLoginContract::Login> StreamLoginContract::decode(std::string_view bytes) {
    auto login = readMembers(bytes);
    // The trim serves the test alone: a stored " ann " comes back with its blanks.
    if (!login || trimmed(login->user).empty() || login->pass.empty()) return std::nullopt;
    return login;
}

std::optional<StreamLoginContract::Frozen065> StreamLoginContract::Frozen065::decode(std::string_view bytes) {
    auto login = readMembers(bytes);
    if (!login) return std::nullopt;
    return Frozen065{login->user, login->pass, login->saved, login->device};
}

std::string StreamLoginContract::masked(std::string_view user) {
    const std::string t = trimmed(user);
    // The characters are views into `t`, which has to outlive them.
    const std::vector<std::string_view> characters = unicode::graphemes(t);
    const std::size_t at = t.find('@');
    if (at != std::string::npos && at != 0) return std::string(characters.front()) + bullets + t.substr(at);
    std::vector<std::string_view> numbers;
    for (std::string_view c : characters) {
        std::size_t pos = 0;
        // The first code point decides for the whole character. Separators are skipped, so
        // "555-123-4567" has ten numbers and shows as "•••4567".
        if (unicode::hasNumericType(unicode::nextCodePoint(c, pos))) numbers.push_back(c);
    }
    if (numbers.size() >= 7) {
        std::string out = bullets;
        for (std::size_t i = numbers.size() - 4; i < numbers.size(); ++i) out += numbers[i];
        return out;
    }
    if (characters.size() < 3) return bullets;
    return std::string(characters.front()) + bullets;
}

}  // namespace orlen
