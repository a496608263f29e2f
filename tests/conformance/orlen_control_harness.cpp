// orlen-control-harness: the real control server in a folder of its own, so a
// phone build (or orlen-remote-kit) can be checked without the player.
//
//   orlen-control-harness FOLDER [--name NAME] [--clock-offset SECONDS]
//                         [--relay ORIGIN [--relay-ca FILE]] [--account-secret-hex HEX]
//
// With an account secret, phones of the same account pair with its code
// whether or not a pairing window is open.
//
// Keeps its identity and "remote-pairings.json" in FOLDER, listens on
// 127.0.0.1 over TLS, opens a pairing window and prints
//   url https://127.0.0.1:<port>
//   fingerprint <64 hex>
//   code <six digits>
//   link orlen://pair?...
//   blackhole https://127.0.0.1:<port>   (takes connections, never answers)
//   swallower http://127.0.0.1:<port>    (reads a request, never answers; then
//                                         prints "swallowed <its X-Orlen-Sig or ->")
// then reads commands line by line from standard input until it closes:
//   delay SECONDS   answers commands other than state reads after SECONDS
//                   (0: at once); past the phone's wait, a reply is lost
//   code            opens a new pairing window and prints "code <digits>"
//   clock SECONDS   the verifier's and the pairing codes' clock runs SECONDS
//                   ahead (negative: behind)
//   seen            prints "seen <n>": commands carried out so far
//   links           (with --relay) a relay link for every paired phone that
//                   has none; prints "links <n>" once all are connected
// Every command is answered "ok" (after its own line) or "error: <why>".
// Each carried-out command is answered with the state {"note": <command word>}.
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <utility>

#include <boost/asio.hpp>

#include "ControlIdentity/IdentityStore.hpp"
#include "ControlNetwork/ControlServer.hpp"
#include "ControlNetwork/ControlTLS.hpp"
#include "ControlNetwork/JSONPairingStore.hpp"
#include "ControlNetwork/PairingService.hpp"
#include "ControlNetwork/RelayLink.hpp"
#include "Core/Hex.hpp"
#include "MediaControl/AccountPairingCode.hpp"
#include "MediaControl/ControlLog.hpp"
#include "MediaControl/PairingLink.hpp"
#include "MediaControl/RequestVerifier.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"

using namespace orlen;

