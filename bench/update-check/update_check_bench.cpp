// bench_update_check SEAL_TOOL: a whole update check of a 134 MB update from a
// loopback TLS feed, beside its peer in the same run (see run). Prints
// "<figure> <value> <unit>".
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "Core/Base64.hpp"
#include "Core/Bytes.hpp"
#include "Core/Sha256.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"
#include "QXUSwap/Seal.hpp"
#include "UpdaterService/QXUpdateFlow.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"
#include "support/FakeService.hpp"
#include "support/FileBytes.hpp"
#include "support/UpdateRelease.hpp"

namespace fs = std::filesystem;
using orlen::bench::quoted;
using orlen::bench::shell;

namespace {

// Applies to the check and to its peer alike, so both get the same number of tries.
constexpr int kRounds = 3;

// Passes the round number to the work. Both callers build folder names from it, so no round meets
// the files of the one before.
double best(const std::function<void(int)>& work) { return orlen::bench::bestSeconds(kRounds, work); }

// Stands in for the application around the updater. Its calls do nothing, so a flow that asks to
// quit or exit cannot end the benchmark before its figures are printed.
class NoShell final : public qx::UpdateShell {
public:
    void endModalSessions() override {}
    void quit() override {}
    void willTerminate() override {}
    void exit(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_update_check SEAL_TOOL\n");
        return 64;
    }
    const std::string sealTool = argv[1];
    // Everything the run writes itself goes under this one folder, named by process so that
    // parallel runs stay apart and one removal at the end clears it.
    const fs::path top = fs::temp_directory_path() / ("orlen-bench-check-" + std::to_string(::getpid()));
    const fs::path home = top / "home";
    const fs::path installed = home / ".local/opt/Orlen Player";
    orlen::test::writeFile(installed / qx::BundleIdentity::kExecutable, "#!/bin/sh\n", fs::perms(0755));
    // The installed identity must be older than the feed's, or there is nothing to stage: 1.3.9
    // build 56 here against 1.4.0 build 57 below.
    orlen::test::writeFile(installed / qx::BundleIdentity::kRelativePath,
                           qx::BundleIdentity{"com.marivone.orlen", "Orlen Player", "1.3.9", "56"}.json());

    // One key pair serves the whole run: it seals the tree and signs the archive, and its public
    // half goes into the service's configuration as publisher key and team. These have to agree
    // for the update to be accepted.
    const auto key = qx::Seal::KeyPair::generate();
    // 134u << 20 is 140,509,184 bytes.
    orlen::bench::layUpdateTree(top / "src/Orlen Player", 1500, 134u << 20);
    // Sealing comes before packing, so that the seal travels inside the archive. A returned value
    // is the reason for a failure.
    if (auto why = qx::Seal::seal((top / "src/Orlen Player").string(), key)) {
        std::fprintf(stderr, "seal: %s\n", why->c_str());
        return 1;
    }
    const fs::path archive = top / "update.tar.zst";
    // Packing from inside src puts "Orlen Player" at the top of the archive, where the peer looks
    // for it after unpacking.
    shell("tar --zstd -cf " + quoted(archive) + " -C " + quoted(top / "src") + " .");
    // Served, hashed and signed from this one string, so the digest and signature in the feed
    // match the bytes that are downloaded.
    const std::string body = orlen::test::slurp(archive);

    auto ca = orlen::test::TestCA::make(top / "ca");
    orlen::test::FakeService server(&ca);
    server.route("/dl/update.tar.zst", orlen::test::FakeReply{200, {}, body});
    // The feed names the server's own address, so it can be composed only once the server exists.
    server.route("/orlen-player/appcast.json",
                 orlen::test::FakeReply::json(R"({"version":"1.4.0","build":57,"url":")" + server.origin() +
                                              R"(/dl/update.tar.zst","sha256":")" + orlen::Sha256::hex(body) +
                                              R"(","signature":")" +
                                              orlen::Base64::encode(orlen::asBytes(*qx::Seal::sign(key, body))) +
                                              "\"}"));

