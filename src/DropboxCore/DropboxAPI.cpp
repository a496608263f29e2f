/*
 * Sends each operation as a JSON POST and turns its answer into a value or an Err. Operations go
 * through `call`, which fetches the token and repeats a request once after an expired one, and
 * `send`, which makes a single request and sorts its failures. Listing answers then go to `page`,
 * the small ones to `answerObject`. An Err builds its sentence when it is made, so callers can
 * show it as it is.
 */
#include "DropboxCore/DropboxAPI.hpp"

#include "I18n/Utf8.hpp"

namespace orlen {

namespace {

// Builds the sentence from the kind first, then from the status or the reach. `text` is shown only
// for an unclassified transport failure; for a 409 it is merely searched.
std::string describe(DropboxAPI::Err::Kind kind, int status, const std::string& text, DropboxAPI::Err::Reach reach) {
    using Kind = DropboxAPI::Err::Kind;
    using Reach = DropboxAPI::Err::Reach;
    const std::string answered = "(it answered " + std::to_string(status) + ")";
    switch (kind) {
        case Kind::http:
            if (status == 401 || status == 403)
                return "Dropbox refused this computer's sign-in " + answered + "; sign in to Dropbox again in Settings";
            if (status == 429) return "Dropbox is limiting requests " + answered + "; try again in a few minutes";
            if (status >= 500) return "Dropbox's service is not working " + answered + "; try again later";
            // Dropbox answers 409 for errors of the endpoint itself and names them in the body, so
            // the status alone does not tell a missing folder from other refusals.
            if (status == 409 && text.find("not_found") != std::string::npos)
                return "the folder is no longer in this Dropbox " + answered;
            return "Dropbox refused the request " + answered;
        case Kind::transport:
            switch (reach) {
                case Reach::unresolved:
                    return "this computer cannot find Dropbox's address; check that it is online";
                case Reach::refused: return "nothing answered at Dropbox's address; it may be down, try again later";
                case Reach::timedOut: return "Dropbox did not answer in time; try again later";
                // Leaves the inner switch for the general sentence below, which quotes the
                // message.
                case Reach::other: break;
            }
            return "the connection to Dropbox failed (" + text + ")";
        case Kind::noToken: return "not signed in to Dropbox; sign in in Settings";
        case Kind::badPayload: return "Dropbox returned something unreadable";
        case Kind::reset: return "Dropbox asked for a fresh listing";
    }
    return {};
}

// A small answer (a link, an account) read as an object, else badPayload.
json::Value answerObject(const std::string& text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) throw DropboxAPI::Err::badPayload();
    return std::move(*parsed);
}

// "Photos" becomes "/Photos", "/Photos" stays as it is, and an empty path becomes "/".
std::string withLeadingSlash(std::string_view path) {
    if (path.starts_with('/')) return std::string(path);
    return "/" + std::string(path);
}

}  // namespace

// `describe` reads the members, not the parameters, because `text` has been moved from by then.
// This relies on description_ being declared last in the class, since members are initialised in
// order of declaration.
DropboxAPI::Err::Err(Kind kind, int status, std::string text, Reach reach)
    : kind_(kind),
      reach_(reach),
      status_(status),
      text_(std::move(text)),
      description_(describe(kind_, status_, text_, reach_)) {}

// Should several flags be set, the first in this order decides; with none set the reach is `other`
// and the message is shown.
DropboxAPI::Err DropboxAPI::Err::transport(const HttpClient::Response& response) {
    return transport(response.error.value_or(""), response.unresolved        ? Reach::unresolved
                                                  : response.couldNotConnect ? Reach::refused
                                                  : response.timedOut        ? Reach::timedOut
                                                                             : Reach::other);
}

// Both functions go into one shared constant object, so copies of the client use the same token
// source, with whatever state it keeps.
DropboxAPI::DropboxAPI(TokenSource token, DropboxSession session, double timeout, ExpiredHandler onExpired)
    : functions_(std::make_shared<const Functions>(Functions{std::move(token), std::move(onExpired)})),
      session_(std::move(session)),
      timeout_(timeout) {}

