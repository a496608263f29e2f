/*
 * Describes this computer and reports it, with the installed app, to the account service. read()
 * builds the identity from the machine id, os-release and sysfs files, and current() keeps that
 * one reading for the object's life. reportThisAppNow() needs a token, then compares a stamp of
 * the app and computer with the last accepted report, and posts only when they differ, the report
 * is old or the caller forces it. reportThisApp() does the same on the worker pool, which the
 * destructor joins.
 */
#include "MarivoneAccount/MarivoneDevice.hpp"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "Core/Hex.hpp"
#include "Core/Sha256.hpp"
#include "Core/Uuid.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MarivoneAccount/MarivoneAccountSettings.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"

namespace marivone {

namespace {

// Ties a kind to the text sent to the service and to its two flags; a kind may have neither, as
// phone does.
struct KindRow {
    MarivoneDevice::Kind kind;
    const char* raw;
    bool portable;
    bool desktop;
};

constexpr KindRow kKinds[] = {
    {MarivoneDevice::Kind::portableLight, "portable-light", true, false},
    {MarivoneDevice::Kind::portablePro, "portable-pro", true, false},
    {MarivoneDevice::Kind::desktop, "desktop", false, true},
    {MarivoneDevice::Kind::phone, "phone", false, false},
    {MarivoneDevice::Kind::tablet, "tablet", false, false},
    {MarivoneDevice::Kind::tv, "tv", false, false},
    {MarivoneDevice::Kind::headset, "headset", false, false},
    {MarivoneDevice::Kind::pc, "pc", false, false},
    {MarivoneDevice::Kind::unknown, "unknown", false, false},
};

const KindRow& rowOf(MarivoneDevice::Kind kind) {
    for (const auto& row : kKinds)
        if (row.kind == kind) return row;
    // Index 8 is the unknown row, so adding or removing a row above it means changing this number
    // too.
    return kKinds[8];
}

// The whole file as bytes; none when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// UTF-8 with every ill-formed byte replaced by U+FFFD.
std::string repairedUTF8(std::string_view bytes) {
    std::string out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        const char32_t c = orlen::unicode::nextCodePoint(bytes, pos);
        // U+FFFD here stands for bad input unless the text itself spelled it in its three bytes,
        // which are then copied as they are. So "a", 0xFF, "b" comes out as "a", EF BF BD, "b".
        if (c == U'\uFFFD' && !(pos - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD")) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        out.append(bytes.substr(start, pos - start));
    }
    return out;
}

// White space and line breaks trimmed at both ends (valid UTF-8 only).
std::string trimmed(std::string_view text) { return std::string(orlen::unicode::trimWhiteSpace(text)); }

// The text up to the first zero byte, repaired and trimmed; none when empty.
std::optional<std::string> firstString(std::string_view bytes) {
    // Without a zero byte find() gives npos and the whole input is taken; in a zero-separated list
    // only the first entry counts. Repair comes before trimming because trimmed() takes valid
    // UTF-8 only.
    std::string text = trimmed(repairedUTF8(bytes.substr(0, bytes.find('\0'))));
    if (text.empty()) return std::nullopt;
    return text;
}

// The firmware's "fill me in" names mean no name.
bool isPlaceholder(const std::string& name) {
    return name == "To Be Filled By O.E.M." || name == "System Product Name" || name == "Default string";
}

// A missing, unreadable or blank field comes out as none in each case, so callers need one test.
std::optional<std::string> dmi(const std::filesystem::path& sysfs, const char* field) {
    auto bytes = readFile(sysfs / "class/dmi/id" / field);
    if (!bytes) return std::nullopt;
    return firstString(*bytes);
}

// The word must end the name or be followed by a space: "iMac" and "iMac 24" match, "iMacs" does
// not.
bool startsWithWord(std::string_view n, std::string_view word) {
    return n == word || (n.starts_with(word) && n.size() > word.size() && n[word.size()] == ' ');
}

// The leading dotted numbers of `text` (at most three), none without one.
std::optional<std::string> threeNumbers(std::string_view text) {
    // Numbers stay text, so a long run of digits cannot overflow. "22.04" gives "22", then "04"
    // loses its leading zero, and the padding makes "22.4.0"; "6.1.0-18-amd64" stops at the dash
    // as "6.1.0".
    std::vector<std::string> numbers;
    std::size_t pos = 0;
    while (numbers.size() < 3 && pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        std::size_t end = pos;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        std::string_view digits = text.substr(pos, end - pos);
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        numbers.emplace_back(digits);
        if (end >= text.size() || text[end] != '.') break;
        pos = end + 1;
    }
    if (numbers.empty()) return std::nullopt;
    while (numbers.size() < 3) numbers.emplace_back("0");
    return numbers[0] + "." + numbers[1] + "." + numbers[2];
}

// One value of an os-release text, unquoted.
std::optional<std::string> osReleaseValue(std::string_view text, std::string_view key) {
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // The "=" must follow the key at once, so asking for VERSION does not pick up the
        // VERSION_ID line. The first matching line wins.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

// Compares path texts after normalising them, without following links on disk. The added slash
// keeps "/opt2/x" from counting as below "/opt", and the size test excludes the folder itself.
bool isBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::string p = path.lexically_normal().string();
    std::string f = folder.lexically_normal().string();
    if (f.empty()) return false;
    if (!f.ends_with('/')) f += '/';
    return p.starts_with(f) && p.size() > f.size();
}

}  // namespace

std::string MarivoneDevice::rawValue(Kind kind) { return rowOf(kind).raw; }

// Text outside the table gives none, which differs from "unknown", a row of its own.
std::optional<MarivoneDevice::Kind> MarivoneDevice::kindFromRawValue(std::string_view raw) {
    for (const auto& row : kKinds)
        if (raw == row.raw) return row.kind;
    return std::nullopt;
}

bool MarivoneDevice::isPortable(Kind kind) { return rowOf(kind).portable; }
bool MarivoneDevice::isDesktop(Kind kind) { return rowOf(kind).desktop; }

MarivoneDevice::MarivoneDevice(Parts parts) : parts_(std::move(parts)) {}

// Waits for reports already posted, since each job works on this object's members.
MarivoneDevice::~MarivoneDevice() { workers_.join(); }

// The Mac names are tried before the platform, so a "MacBook Pro" running Linux is portablePro and
// not pc. A missing name becomes an empty one, matches no name test and leaves the choice to the
// platform.
MarivoneDevice::Kind MarivoneDevice::classify(const std::optional<std::string>& productName,
                                              std::string_view platform) {
    const std::string_view n =
        orlen::unicode::trimCodePoints(productName ? std::string_view(*productName) : std::string_view(),
                                       orlen::unicode::isBlank);
    if (n == "MacBook Air" || n.starts_with("MacBook Air (")) return Kind::portableLight;
    if (n == "MacBook Pro" || n.starts_with("MacBook Pro (") || n == "MacBook" || n.starts_with("MacBook ("))
        return Kind::portablePro;
    for (std::string_view desk : {"Mac Studio", "Mac mini", "Mac Pro", "iMac"})
        if (startsWithWord(n, desk)) return Kind::desktop;
    if (platform == "ios") return Kind::phone;
    if (platform == "ipados") return Kind::tablet;
    if (platform == "tvos") return Kind::tv;
    if (platform == "visionos") return Kind::headset;
    if (platform == "windows") return Kind::pc;
    if (platform == "linux") return Kind::pc;
    // Reached only when the platform is none of those above, so the name is the last hint.
    if (n.starts_with("iPhone")) return Kind::phone;
    if (n.starts_with("iPad")) return Kind::tablet;
    return Kind::unknown;
}

std::string MarivoneDevice::hash(std::string_view source) { return orlen::Sha256::hex(source).substr(0, 32); }

// The machine id is the HMAC key and kitID the message, so the id itself does not appear in the
// result. Answers 32 hex digits, or an empty string when the HMAC fails, which sends
// identitySource() to the fallback id.
std::string MarivoneDevice::keyedID(orlen::ByteView machineID) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), machineID.data(), static_cast<int>(machineID.size()), kitID.data(), kitID.size(), mac,
              &length) ||
        length < 16)
        return {};
    // Sets the version 4 and variant bits of a UUID: 0xA7 in byte 6 becomes 0x47, and 0x1C in byte
    // 8 becomes 0x9C. Changing either line would change the device id of computers already
    // reported.
    mac[6] = static_cast<unsigned char>((mac[6] & 0x0F) | 0x40);
    mac[8] = static_cast<unsigned char>((mac[8] & 0x3F) | 0x80);
    return orlen::Hex::encode(orlen::ByteView(reinterpret_cast<const std::uint8_t*>(mac), 16));
}

