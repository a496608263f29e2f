#pragma once
// Sets (or, with nullptr, removes) an environment variable for a scope and
// puts back what it was.
#include <cstdlib>
#include <optional>
#include <string>

namespace orlen::test {

struct EnvScope {
    std::string name;
    std::optional<std::string> old;
    EnvScope(const char* n, const char* v) : name(n) {
        if (const char* o = std::getenv(n)) old = o;
        if (v) setenv(n, v, 1);
        else unsetenv(n);
    }
    ~EnvScope() {
        if (old) setenv(name.c_str(), old->c_str(), 1);
        else unsetenv(name.c_str());
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;
};

}  // namespace orlen::test