std::string DropboxAPI::send(std::string_view endpoint, const std::optional<json::Value>& arguments,
                             const std::string& token) const {
    HttpClient::Request request;
    // The endpoint comes without a leading slash: "files/list_folder" gives the origin followed by
    // "/2/files/list_folder".
    request.url = session_.apiBase.origin() + "/2/" + std::string(endpoint);
    request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
    // With the default timeout this is 60 + 5 = 65 seconds.
    request.totalLimit = timeout_ + waitMargin;
    request.maxBody = HttpClient::jsonBodyCap;
    if (stop_) request.abandon = stop_->flag();
    // An endpoint without arguments still gets a JSON body, the literal null, to match the content
    // type sent.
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
    // Tested before the status, because a request that broke off has no complete answer to judge.
    if (response.error) throw Err::transport(response);
    if (response.status == 200) return std::move(response.body);
    // Cutting at 300 bytes can split a character, so broken UTF-8 is replaced before the text is
    // kept.
    std::string text = unicode::withReplacements(std::string_view(response.body).substr(0, bodyPrefix));
    // A reset means that the cursor is no longer good and the listing must start again from
    // listFolder. It gets its own kind so that callers can tell it from other 409 answers. The
    // quotes make the match a whole JSON string, not part of a longer word.
    if (response.status == 409 && text.find("\"reset\"") != std::string::npos) throw Err::reset();
    throw Err::http(response.status, std::move(text));
}

std::string DropboxAPI::call(std::string_view endpoint, const std::optional<json::Value>& arguments) const {
    auto token = functions_->token();
    if (!token) throw Err::noToken();
    try {
        return send(endpoint, arguments, *token);
    } catch (const Err& failure) {
        // Only a 401 that names the expired token is worth a second try, and only with a handler
        // to act on it; any other failure is rethrown unchanged.
        bool expired = failure.kind() == Err::Kind::http && failure.status() == 401 && functions_->onExpired &&
                       failure.text().find("expired_access_token") != std::string::npos;
        if (!expired) throw;
    }
    // The handler is given the rejected token, so it can tell whether that token has been replaced
    // meanwhile. It must run before the source is asked again, or the source could hand out the
    // same token.
    functions_->onExpired(*token);
    auto next = functions_->token();
    if (!next) throw Err::noToken();
    // Outside the try block, so a second failure goes to the caller and one call makes at most two
    // requests.
    return send(endpoint, arguments, *next);
}

std::string DropboxAPI::listingPath(std::string_view path) {
    // Dropbox names the root with an empty path and refuses "/".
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
    // The cursor alone is sent, as it stands for the path and options of the first request.
    return page(call("files/list_folder/continue", json::Value{{"cursor", cursor}}));
}

DropboxAPI::Page DropboxAPI::listAll(std::string_view path) const {
    Page all = listFolder(path, true);
    // Continues on hasMore and not on the entry count, since a page may be empty with more to
    // follow. An error from a later page leaves through here and drops what was gathered.
    while (all.hasMore) {
        Page next = listFolderContinue(all.cursor);
        all.entries.insert(all.entries.end(), std::make_move_iterator(next.entries.begin()),
                           std::make_move_iterator(next.entries.end()));
        // The cursor moves on with each page; the one returned at the end marks the state after
        // the whole listing.
        all.cursor = std::move(next.cursor);
        all.hasMore = next.hasMore;
    }
    return all;
}

std::string DropboxAPI::temporaryLink(std::string_view path) const {
    json::Value answer = answerObject(call("files/get_temporary_link", json::Value{{"path", withLeadingSlash(path)}}));
    auto link = json::stringMember(answer, "link");
    // An answer without a usable address fails here, rather than later in whatever downloads from
    // it.
    if (!link || !HttpClient::isValidURL(*link)) throw Err::badPayload();
    return *link;
}

DropboxAPI::Account DropboxAPI::currentAccount() const {
    json::Value answer = answerObject(call("users/get_current_account", std::nullopt));
    Account account;
    // Missing fields become empty text instead of an error, so a partly filled account is still
    // returned; only an answer that is not an object fails.
    account.accountID = json::stringMember(answer, "account_id").value_or("");
    account.email = json::stringMember(answer, "email").value_or("");
    if (auto name = answer.find("name"); name != answer.end() && name->is_object())
        account.displayName = json::stringMember(*name, "display_name").value_or("");
    return account;
}

}  // namespace orlen