// An empty stored value counts as none. The new id is written before it is returned, so later
// calls on the same store find it again.
std::string MarivoneDevice::fallbackID(orlen::Defaults& defaults) {
    if (auto stored = MarivoneAccountSettings::deviceFallbackID.stored(defaults); stored && !stored->empty())
        return *stored;
    std::string made = orlen::Uuid::random().text();
    MarivoneAccountSettings::deviceFallbackID.write(defaults, made);
    return made;
}

// A VERSION_ID that is missing or does not start with a digit, such as "rolling", falls through to
// the kernel's release.
std::string MarivoneDevice::osVersion(std::string_view osRelease, std::string_view kernelRelease) {
    if (auto id = osReleaseValue(osRelease, "VERSION_ID"))
        if (auto version = threeNumbers(*id)) return *version;
    if (auto version = threeNumbers(kernelRelease)) return *version;
    return "0.0.0";
}

std::string MarivoneDevice::location(const std::filesystem::path& installFolder, const std::filesystem::path& home) {
    if (isBelow(installFolder, "/opt")) return "applications";
    // With an empty home the joined path would be relative, so that case is ruled out first. For
    // home "/home/u", "/home/u/.local/opt/player" gives user_applications.
    if (!home.empty() && isBelow(installFolder, home / ".local/opt")) return "user_applications";
    return "other";
}

