/*
 * Keeps this computer's entry in the household document up to date on the account's hub and reads
 * the lists of other households. Requests get their address and credentials from request(), and
 * replies go through replyObject and payloadIn before their contents are used. upsert repeats
 * fetch, merge and versioned put until the write is accepted, nothing is left to change or the
 * attempts run out. It reaches the hub only through a Transport, which live() binds to HTTP.
 */
#include "OrlenAccount/AccountMacsSync.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Core/Base64.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/AppSyncClient.hpp"
#include "Platform/HttpClient.hpp"

namespace orlen {

// Carries the address, time limit and headers shared by reads and writes; the method and body are
// settled when it is sent.
struct AccountMacsSync::Request {
    HttpClient::Request http;
};

namespace {

std::optional<nlohmann::json> replyObject(std::string_view body) {
    nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
    return reply;
}

// A missing, null or non-boolean member counts as false, so such a reply is handled as one without
// a document.
bool existsIn(const nlohmann::json& reply) {
    auto exists = reply.find("exists");
    return exists != reply.end() && exists->is_boolean() && exists->get<bool>();
}

// The payload is wrapped twice: a JSON string holding base64, whose bytes are the document's own
// JSON text. A failure at any layer gives none.
std::optional<AccountMacsDocument> payloadIn(const nlohmann::json& object) {
    auto payload = object.find("payload_json");
    if (payload == object.end() || !payload->is_string()) return std::nullopt;
    auto bytes = Base64::decode(payload->get_ref<const std::string&>());
    if (!bytes) return std::nullopt;
    return AccountMacsDocument::decode(textOf(*bytes));
}

}  // namespace

std::string AccountMacsSync::Failure::name() const {
    switch (kind) {
    case Kind::http: return "http(" + std::to_string(status) + ")";
    case Kind::signedOut: return "signedOut";
    case Kind::unreadable: return "unreadable";
    case Kind::conflict: return "conflict";
    }
    // Reached only by a kind outside the enumerators.
    return "unreadable";
}

AccountMacsSync::AccountMacsSync(AccountSession& account, HttpClient& http) : account_(account), http_(http) {}

// Gives none when the account token, the sync token or the hub is lacking, or when the address is
// not valid; callers report each of these as signedOut. The account token only has to be present:
// the sync token is the one sent. An empty suffix addresses the document itself.
std::optional<AccountMacsSync::Request> AccountMacsSync::request(const std::string& suffix) const {
    if (!account_.token()) return std::nullopt;
    auto sync = account_.syncToken();
    if (!sync || sync->empty()) return std::nullopt;
    const std::string hub = account_.hub();
    if (hub.empty()) return std::nullopt;
    const std::string url = hub + "/api/appsync/" + app + suffix;
    if (!HttpClient::isValidURL(url)) return std::nullopt;
    Request r;
    r.http.url = url;
    r.http.totalLimit = requestLimit;
    r.http.headers = {{"Authorization", "Bearer " + *sync}, {"Cache-Control", "no-cache"}};
    return r;
}

std::expected<std::string, AccountMacsSync::Failure> AccountMacsSync::get(const std::string& suffix) const {
    auto r = request(suffix);
    if (!r) return std::unexpected(Failure::signedOut());
    HttpClient::Response response = http_.get(r->http);
    // Status 0 stands for an exchange that brought no usable HTTP status, which keeps it apart
    // from any real one.
    if (response.error || response.notHTTP || response.status <= 0) return std::unexpected(Failure::http(0));
    // Only 200 counts as success, so other 2xx replies are failures too.
    if (response.status != 200) return std::unexpected(Failure::http(response.status));
    return std::move(response.body);
}

std::expected<AccountMacsSync::Fetched, AccountMacsSync::Failure> AccountMacsSync::readReply(std::string_view body) {
    auto reply = replyObject(body);
    // The callers hand over bodies that came with status 200, so http(200) means that the request
    // succeeded but the body was not a JSON object.
    if (!reply) return std::unexpected(Failure::http(200));
    Fetched fetched;
    // Read before the test of "exists", so that a reply without a document still passes on its
    // version for the first write.
    if (auto v = reply->find("version"); v != reply->end() && v->is_number_integer())
        fetched.version = v->get<std::int64_t>();
    if (!existsIn(*reply)) return fetched;
    auto document = payloadIn(*reply);
    // A document that exists but can't be read has to be an error. Returned as an empty one, it
    // would let upsert write back a list holding only this computer, losing the others.
    if (!document) return std::unexpected(Failure::unreadable());
    fetched.document = std::move(*document);
    return fetched;
}

std::expected<AccountMacsSync::Fetched, AccountMacsSync::Failure> AccountMacsSync::fetch() const {
    auto body = get("");
    if (!body) return std::unexpected(body.error());
    return readReply(*body);
}

std::expected<std::vector<AccountMacsSync::HouseholdMacs>, AccountMacsSync::Failure> AccountMacsSync::readHousehold(
    std::string_view body) {
    auto reply = replyObject(body);
    if (!reply) return std::unexpected(Failure::http(200));
    std::vector<HouseholdMacs> lists;
    // No shared lists is a success with an empty result, not a failure.
    if (!existsIn(*reply)) return lists;
    auto sources = reply->find("sources");
    if (sources == reply->end() || !sources->is_array()) return std::unexpected(Failure::unreadable());
    // Checked over the whole array first: one source that is not an object fails the reply,
    // whatever the others hold.
    for (const auto& source : *sources)
        if (!source.is_object()) return std::unexpected(Failure::unreadable());
    for (const auto& source : *sources) {
        auto document = payloadIn(source);
        // A source whose payload does not decode is passed over, so one household's bad document
        // does not hide the rest.
        if (!document) continue;
        // An entry filed under another computer's id is not that computer's.
        std::erase_if(document->macs, [](const auto& entry) { return entry.first != entry.second.installationId; });
        HouseholdMacs list;
        if (auto id = source.find("household_id"); id != source.end() && id->is_string())
            list.householdID = id->get<std::string>();
        auto owner = source.find("owner_name");
        // The fallback is a text for display; it applies when the name is missing or not a string,
        // while an empty string is kept.
        list.ownerName = owner != source.end() && owner->is_string() ? owner->get<std::string>() : "your household";
        list.doc = std::move(*document);
        lists.push_back(std::move(list));
    }
    return lists;
}

std::expected<std::vector<AccountMacsSync::HouseholdMacs>, AccountMacsSync::Failure> AccountMacsSync::fetchHousehold()
    const {
    auto body = get("/household");
    if (!body) return std::unexpected(body.error());
    return readHousehold(*body);
}

// Asks for the same reply as fetch but ignores the document, so the number is available even when
// that does not exist or can't be read. Any failure, a missing sign-in included, gives none.
std::optional<std::int64_t> AccountMacsSync::sharingGeneration() const {
    auto body = get("");
    if (!body) return std::nullopt;
    auto reply = replyObject(*body);
    if (!reply) return std::nullopt;
    auto generation = reply->find("sharing_generation");
    if (generation == reply->end() || !generation->is_number_integer()) return std::nullopt;
    return generation->get<std::int64_t>();
}

// Nothing acknowledged counts as generation 0: against a current 1 that gives true, against 0
// false. An acknowledged 3 against a current 3 gives false.
bool AccountMacsSync::shouldRotate(std::optional<std::int64_t> acknowledged, std::int64_t current) {
    return acknowledged.value_or(0) < current;
}

// Works on a copy and reads no clock: ages are measured from the stamp of `mac`, so the same input
// gives the same result.
AccountMacsDocument AccountMacsSync::merged(const AccountMacsDocument& stored, const AccountMac& mac) {
    AccountMacsDocument out{stored.v, {}};
    // An entry stamped exactly at the cutoff stays. This computer's own old entry can be dropped
    // here as well, and then the new stamp is used.
    const std::int64_t cutoff = mac.updatedAt - maxAgeMs;
    for (const auto& [key, entry] : stored.macs)
        if (entry.updatedAt >= cutoff) out.macs.emplace(key, entry);
    AccountMac written = mac;
    // A stamp only slightly newer than the held one is replaced by the held one. If nothing else
    // changed, the entry then compares equal and upsert can skip the write; without this, each
    // call with a new time would cause one.
    if (auto held = out.macs.find(mac.installationId);
        held != out.macs.end() && mac.updatedAt - held->second.updatedAt <= keepStampMs)
        written.updatedAt = held->second.updatedAt;
    // Added before the count below, so that replacing an entry does not count as a further one.
    out.macs.insert_or_assign(written.installationId, written);
    if (out.macs.size() > maxEntries) {
        // The pointers refer to nodes of out.macs, which therefore must not change until `kept` is
        // complete.
        std::vector<const AccountMac*> order;
        for (const auto& [key, entry] : out.macs) order.push_back(&entry);
        std::ranges::stable_sort(order, [](const AccountMac* a, const AccountMac* b) { return a->updatedAt > b->updatedAt; });
        std::map<std::string, AccountMac> kept;
        // One place is held back for the written entry, so it survives even when its stamp is
        // among the oldest. emplace leaves an existing key alone, so of two entries with the same
        // installationId the newer is kept.
        for (std::size_t i = 0; i < maxEntries - 1; ++i) kept.emplace(order[i]->installationId, *order[i]);
        kept.insert_or_assign(written.installationId, written);
        out.macs = std::move(kept);
    }
    return out;
}

std::optional<std::string> AccountMacsSync::putBody(std::string_view document, std::int64_t version) {
    // The app-sync write body; the meta goes out as its compact text, `tombstones`.
    return AppSyncClient::writeBody(document, nlohmann::json::parse(tombstones), version);
}

// Each round starts from a fresh fetch, so after a conflict the entry is merged into what the
// other writer stored instead of replacing it. Rounds follow one another without a pause.
std::expected<void, AccountMacsSync::Failure> AccountMacsSync::upsert(const AccountMac& mac,
                                                                      const Transport& transport) {
    for (int writes = 0;;) {
        auto fetched = transport.fetch();
        if (!fetched) return std::unexpected(fetched.error());
        AccountMacsDocument next = merged(fetched->document, mac);
        // Nothing to change is a success without a write. Comparing the entries is enough, because
        // merged carries `v` over as it was.
        if (next.macs == fetched->document.macs) return {};
        auto encoded = next.encoded();
        // The limit is in bytes of the encoded text. Failing to encode and being too long are
        // reported alike, and nothing is sent.
        if (!encoded || encoded->size() > maxBytes) return std::unexpected(Failure::unreadable());
        // The version must come from the same fetch as the merged document; a newer one could hide
        // another writer's change from the conflict check.
        auto status = transport.put(*encoded, fetched->version);
        if (!status) return std::unexpected(status.error());
        if (*status == 200) return {};
        // The live transport's 0 for a failed exchange ends here as http(0). Only 409 leads to
        // another round.
        if (*status != 409) return std::unexpected(Failure::http(*status));
        // Counts refused writes, not fetches: with a limit of 3, the third 409 ends the loop and
        // there is no fourth fetch.
        if (++writes == maxWrites) return std::unexpected(Failure::conflict());
    }
}

// Both functions capture `this`, so the Transport must not outlive this object.
AccountMacsSync::Transport AccountMacsSync::live() const {
    return Transport{
        [this] { return fetch(); },
        [this](std::string_view document, std::int64_t version) -> std::expected<int, Failure> {
            // Built anew for each write, so a retry uses the tokens and hub the session holds at
            // that moment.
            auto r = request("");
            if (!r) return std::unexpected(Failure::signedOut());
            // A write without its body would reach a versioned document: none goes.
            auto body = putBody(document, version);
            if (!body) return std::unexpected(Failure::unreadable());
            r->http.headers.emplace_back("Content-Type", "application/json");
            HttpClient::Response response = http_.put(r->http, *body);
            // A failed exchange is returned as status 0 rather than as an error; upsert turns it
            // into a Failure.
            if (response.error || response.notHTTP || response.status <= 0) return 0;
            return response.status;
        }};
}

// The temporary Transport lasts until the call it is passed to returns, which covers every round
// of the loop.
std::expected<void, AccountMacsSync::Failure> AccountMacsSync::upsert(const AccountMac& mac) const {
    return upsert(mac, live());
}

}  // namespace orlen
