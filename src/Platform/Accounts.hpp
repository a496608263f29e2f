#pragma once
// The accounts the user database knows, by number.
#include <optional>
#include <string>

namespace orlen {

struct Accounts {
    // The login name of the account `uid`; nullopt when the database does not know it.
    static std::optional<std::string> loginName(unsigned uid);
    // The real-name field of this process's own account (its whole text,
    // commas and all); nullopt when the database does not know it.
    static std::optional<std::string> ownRealName();
};

}  // namespace orlen
