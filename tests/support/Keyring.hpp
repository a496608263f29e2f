#pragma once
// The test session's keyring: whether a test may use it, D-Bus calls past
// libsecret, and a bus name that never answers.
#include <memory>
#include <string>

#include <gio/gio.h>

namespace orlen::test {

// A method call on the session bus (not auto-starting anything); the reply, or
// null with `error` set. Takes `parameters` (floating references are sunk).
GVariant* busCall(const char* destination, const char* path, const char* interface, const char* method,
                  GVariant* parameters, std::string& error);

// Why this process must leave the session's keyring alone, or empty when it
// may use it: only the suite's private session bus (which offers no activatable
// services) with its throwaway keyring will do, never a user's own session.
std::string keyringUnusable();

// A collection of the test's own on the session's gnome-keyring, made and
// unlocked with a password through gnome-keyring's own interface (the
// standard one would prompt), so locking it touches no collection other tests
// use. Deleted with this object.
class PasswordCollection {
public:
    explicit PasswordCollection(const std::string& label);
    ~PasswordCollection();
    PasswordCollection(const PasswordCollection&) = delete;
    PasswordCollection& operator=(const PasswordCollection&) = delete;
    // The collection's object path; empty when it could not be made (`error` says why).
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    // Locks it over D-Bus (no prompt); false when the service refused.
    bool lock();
    // Unlocks it with its password; false when the service refused.
    bool unlock();
    // Whether the Secret Service says it is locked now.
    bool locked();

private:
    GVariant* password();
    std::string path_;
    std::string error_;
};

// A connection of its own that owns a unique well-known name on the session
// bus and swallows every method call sent to it without a reply.
class SilentBusName {
public:
    SilentBusName();
    ~SilentBusName();
    SilentBusName(const SilentBusName&) = delete;
    SilentBusName& operator=(const SilentBusName&) = delete;
    const std::string& name() const { return name_; }
    bool owned() const { return owned_; }

private:
    GDBusConnection* connection_ = nullptr;
    guint filter_ = 0;
    std::string name_;
    bool owned_ = false;
};

}  // namespace orlen::test
