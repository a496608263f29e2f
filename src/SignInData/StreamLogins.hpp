#pragma once
// The stream logins on the keyring: one generic item per streaming service,
// holding the JSON of its login (StreamLoginContract), under one keyring
// service. An item is named by six attributes: the service, the account (the
// streaming service's id), "group" (the publisher key's id and the bundle
// identifier), "sync" "true" and "home" "dp". No desktop keyring carries an
// item to other computers, so "sync" is only part of the item's name here.
//
// Statuses are the keyring's numbers (KeychainItems), returned, never raised;
// nothing is cached and nothing is logged: the keyring is the only state.
// Synchronous, on the caller's thread (the main thread).
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "ChannelKeys/StreamLoginContract.hpp"
#include "Platform/KeychainItems.hpp"

namespace orlen {

class Clock;

class StreamLogins {
public:
    using Login = StreamLoginContract::Login;

    // The keyring's answer when the contract refuses a login (a blank user,
    // an empty password): nothing was asked of the keyring.
    static constexpr int refused = -50;
    // This copy cannot use the keyring access group; no keyring here says so.
    static constexpr int missingEntitlement = -34018;
    static constexpr const char* device = StreamLoginContract::computerDevice;

    // What a read finds.
    struct Stored {
        enum class Kind { saved, unreadable, none };
        Kind kind = Kind::none;
        Login login;     // with `saved`
        int status = 0;  // with `unreadable`

        static Stored saved(Login login) { return {Kind::saved, std::move(login), 0}; }
        static Stored unreadable(int status) { return {Kind::unreadable, {}, status}; }
        static Stored none() { return {}; }
        bool operator==(const Stored& other) const;
    };

    // The access group of a build whose publisher key has the id `keyID`.
    static std::string accessGroup(const std::string& keyID) { return keyID + ".com.marivone.orlen"; }

    // `clock` dates the saves. `service`: the keyring service of every item.
    StreamLogins(KeychainItems& items, std::string group, const Clock& clock,
                 std::string service = StreamLoginContract::keychainService);

    const std::string& service() const { return service_; }
    const std::string& group() const { return group_; }

    // The item of the streaming service `id`: the six naming attributes.
    KeychainQuery base(const std::string& id) const;
    // Never asks the user to unlock the keyring: a locked one answers
    // `unreadable(-25308)`. Data that is not a login reads `unreadable(-26275)`.
    Stored read(const std::string& id);
    // What `read` finds for each id, in order, asked of the keyring at once.
    std::vector<Stored> readEach(const std::vector<std::string>& ids);
    // Saves {user, pass, now, `device`}: -50 for a login the contract refuses,
    // before any keyring call; else replaces the data of the existing item
    // (its label stays), or adds one labelled "Orlen Player: <id> login".
    int save(const std::string& user, const std::string& pass, const std::string& id);
    // Deletes the item of `id` (`base(id)`): 0 and -25300 both mean it is gone.
    int forget(const std::string& id);

    // The sentence for a status, for the user.
    static std::string describe(int status);

private:
    KeychainItems& items_;
    std::string group_;
    const Clock& clock_;
    std::string service_;
};

}  // namespace orlen
