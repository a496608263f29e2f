/*
 * Looks up single fields of user accounts through getpwuid_r, with one shared helper that owns the
 * buffer and grows it on demand.
 */
#include "Platform/Accounts.hpp"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace orlen {

namespace {
// One field of the account entry of `uid`, or none.
template <class Field>
std::optional<std::string> entryField(unsigned uid, Field field) {
    std::vector<char> buffer(1024);
    for (;;) {
        passwd entry {};
        passwd* found = nullptr;
        int rc = ::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found);
        // The buffer grows 1024, 4096 and so on up to 1048576 bytes; ERANGE at that size gives
        // none.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (rc != 0 || !found || !(found->*field)) return std::nullopt;
        // Copied because the field points into buffer, which ends here.
        return std::string(found->*field);
    }
}
}  // namespace

std::optional<std::string> Accounts::loginName(unsigned uid) { return entryField(uid, &passwd::pw_name); }

std::optional<std::string> Accounts::ownRealName() { return entryField(::getuid(), &passwd::pw_gecos); }

}  // namespace orlen