// The throttle compares this text as a whole, for example "2.1|340|pc|desk", with missing parts
// left empty. A new format would match no stored stamp and make each installation due again.
std::string MarivoneDevice::stamp(const std::optional<std::string>& version, const std::optional<std::string>& build,
                                  Kind kind, const std::string& name) {
    return version.value_or("") + "|" + build.value_or("") + "|" + rawValue(kind) + "|" + name;
}

// Takes the machine id only if it decodes to exactly 16 bytes that are not all zero, since a blank
// id would not tell computers apart. Whatever fails on the way ends at the stored fallback id.
std::string MarivoneDevice::identitySource() const {
    if (auto text = readFile(parts_.machineIDFile)) {
        std::string id = trimmed(repairedUTF8(*text));
        if (auto bytes = orlen::Hex::decode(id); bytes && bytes->size() == 16) {
            bool zero = true;
            for (auto b : *bytes) zero = zero && b == 0;
            if (!zero)
                if (std::string keyed = keyedID(*bytes); !keyed.empty()) return keyed;
        }
    }
    return fallbackID(parts_.standard);
}

std::optional<std::string> MarivoneDevice::productName() const {
    if (auto model = readFile(parts_.sysfsRoot / "firmware/devicetree/base/model"))
        if (auto name = firstString(*model)) return name;
    auto vendor = dmi(parts_.sysfsRoot, "sys_vendor");
    std::optional<std::string> name;
    // Lenovo keeps the model's name in the version and a part number in the name.
    if (vendor && *vendor == "LENOVO") name = dmi(parts_.sysfsRoot, "product_version");
    // For other vendors the name is still empty here, so this is their first DMI lookup; for
    // LENOVO it is the second try after a missing or placeholder version.
    if (!name || isPlaceholder(*name)) name = dmi(parts_.sysfsRoot, "product_name");
    if (!name || isPlaceholder(*name)) return std::nullopt;
    return name;
}

// Asks DMI before the device tree, the reverse of productName(), and needs both vendor and product
// from it. The first entry of the compatible list comes next.
std::string MarivoneDevice::modelIdentifier() const {
    auto vendor = dmi(parts_.sysfsRoot, "sys_vendor");
    auto product = dmi(parts_.sysfsRoot, "product_name");
    if (vendor && product) return *vendor + " " + *product;
    if (auto compatible = readFile(parts_.sysfsRoot / "firmware/devicetree/base/compatible"))
        if (auto first = firstString(*compatible)) return *first;
    return "PC";
}

MarivoneDevice::Identity MarivoneDevice::read() const {
    Identity identity;
    // An unreadable file is passed on as empty text, so with neither file the version is "0.0.0".
    identity.osVersion = osVersion(readFile(parts_.osRelease).value_or(""), readFile(parts_.kernelReleaseFile).value_or(""));
    const std::string source = identitySource();
    identity.productName = productName();
    identity.deviceID = hash(source);
    identity.name = parts_.computerName ? parts_.computerName() : std::string();
    identity.modelIdentifier = modelIdentifier();
    identity.platform = platformName;
    // Must come after productName and platform are filled in, as both decide the kind.
    identity.kind = classify(identity.productName, identity.platform);
    return identity;
}

const MarivoneDevice::Identity& MarivoneDevice::current() {
    // Threads that call at the same time wait for the one reading. A computer renamed later keeps
    // its old name here, and so its old stamp, until a new object is made.
    std::call_once(once_, [this] { current_ = read(); });
    return *current_;
}