namespace {

std::optional<double> number(const std::string& text) {
    try {
        std::size_t used = 0;
        double value = std::stod(text, &used);
        if (used != text.size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Lines come from the command reader, the main loop and the swallower.
void say(const std::string& line) {
    static std::mutex lock;
    std::lock_guard held(lock);
    std::cout << line << std::endl;
}

// The value of a header in a request head, by name in any case.
std::string headerIn(const std::string& head, const std::string& lowerName) {
    std::size_t at = 0;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(at, end - at);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (name == lowerName) {
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                return value;
            }
        }
        at = end + 2;
    }
    return "-";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orlen-control-harness FOLDER [--name NAME] [--clock-offset SECONDS]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // The server's and the relay links' own lines, for a failed run's report.
    ControlLog::setSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    std::string name = "Harness";
    std::optional<std::string> relayOrigin;
    std::optional<std::filesystem::path> relayCA;
    std::optional<Bytes> accountSecret;
    std::atomic<double> offset{0};
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--name") {
            name = argv[i + 1];
        } else if (option == "--relay") {
            relayOrigin = argv[i + 1];
        } else if (option == "--account-secret-hex" && Hex::decode(argv[i + 1])) {
            accountSecret = Hex::decode(argv[i + 1]);
        } else if (option == "--relay-ca") {
            relayCA = argv[i + 1];
        } else if (option == "--clock-offset" && number(argv[i + 1])) {
            offset = *number(argv[i + 1]);
        } else {
            std::fprintf(stderr, "orlen-control-harness: bad option %s\n", option.c_str());
            return 2;
        }
    }
    try {
        std::filesystem::create_directories(folder);
        MadeIdentity made = InMemoryIdentity::load(folder, name + " (harness)");
        auto tls = std::make_shared<ControlTLS>(ControlTLS::identity(made.identity));
        auto store = std::make_shared<JSONPairingStore>(folder / JSONPairingStore::fileName, true);
        auto clock = Clock::system();
        auto pairing = std::make_shared<PairingService>(
            store, name, [tls] { return tls->certFingerprint(); }, 300,
            [clock, &offset] { return clock->wall() + offset.load(); });
        if (accountSecret)
            pairing->setAccountCodes([code = AccountPairingCode::code(*accountSecret)] {
                return std::vector<std::string>{code};
            });
        auto verifier = std::make_shared<RequestVerifier>(store, ControlLimits::timestampWindow,
                                                          ControlLimits::replayWindow,
                                                          [clock, &offset] { return clock->wall() + offset.load(); });
        std::atomic<double> delay{0};
        std::atomic<int> seen{0};
        ControlServer server(store, pairing, tls, {0, true}, verifier,
                             [&](const ControlRequest& request, ControlServer::Reply reply) {
                                 ++seen;
                                 ControlState state;
                                 state.note = request.cmd.name();
                                 const bool read = std::holds_alternative<ControlRequest::Command::State>(request.cmd.value);
                                 if (read || delay.load() <= 0) return reply(state);
                                 MainQueue::after(delay.load(), [reply, state] { reply(state); });
                             });
        server.start();
        const std::string url = "https://127.0.0.1:" + std::to_string(server.port());
        PairingCode code = pairing->beginPairing();
        say("url " + url);
        say("fingerprint " + server.certFingerprint().value_or(""));
        say("code " + code.digits);
        if (auto link = PairingLink::make(name, url, code.digits))
            say("link " + link->withFingerprint(server.certFingerprint().value_or("")).url());

        // A local network that has gone silent: the kernel completes the
        // connection, nobody ever reads or answers it.
        boost::asio::io_context silentIO;
        boost::asio::ip::tcp::acceptor blackHole(silentIO, {boost::asio::ip::make_address("127.0.0.1"), 0});
        say("blackhole https://127.0.0.1:" + std::to_string(blackHole.local_endpoint().port()));

        // A local network that takes a request and then goes silent (plain
        // HTTP, so its signature can be read and told).
        using boost::asio::ip::tcp;
        boost::asio::io_context swallowIO;
        tcp::acceptor swallower(swallowIO, {boost::asio::ip::make_address("127.0.0.1"), 0});
        std::vector<std::shared_ptr<tcp::socket>> swallowed;  // held open, on the swallower's thread only
        std::function<void()> swallowNext = [&] {
            auto socket = std::make_shared<tcp::socket>(swallowIO);
            swallower.async_accept(*socket, [&, socket](boost::system::error_code failed) {
                if (failed) return;
                swallowed.push_back(socket);
                auto head = std::make_shared<std::string>();
                boost::asio::async_read_until(*socket, boost::asio::dynamic_buffer(*head), "\r\n\r\n",
                                              [head](boost::system::error_code unread, std::size_t length) {
                                                  if (!unread) say("swallowed " + headerIn(head->substr(0, length), "x-orlen-sig"));
                                              });
                swallowNext();
            });
        };
        swallowNext();
        std::thread swallowing([&] { swallowIO.run(); });
        say("swallower http://127.0.0.1:" + std::to_string(swallower.local_endpoint().port()));

        std::optional<RelayIO> relayIO;
        if (relayOrigin) relayIO.emplace(relayCA);
        std::map<std::string, std::shared_ptr<RelayLink>> links;
        auto linkAll = [&] {
            for (const Pairing& paired : store->all()) {
                auto key = store->key(paired.deviceId);
                if (links.contains(paired.deviceId) || !key) continue;
                auto link = RelayLink::make(
                    *relayIO, *relayOrigin, paired.deviceId, *key,
                    [&server](const std::string& method, const std::string& path, const RelayLink::Headers& headers,
                              const std::string& body, std::function<void(RelayLink::Answer)> done) {
                        server.relayDispatch(method, path, headers, body, [done](ControlServer::Answer a) {
                            done({a.status, std::move(a.body)});
                        });
                    });
                link->start();
                links[paired.deviceId] = link;
            }
            bool up = MainQueue::runUntil(
                [&] {
                    for (const auto& [id, link] : links)
                        if (!link->isConnected()) return false;
                    return true;
                },
                30);
            say(up ? "links " + std::to_string(links.size()) : "error: a relay link did not connect");
            if (up) say("ok");
        };

        std::atomic<bool> closed{false};
        std::thread reader([&] {
            std::string line;
            while (std::getline(std::cin, line)) {
                const auto space = line.find(' ');
                const std::string word = line.substr(0, space);
                const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
                if (word == "delay" && number(argument) && *number(argument) >= 0) {
                    delay = *number(argument);
                    say("ok");
                } else if (word == "clock" && number(argument)) {
                    offset = *number(argument);
                    say("ok");
                } else if (word == "code") {
                    MainQueue::post([&] {
                        say("code " + pairing->beginPairing().digits);
                        say("ok");
                    });
                } else if (word == "links" && relayOrigin) {
                    MainQueue::post(linkAll);
                } else if (word == "seen") {
                    say("seen " + std::to_string(seen.load()));
                    say("ok");
                } else {
                    say("error: unknown command " + word);
                }
            }
            closed = true;
        });
        (void)MainQueue::runUntil([&] { return closed.load(); }, 24 * 3600);  // until the driver closes its end
        reader.join();
        swallowIO.stop();
        swallowing.join();
        for (auto& [id, link] : links) link->stop();
        links.clear();
        server.stop();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlen-control-harness: %s\n", e.what());
        return 2;
    }
}
