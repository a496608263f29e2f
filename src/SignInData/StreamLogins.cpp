/*
 * Keeps one login per service id on the keyring through the injected KeychainItems, with base()
 * naming the item for each call. Single and batch reads both pass the keyring's answer through
 * storedOf, so they judge an item alike. Saving and forgetting hand back a plain status, which
 * describe turns into a sentence for the user.
 */
#include "SignInData/StreamLogins.hpp"

#include "Platform/Clock.hpp"

namespace orlen {

// Compares only the field that goes with the kind, so two unreadable values differ by status alone
// and two none values are equal.
bool StreamLogins::Stored::operator==(const Stored& other) const {
    if (kind != other.kind) return false;
    if (kind == Kind::saved) return login == other.login;
    if (kind == Kind::unreadable) return status == other.status;
    return true;
}

StreamLogins::StreamLogins(KeychainItems& items, std::string group, const Clock& clock, std::string service)
    : items_(items), group_(std::move(group)), clock_(clock), service_(std::move(service)) {}

// Reads, updates, adds and removals must all start from these same attributes, or a save would
// write an item that a read does not find.
KeychainQuery StreamLogins::base(const std::string& id) const {
    KeychainQuery query;
    query.service = service_;
    query.account = id;
    query.group = group_;
    query.sync = KeychainQuery::Sync::yes;
    query.home = "dp";
    return query;
}

namespace {

StreamLogins::Stored storedOf(const KeychainItems::Found& found) {
    using Stored = StreamLogins::Stored;
    if (found.status == KeychainStatus::itemNotFound) return Stored::none();
    if (found.status != KeychainStatus::success) return Stored::unreadable(found.status);
    if (auto login = StreamLoginContract::decode(found.data)) return Stored::saved(std::move(*login));
    // The item exists but its bytes are no login, so it reads as unreadable rather than none, and
    // describe offers replacing it.
    return Stored::unreadable(KeychainStatus::decode);
}

}  // namespace

StreamLogins::Stored StreamLogins::read(const std::string& id) { return storedOf(items_.copyMatching(base(id))); }

std::vector<StreamLogins::Stored> StreamLogins::readEach(const std::vector<std::string>& ids) {
    std::vector<KeychainQuery> queries;
    queries.reserve(ids.size());
    for (const std::string& id : ids) queries.push_back(base(id));
    std::vector<Stored> out;
    out.reserve(ids.size());
    for (const KeychainItems::Found& found : items_.copyEach(queries)) out.push_back(storedOf(found));
    return out;
}

int StreamLogins::save(const std::string& user, const std::string& pass, const std::string& id) {
    // The date is counted from the contract's referenceEpoch, not from the clock's own zero.
    const Login login{user, pass, clock_.wall() - StreamLoginContract::referenceEpoch, device};
    const auto data = StreamLoginContract::encode(login);
    if (!data) return refused;
    const int updated = items_.update(base(id), *data);
    // Only a missing item leads on to an add; success or any other failure is the final answer.
    if (updated != KeychainStatus::itemNotFound) return updated;
    KeychainQuery item = base(id);
    item.label = "Orlen Player: " + id + " login";
    return items_.add(item, *data);
}

int StreamLogins::forget(const std::string& id) { return items_.remove(base(id)); }

std::string StreamLogins::describe(int status) {
    switch (status) {
        case KeychainStatus::success:
            return "Saved in your keyring on this computer.";
        case KeychainStatus::decode:
            return "The saved login could not be read. Change it to replace it.";
        case KeychainStatus::interactionNotAllowed:
            return "Unlock your keyring, then try again.";
        default:
            return "The keychain did not answer (status " + std::to_string(status) + "). Try again.";
    }
}

}  // namespace orlen
