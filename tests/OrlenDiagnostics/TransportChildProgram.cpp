// A process that sends one spooled report and then waits to be killed:
//   diag-transport-child <diagnostics folder> <port> <uploader> <runtime folder> <name>
// Its transport starts the upload and the process blocks on its standard
// input until the test kills it or closes the pipe.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "OrlenDiagnostics/DiagTransport.hpp"

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    namespace fs = std::filesystem;
    const fs::path diag = argv[1];
    orlen::DiagTransport::Config config;
    config.endpoint = orlen::DiagEndpoint::loopback(static_cast<std::uint16_t>(std::atoi(argv[2])), "/diagnostics");
    config.sessionIdentifier = "com.marivone.orlen.diagnostics";
    config.resourceTimeout = 20;
    config.journal = diag / "uploads";
    config.running.uploader = argv[3];
    config.running.runtimeDir = argv[4];
    config.running.cacheDir = argv[4];
    auto transport = orlen::DiagTransport::make(
        config, orlen::DiagOutbox(diag / "outbox", {}), orlen::CodeStore(diag / "codes.json", {}),
        [] { return 1'700'000'000.0; }, [] { return true; }, {});
    transport->activate({});
    transport->send(argv[5], {});
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
