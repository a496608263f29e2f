/*
 * Builds bearer-authorised requests to the account service, sends them and turns the answers into
 * values or a TeamError, and keeps the last fetched settings layer in one file per application. An
 * operation passes its path pieces to requestFor, which encodes them and calls request; it then
 * sets a method and body where needed, calls send and gives the JSON object to a reader. The first
 * step that fails ends the operation with its error. The token and the address are asked of the
 * kit for each request, not remembered, so a change of account takes effect with the next call.
 */
#include "MarivoneAccount/MarivoneTeamClient.hpp"

#include <cmath>
#include <system_error>

#include "MarivoneAccount/MarivonePro.hpp"
#include "MarivoneAccount/MarivoneTeamJson.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"

namespace marivone::MarivoneTeam {

namespace {

// Takes both letter cases, so "%2f" counts as a complete escape just like "%2F".
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Keeps what a URL path allows (unreserved, sub-delims, ":", "@", "/" and
// complete percent escapes) and encodes every other byte.
std::string encodePath(std::string_view path) {
    static constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // Escapes made by segment() pass through unchanged: "a/b" arrives as "a%2Fb" and stays so,
        // instead of turning into "a%252Fb". A "%" without two hex digits after it is encoded, so
        // "5%" becomes "5%25". "?" and "#" are not in the list, so a path cannot begin a query or
        // a fragment.
        if (alnum || allowed.find(c) != std::string_view::npos ||
            (c == '%' && i + 2 < path.size() && isHex(path[i + 1]) && isHex(path[i + 2]))) {
            out += c;
            continue;
        }
        // char may be signed, and a negative value would give a wrong index into digits. Byte 0xC3
        // splits into 12 and 3, giving "%C3".
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// Whether one segment of `path` is "." or "..".
bool hasDotSegment(std::string_view path) {
    size_t start = 0;
    // `<=` also admits the empty piece after a final "/". Whole pieces are compared: "a/.." is
    // caught, "a..b" is not.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        std::string_view piece = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (piece == "." || piece == "..") return true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

// The name becomes part of a file name. With "/" refused, it stays a single file directly in the
// cache folder.
bool cacheableName(std::string_view app) {
    if (app.empty() || app.size() > 100 || app.front() == '.') return false;
    for (char c : app) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

}  // namespace

std::filesystem::path Client::defaultCacheFolder(std::string_view bundleIdentifier) {
    std::filesystem::path base = orlen::Environment::dataHome();
    // A relative base would make the cache depend on the working directory. This overload of
    // temp_directory_path throws when the system has no usable temporary folder.
    if (base.empty() || base.is_relative()) base = std::filesystem::temp_directory_path();
    return base / (bundleIdentifier.empty() ? std::string("marivone-team") : std::string(bundleIdentifier));
}

Client::Client(Parts parts) : parts_(std::move(parts)) {}

// Joining here lets queued work finish, where the pool's own destructor would first stop it and
// drop what had not started. It also runs while parts_ is still alive for that work. The client
// must not be destroyed from one of its own workers, which would then wait for itself.
Client::~Client() { workers_.join(); }

// An `app` that is set but empty is not replaced by the product. It stays "" and segment() refuses
// it.
std::string Client::appName(const Optional& app) const { return app ? *app : parts_.kit.product(); }

std::optional<std::string> Client::segment(std::string_view part) {
    // A dot needs no escape in a URL, so encoding would not stop these two from being read as path
    // steps. Names that merely contain dots, such as "v1..2", pass.
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    return orlen::HttpClient::percentEncode(part);
}

Result<Request> Client::request(std::string_view path, const Optional& bearer) const {
    std::optional<std::string> token = bearer ? bearer : parts_.kit.syncToken();
    // Checked before the address and the path, so a signed-out user gets notSignedIn even when
    // those are unusable too. requestFor relies on this order.
    if (!token) return std::unexpected(TeamError::notSignedIn());
    std::string base = parts_.kit.usableHub();
    auto parts = base.empty() ? std::nullopt : orlen::HttpClient::urlParts(base);
    // A base with a query or a fragment has no place to append a path to.
    if (!parts || parts->host.empty() || parts->query || base.find('#') != std::string::npos)
        return std::unexpected(TeamError::network());
    // URL handling may resolve such segments, turning "api/team/../org" into "api/org", a
    // different route from the one asked for.
    if (hasDotSegment(path)) return std::unexpected(TeamError::network());
    while (base.ends_with('/')) base.pop_back();
    // With the slashes trimmed on both sides, base and path meet at exactly one "/".
    std::string_view relative = path;
    while (relative.starts_with('/')) relative.remove_prefix(1);
    Request out;
    out.url = base + "/" + encodePath(relative);
    out.headers = {{"Authorization", "Bearer " + *token}};
    out.timeout = requestTimeout;
    return out;
}

Result<nlohmann::json> Client::send(const Request& request, const std::set<int>& allow) const {
    orlen::HttpClient::Request call;
    call.url = request.url;
    call.headers = request.headers;
    call.totalLimit = request.timeout;
    orlen::HttpClient::Response response;
    // A missing body is sent as empty text. A method other than these three gives `network`
    // without anything being sent.
    if (request.method == "GET") response = parts_.http.get(call);
    else if (request.method == "PUT") response = parts_.http.put(call, request.body.value_or(""));
    else if (request.method == "POST") response = parts_.http.post(call, request.body.value_or(""));
    else return std::unexpected(TeamError::network());
    if (response.error || response.notHTTP || response.status == 0) return std::unexpected(TeamError::network());
    const int status = response.status;
    auto parsed = readJSON(response.body);
    // `allow` is tested before 401 and 403, so a caller listing one of those would get the body
    // instead of the error. The body must be an object in every case: a 200 with a JSON list ends
    // as server(200).
    if (((status >= 200 && status <= 299) || allow.contains(status)) && parsed.is_object()) return parsed;
    if (status == 401) return std::unexpected(TeamError::unauthorized());
    if (status == 403) return std::unexpected(TeamError::notAnAdmin());
    return std::unexpected(TeamError::server(status));
}

Result<Request> Client::requestFor(std::initializer_list<std::string_view> pieces, const Optional& bearer) const {
    std::string path;
    for (std::string_view piece : pieces) {
        // Each piece is encoded before joining, so a "/" inside a name cannot add a segment:
        // "api", "settings" and "a/b" become "api/settings/a%2Fb".
        auto encoded = segment(piece);
        if (!encoded) {
            // The bearer is still checked first: signed out is the answer
            // whatever the path.
            auto signedIn = request("", bearer);
            if (!signedIn) return signedIn;
            return std::unexpected(TeamError::network());
        }
        if (!path.empty()) path += '/';
        path += *encoded;
    }
    return request(path, bearer);
}

namespace {

// Applied after requestFor, which returns a GET with no body. The request is taken by value, so
// the caller's own stays as it was.
Request withJSONBody(Request request, const char* method, const nlohmann::json& body) {
    request.method = method;
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body.dump();
    return request;
}

}  // namespace

// Settings layers.

Result<Delivery> Client::fetchDelivery(const Optional& app, const Optional& bearer) const {
    auto request = requestFor({"api", "settings", appName(app)}, bearer);
    if (!request) return std::unexpected(request.error());
    auto answer = send(*request);
    if (!answer) return std::unexpected(answer.error());
    // The clock is read once the answer is here, so the stamp is the time of receipt, not of
    // asking.
    return parseDelivery(*answer, parts_.clock->wall());
}

Result<Delivery> Client::fetchLayer(const Optional& app, const Optional& bearer) {
    auto delivery = fetchDelivery(app, bearer);
    // A failed fetch leaves the earlier file in place for cachedLayer. A failed write goes
    // unreported and the delivery is still returned.
    if (delivery) saveCache(*delivery, appName(app));
    return delivery;
}

// The file depends on the application name alone, so a fetch with another bearer replaces the same
// one.
std::optional<std::filesystem::path> Client::cacheURL(std::string_view app) const {
    if (!cacheableName(app)) return std::nullopt;
    return parts_.cacheFolder / ("marivone-team-" + std::string(app) + ".json");
}

void Client::saveCache(const Delivery& delivery, std::string_view app) const {
    auto path = cacheURL(app);
    if (!path) return;
    // JSON has no spelling for these: the writer would put null, which reads
    // back as no delivery at all.
    if (!std::isfinite(delivery.fetchedAt) ||
        (delivery.layer && delivery.layer->publishedAt && !std::isfinite(*delivery.layer->publishedAt)))
        return;
    orlen::AtomicFile::Options options;
    // The organisation's settings document: this user's only.
    options.mode = 0600;
    options.durable = false;
    (void)orlen::AtomicFile::replace(*path, delivery.stored().dump(), options);
}

std::optional<Delivery> Client::cachedLayer(const Optional& app) const {
    auto path = cacheURL(appName(app));
    if (!path) return std::nullopt;
    bool missing = false;
    auto bytes = orlen::AtomicFile::read(*path, &missing);
    // A file that cannot be read is left where it is. Only one that reads but holds no valid
    // delivery is set aside below.
    if (!bytes) return std::nullopt;
    // With exceptions turned off, damaged text gives a discarded JSON value instead of a throw.
    auto delivery = Delivery::fromStored(nlohmann::json::parse(*bytes, nullptr, false));
    // Kept for a look, out of the way of the next fetch's write.
    if (!delivery) (void)orlen::AtomicFile::setAside(*path);
    return delivery;
}

void Client::clearCache(const Optional& app) const {
    auto path = cacheURL(appName(app));
    if (!path) return;
    // The error_code overload does not throw on failure, and removing a file that is not there is
    // no error, so clearing twice is harmless.
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
}

Result<void> Client::setOptOut(bool on, const Optional& app, const Optional& bearer) const {
    auto request = requestFor({"api", "settings", appName(app), "org-optout"}, bearer);
    if (!request) return std::unexpected(request.error());
    auto answer = send(withJSONBody(*request, "POST", {{"optout", on}}));
    if (!answer) return std::unexpected(answer.error());
    // The content of the answer is not read. Getting an object back from send() is what counts as
    // success.
    return {};
}

Result<std::int64_t> Client::publish(const std::string& blob, std::int64_t schemaVersion, const std::string& toOrg,
                                     const Optional& app, const Optional& bearer) const {
    // Resolved once, so that both requests below name the same application.
    const std::string name = appName(app);
    auto store = requestFor({"api", "org", toOrg, "settings", name}, bearer);
    if (!store) return std::unexpected(store.error());
    auto stored = send(withJSONBody(*store, "PUT", {{"blob", blob}, {"schema_version", schemaVersion}}));
    if (!stored) return std::unexpected(stored.error());
    // A second exchange with its own time limit. When it fails, nothing here undoes the store
    // before it, and calling again repeats both steps.
    auto publishing = requestFor({"api", "org", toOrg, "settings", name, "publish"}, bearer);
    if (!publishing) return std::unexpected(publishing.error());
    publishing->method = "POST";
    // No body, so no type: without this libcurl would name a form.
    publishing->headers.emplace_back("Content-Type", "");
    auto answer = send(*publishing);
    if (!answer) return std::unexpected(answer.error());
    auto revision = answer->find("revision");
    // Publishing has already succeeded by now, so a missing, textual or fractional revision gives
    // 0 rather than an error.
    if (revision == answer->end() || !revision->is_number_integer()) return 0;
    // nlohmann parses non-negative integers as unsigned. 9223372036854775807 still fits the
    // result; one more would turn negative in the conversion, so it gives 0.
    if (revision->is_number_unsigned() &&
        revision->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return 0;
    return revision->get<std::int64_t>();
}

// Teams.

Result<TeamApps> Client::teamApps(const Optional& app, const Optional& bearer) const {
    auto request = requestFor({"api", "team", appName(app), "apps"}, bearer);
    if (!request) return std::unexpected(request.error());
    auto answer = send(*request);
    if (!answer) return std::unexpected(answer.error());
    return parseTeamApps(*answer);
}

Result<TeamRequest> Client::sendRequest(RequestKind kind, const std::string& body, const Optional& orgID,
                                        const Optional& aboutApp, const Optional& app, const Optional& bearer) const {
    auto request = requestFor({"api", "team", appName(app), "requests"}, bearer);
    if (!request) return std::unexpected(request.error());
    nlohmann::json message = {{"kind", RequestKinds::rawValue(kind)}, {"body", body}};
    // Sent only when given. If the service answers "choose_team", requestAnswer returns the teams
    // to pick from, and the caller can call again with an `orgID`. `app` selects the route, while
    // `aboutApp` travels in the message.
    if (orgID) message["org_id"] = *orgID;
    if (aboutApp) message["about_app"] = *aboutApp;
    // These statuses are let through so that the service's "error" text reaches requestAnswer.
    // Otherwise a 429 would come back as server(429) with its text lost.
    auto answer = send(withJSONBody(*request, "POST", message), {400, 404, 429});
    if (!answer) return std::unexpected(answer.error());
    return requestAnswer(*answer);
}

Result<std::vector<TeamRequest>> Client::myRequests(const Optional& app, const Optional& bearer) const {
    // The same path as in sendRequest; left as a GET, it reads the requests instead of adding one.
    auto request = requestFor({"api", "team", appName(app), "requests"}, bearer);
    if (!request) return std::unexpected(request.error());
    auto answer = send(*request);
    if (!answer) return std::unexpected(answer.error());
    return parseRequests(*answer);
}

}  // namespace marivone::MarivoneTeam