    orlen::HttpClient::Options options;
    // The server's certificate comes from the test authority, which no system store knows; curl is
    // given the same file below.
    options.extraCAFile = ca.certificate();
    orlen::HttpClient http(options);
    orlen::Defaults store("com.marivone.orlen", top / "prefs", orlen::Defaults::Mode::File);
    // Held once staged: the figure is the check, not an install.
    store.set(orlen::UpdaterServiceSettings::autoInstall.key(), false);
    orlen::SerialQueue q("qx.update");
    orlen::ManualTimeline clock;
    const orlen::EnvMap environment{{"HOME", home.string()}, {"XDG_RUNTIME_DIR", (top / "run").string()}};
    NoShell noShell;
    // Combined over all rounds, so a single round that stages nothing voids the figure.
    bool staged = true;

    // The timed work includes building the flow and the service and tearing them down, as well as
    // the check.
    const double check = best([&](int round) {
        qx::QXUpdateService::Config config;
        config.feedBase = server.origin();
        config.teamID = qx::Seal::keyID(key.publicKey);
        config.publisherKeys = {key.publicKey};
        // A fresh staging folder per round makes each one download and unpack again, where a
        // shared one could already hold the update.
        config.stagingRoot = (top / ("staging" + std::to_string(round))).string();
        config.bundlePath = installed.string();
        config.home = home.string();
        config.lockRoot = (top / "locks").string();
        // The flow and the service each need a reference to the other. As members of one object
        // both have an address before either is built, and they are constructed in place, so the
        // references hold. The flow is built first and may keep its reference to the service but
        // not use it yet.
        struct Updater {
            qx::QXUpdateFlow flow;
            qx::QXUpdateService service;
        };
        Updater u{qx::QXUpdateFlow{qx::QXUpdateFlow::Parts{
                      .service = u.service, .shell = noShell, .clock = clock, .environment = environment, .options = {}}},
                  qx::QXUpdateService{qx::QXUpdateService::Parts{.config = config, .http = http, .store = store,
                                                                .q = q, .environment = environment, .clock = clock,
                                                                .sessionBus = nullptr, .flow = u.flow}}};
        u.service.connect("orlen-player", [] { return false; });
        // Runs on the queue the service was given and waits for the block to return, so the
        // question on the next line comes after the check.
        q.sync([&] { u.flow.runCheck(false); });
        staged = staged && u.service.hasPendingUpdate();
    });
    // A check that stops early is quick, so its time would say nothing about a full one.
    if (!staged) {
        std::printf("check_s NOT MEASURED: the check did not stage the update\n");
        return 1;
    }

    // The same stages by ordinary tools, one after another: download, digest, unpack, verify the
    // seal.
    const double peer = best([&](int round) {
        const fs::path file = top / ("curl" + std::to_string(round));
        const fs::path into = top / ("tar" + std::to_string(round));
        fs::create_directories(into);
        shell("curl -s --cacert " + quoted(ca.certificate()) + " -o " + quoted(file) + " " + server.origin() +
              "/dl/update.tar.zst");
        shell("openssl dgst -sha256 " + quoted(file) + " >/dev/null");
        shell("tar --zstd -xf " + quoted(file) + " -C " + quoted(into));
        // The seal is checked for validity only: the benchmark's key is none
        // the tool was built with, so it runs without a team.
        shell(orlen::bench::quoted(sealTool) + " verify " + quoted(into / "Orlen Player") + " >/dev/null");
        fs::remove(file);
    });
    std::printf("check_s %.3f s\n", check);
    std::printf("peer_s %.3f s\n", peer);
    // Below 1 the check is the quicker: 1.2 s against 1.5 s prints 0.80 x.
    std::printf("check_share_of_peer %.2f x\n", check / peer);
    fs::remove_all(top);
    return 0;
}