// Blocks the calling thread until the post ends. Being signed out is settled before any file is
// read, and force skips the throttle but not that test.
MarivoneDevice::Outcome MarivoneDevice::reportThisAppNow(const std::string& productKey, const std::string& source,
                                                         bool force, orlen::Defaults& defaults) {
    auto token = parts_.kit.token();
    if (!token) return Outcome::notSignedIn();
    const Identity& identity = current();

    std::optional<std::string> version, build;
    if (auto text = readFile(parts_.installFolder / "share/orlen-player/bundle.json")) {
        // With exceptions off, broken JSON parses to a discarded value that is not an object, so
        // version and build are simply left out.
        auto bundle = nlohmann::json::parse(*text, nullptr, false);
        if (bundle.is_object()) {
            if (auto it = bundle.find("version"); it != bundle.end() && it->is_string()) version = it->get<std::string>();
            if (auto it = bundle.find("build"); it != bundle.end() && it->is_string()) build = it->get<std::string>();
        }
    }
    const std::string stampNow = stamp(version, build, identity.kind, identity.name);
    const auto throttle = MarivoneAccountSettings::deviceReported.at(productKey);

    const double now = parts_.clock->wall();
    if (!force) {
        if (auto entry = throttle.stored(defaults)) {
            auto s = entry->find("stamp");
            auto at = entry->find("at");
            // A stored entry with a missing or mistyped field does not hold the report back.
            if (s != entry->end() && s->is_string() && s->get<std::string>() == stampNow && at != entry->end() &&
                at->is_number()) {
                // An entry exactly reportPeriod old is due again. One ahead of now by no more than
                // futureSlack has a negative age and still counts as recent.
                const double when = at->get<double>();
                // A time far ahead is a clock that once ran fast: it proves no report.
                if (when <= now + futureSlack && now - when < reportPeriod) return Outcome::notDue();
            }
        }
    }

    nlohmann::json device = {{"device_id", identity.deviceID},
                             {"name", identity.name},
                             {"model_identifier", identity.modelIdentifier},
                             {"os_version", identity.osVersion},
                             {"platform", identity.platform},
                             {"device_class", rawValue(identity.kind)}};
    // Values that are not known are left out of the body, not sent as null or empty text.
    if (identity.productName) device["product_name"] = *identity.productName;
    nlohmann::json install = {{"product_key", productKey},
                              {"bundle_id", parts_.bundleIdentifier},
                              {"location", location(parts_.installFolder, parts_.homeFolder)},
                              {"source", source}};
    if (version) install["version"] = *version;
    if (build) install["build"] = *build;
    nlohmann::json body = {{"kind", "app"}, {"device", device}, {"installs", nlohmann::json::array({install})}};

    auto url = parts_.kit.endpoint(reportPath);
    std::string text;
    try {
        // dump() throws on text that is not valid UTF-8, which the computer's name could hold
        // since it is not repaired here.
        text = body.dump();
    } catch (const nlohmann::json::exception&) {
        return Outcome::failed(buildFailedLine);
    }
    if (!url || !orlen::HttpClient::isValidURL(*url)) return Outcome::failed(buildFailedLine);

    orlen::HttpClient::Request request;
    request.url = *url;
    request.totalLimit = reportLimit;
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + *token}};
    auto response = parts_.http.post(request, text);
    // Status 0 with notHTTP set passes this test and ends below as refused with status 0.
    if (response.status == 0 && !response.notHTTP)
        return Outcome::failed(response.error.value_or("the request did not complete"));
    if (response.status == 200) {
        // Only status 200 records the report; after any other answer the old entry stands, so the
        // next call is not held back by this attempt.
        throttle.write(defaults, nlohmann::json{{"stamp", stampNow}, {"at", now}});
        return Outcome::sent(rawValue(identity.kind));
    }
    std::string error;
    auto answer = nlohmann::json::parse(response.body, nullptr, false);
    if (answer.is_object())
        if (auto it = answer.find("error"); it != answer.end() && it->is_string()) error = it->get<std::string>();
    // Cut by characters, never inside one.
    std::size_t pos = 0, count = 0;
    while (pos < error.size() && count < errorLimit) {
        orlen::unicode::nextCodePoint(error, pos);
        ++count;
    }
    // pos is the byte just after the last counted code point, so a two-byte "é" counts once and
    // keeps both bytes. An error within errorLimit stays whole.
    error.resize(pos);
    return Outcome::refused(response.notHTTP ? 0 : response.status, error);
}

// The strings move into the job, but defaults is held by reference and must outlive it. done runs
// on a worker thread, not the caller's.
void MarivoneDevice::reportThisApp(std::string productKey, std::string source, bool force, orlen::Defaults& defaults,
                                   std::function<void(Outcome)> done) {
    boost::asio::post(workers_, [this, productKey = std::move(productKey), source = std::move(source), force,
                                 &defaults, done = std::move(done)] {
        Outcome outcome = reportThisAppNow(productKey, source, force, defaults);
        if (done) done(std::move(outcome));
    });
}

}  // namespace marivone
