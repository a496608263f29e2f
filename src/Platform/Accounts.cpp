#include "Platform/Accounts.hpp"

#include <cerrno>
#include <pwd.h>
#include <vector>

namespace orlen {

std::optional<std::string> Accounts::loginName(unsigned uid) {
    std::vector<char> buffer(1024);
    for (;;) {
        passwd entry {};
        passwd* found = nullptr;
        int rc = ::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (rc != 0 || !found || !found->pw_name) return std::nullopt;
        return std::string(found->pw_name);
    }
}

}  // namespace orlen
