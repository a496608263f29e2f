#include "DropboxCore/DropboxAPI.hpp"

#include <cmath>
#include <limits>

#include "DropboxCore/InternetDate.hpp"
#include "I18n/Utf8.hpp"

namespace orlen {

namespace {

std::string describe(DropboxAPI::Err::Kind kind, int status, const std::string& text) {
    using Kind = DropboxAPI::Err::Kind;
    switch (kind) {
        case Kind::http: return "Dropbox answered " + std::to_string(status) + ": " + text;
        case Kind::transport: return "could not reach Dropbox: " + text;
        case Kind::noToken: return "not signed in to Dropbox";
        case Kind::badPayload: return "Dropbox returned something unreadable";
        case Kind::reset: return "Dropbox asked for a fresh listing";
    }
    return {};
}

std::optional<DropboxAPI::Entry::Tag> tagOf(const json::Value& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text == "file") return DropboxAPI::Entry::Tag::file;
    if (text == "folder") return DropboxAPI::Entry::Tag::folder;
    if (text == "deleted") return DropboxAPI::Entry::Tag::deleted;
    return std::nullopt;
}

// A JSON number as a signed 64-bit integer (fractions cut off); 0 for
// anything else or out of range.
std::int64_t sizeOf(const json::Value& object) {
    auto it = object.find("size");
    if (it == object.end()) return 0;
    if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? static_cast<std::int64_t>(value)
                   : 0;
    }
    if (it->is_number_float()) {
        double value = std::trunc(it->get<double>());
        if (std::isfinite(value) && value >= -9.2e18 && value <= 9.2e18) return static_cast<std::int64_t>(value);
    }
    return 0;
}

std::optional<DropboxAPI::Entry> entryOf(const json::Value& object) {
    auto member = [&](const char* key) -> const json::Value* {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    };
    const json::Value* tagValue = member(".tag");
    auto tag = tagValue ? tagOf(*tagValue) : std::nullopt;
    if (!tag) return std::nullopt;
    auto display = json::stringMember(object, "path_display");
    if (!display) return std::nullopt;
    auto lower = json::stringMember(object, "path_lower");
    if (!lower) return std::nullopt;
    DropboxAPI::Entry entry;
    entry.tag = *tag;
    entry.pathDisplay = std::move(*display);
    entry.pathLower = std::move(*lower);
    entry.size = sizeOf(object);
    entry.id = json::stringMember(object, "id").value_or("");
    entry.contentHash = json::stringMember(object, "content_hash");
    if (auto modified = json::stringMember(object, "client_modified")) entry.clientModified = InternetDate::parse(*modified);
    return entry;
}

std::string withLeadingSlash(std::string_view path) {
    if (path.starts_with('/')) return std::string(path);
    return "/" + std::string(path);
}

}  // namespace

DropboxAPI::Err::Err(Kind kind, int status, std::string text)
    : kind_(kind), status_(status), text_(std::move(text)), description_(describe(kind_, status_, text_)) {}

DropboxAPI::DropboxAPI(TokenSource token, DropboxSession session, double timeout, ExpiredHandler onExpired)
    : functions_(std::make_shared<const Functions>(Functions{std::move(token), std::move(onExpired)})),
      session_(std::move(session)),
      timeout_(timeout) {}

json::Value DropboxAPI::send(std::string_view endpoint, const std::optional<json::Value>& arguments,
                             const std::string& token) const {
    HttpClient::Request request;
    request.url = session_.apiBase.origin() + "/2/" + std::string(endpoint);
    request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
    request.totalLimit = timeout_ + waitMargin;
    request.maxBody = HttpClient::jsonBodyCap;
    std::string body = "null";
    if (arguments) {
        // Arguments that do not serialise (text that is not UTF-8) go as no body.
        try {
            body = arguments->dump();
        } catch (const json::Value::exception&) {
            body.clear();
        }
    }
    HttpClient::Response response = session_.client->post(request, body);
    if (response.error) throw Err::transport(*response.error);
    if (response.status == 200) {
        auto parsed = json::parse(response.body);
        if (!parsed || !parsed->is_object()) throw Err::badPayload();
        return std::move(*parsed);
    }
    std::string text = unicode::withReplacements(std::string_view(response.body).substr(0, bodyPrefix));
    if (response.status == 409 && text.find("\"reset\"") != std::string::npos) throw Err::reset();
    throw Err::http(response.status, std::move(text));
}

json::Value DropboxAPI::call(std::string_view endpoint, const std::optional<json::Value>& arguments) const {
    auto token = functions_->token();
    if (!token) throw Err::noToken();
    try {
        return send(endpoint, arguments, *token);
    } catch (const Err& failure) {
        bool expired = failure.kind() == Err::Kind::http && failure.status() == 401 && functions_->onExpired &&
                       failure.text().find("expired_access_token") != std::string::npos;
        if (!expired) throw;
    }
    functions_->onExpired(*token);
    auto next = functions_->token();
    if (!next) throw Err::noToken();
    return send(endpoint, arguments, *next);
}

std::string DropboxAPI::listingPath(std::string_view path) {
    if (path.empty() || path == "/") return {};
    return withLeadingSlash(path);
}

DropboxAPI::Page DropboxAPI::listFolder(std::string_view path, bool recursive) const {
    json::Value arguments = {{"path", listingPath(path)},
                             {"recursive", recursive},
                             {"include_deleted", false},
                             {"include_non_downloadable_files", false},
                             {"limit", pageLimit}};
    return page(call("files/list_folder", arguments));
}

DropboxAPI::Page DropboxAPI::listFolderContinue(const std::string& cursor) const {
    return page(call("files/list_folder/continue", json::Value{{"cursor", cursor}}));
}

DropboxAPI::Page DropboxAPI::listAll(std::string_view path) const {
    Page all = listFolder(path, true);
    while (all.hasMore) {
        Page next = listFolderContinue(all.cursor);
        all.entries.insert(all.entries.end(), std::make_move_iterator(next.entries.begin()),
                           std::make_move_iterator(next.entries.end()));
        all.cursor = std::move(next.cursor);
        all.hasMore = next.hasMore;
    }
    return all;
}

std::string DropboxAPI::temporaryLink(std::string_view path) const {
    json::Value answer = call("files/get_temporary_link", json::Value{{"path", withLeadingSlash(path)}});
    auto link = json::stringMember(answer, "link");
    if (!link || !HttpClient::isValidURL(*link)) throw Err::badPayload();
    return *link;
}

DropboxAPI::Account DropboxAPI::currentAccount() const {
    json::Value answer = call("users/get_current_account", std::nullopt);
    Account account;
    account.accountID = json::stringMember(answer, "account_id").value_or("");
    account.email = json::stringMember(answer, "email").value_or("");
    if (auto name = answer.find("name"); name != answer.end() && name->is_object())
        account.displayName = json::stringMember(*name, "display_name").value_or("");
    return account;
}

DropboxAPI::Page DropboxAPI::page(const json::Value& answer) {
    auto entries = answer.find("entries");
    auto cursor = json::stringMember(answer, "cursor");
    if (entries == answer.end() || !entries->is_array() || !cursor) throw Err::badPayload();
    for (const auto& element : *entries)
        if (!element.is_object()) throw Err::badPayload();
    Page out;
    out.cursor = std::move(*cursor);
    if (auto more = answer.find("has_more"); more != answer.end() && more->is_boolean()) out.hasMore = more->get<bool>();
    out.entries.reserve(entries->size());
    for (const auto& element : *entries)
        if (auto entry = entryOf(element)) out.entries.push_back(std::move(*entry));
    return out;
}

}  // namespace orlen
