#pragma once
// A D-Bus daemon of the test's own (the project's test configuration) and a
// connection to it; the daemon ends with the test, also when the test stops
// early.
#include <gio/gio.h>

#include <string>

#include "Platform/SystemBus.hpp"

namespace orlen::test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    // The test's own connection to the bus.
    GDBusConnection* connection() const { return control_.get(); }

    // Makes `name` owned by the test's connection (false when the bus refused).
    bool own(const char* name);
    // Emits a signal from the test's connection.
    void emit(const char* path, const char* interface, const char* signal, GVariant* params);

    // Ends a child process the way the bus ends: SIGTERM, then waits.
    static void end(GSubprocess* process);
    // A child setup that ends the child when the test process ends.
    static void endWithTheTest(gpointer);

private:
    std::string address_;
    bus::GPtr<GSubprocess> daemon_;
    bus::GPtr<GDBusConnection> control_;
};

}  // namespace orlen::test
