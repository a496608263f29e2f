// orlen-remote-kit: the phone's side of the control protocol as a tool, for
// checking a computer (or orlen-control-harness) step by step. It drives the
// real phone-side client: pairing, signed commands and state reads by the
// local network, the relay or both, and requests with chosen headers.
//
//   orlen-remote-kit vectors [--check FILE]
//   orlen-remote-kit [options] pair (--link TEXT | --link-file FILE | --url URL --code DIGITS |
//                                    --url URL --account-secret-hex HEX)
//   orlen-remote-kit [options] send '<command JSON>'
//   orlen-remote-kit [options] state
//   orlen-remote-kit [options] raw --method M --path P [--body B] [--header k:v]...
//   orlen-remote-kit [options] replay-confirm '<confirm JSON>'
//   orlen-remote-kit [options] signed --method M --path P [--body B] [--ts-offset S | --ts T]
//                     [--nonce N] [--sig S] [--device D] [--key-hex H] [--header k:v]...
//   orlen-remote-kit [options] relayed --method M --path P [--body B] [--device D]
//   orlen-remote-kit [options] relay-replay [--count N] [--rate PER_SECOND]
//   orlen-remote-kit [options] burst [--count N]      (N presses at once by relay)
//   orlen-remote-kit [options] run SCENARIO.json
//
// Options: --pairing FILE (kept pairing: read, and written by "pair", mode
// 0600), --url URL, --pin FINGERPRINT, --relay ORIGIN, --relay-ca FILE,
// --route lan|relay|auto (default auto), --id ID, --name NAME, --lan-timeout
// SECONDS (a local attempt's time-out while a relay exists; the phone's 8 s
// unless given).
//
// A scenario is {"steps": [...]}: each step names its command in "do" and
// its arguments as members ("tsOffset" for --ts-offset, "header" an object,
// "cmd" a command object, "bodyBytes" a body of that many bytes), with an
// optional "route", "repeat" and "expect" {"status" (one or a list), "error",
// "body", "note", "failure" (a piece of the failure's text)}.
//
// Every step prints one JSON line {"step", "headers", "status", "body", "route",
// "note"} (and "ok" when the step states what it expects), then "N passed, N
// failed". "headers" are those the step's last request carried as it went out
// (signed ones included); null for presses sent many at once.
// Exit 0 when every step passed, 1 when one failed, 3 when a step could not be
// measured (printed NOT MEASURED, for example a relay step without a relay),
// 2 for bad use.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "ControlNetwork/ControlClient.hpp"
#include "KitVectors.hpp"
#include "ControlNetwork/RelayClient.hpp"
#include "Core/Ascii.hpp"
#include "Core/Hex.hpp"
#include "Core/Json.hpp"
#include "Core/Uuid.hpp"
#include "MediaControl/AccountPairingCode.hpp"
#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/ControlCodec.hpp"
#include "MediaControl/PairingLink.hpp"
#include "MediaControl/RelaySeal.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"

using namespace orlen;
using Json = nlohmann::json;

namespace {

// The kit signs on real time, as a phone does.
std::function<double()> wallNow() {
    return [clock = Clock::system()] { return clock->wall(); };
}

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct NotMeasured : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Options and a step's arguments share one shape: names to values, headers apart.
struct Arguments {
    std::map<std::string, std::string> values;
    ControlClient::Headers headers;
    std::vector<std::string> words;

    std::optional<std::string> get(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    std::string need(const std::string& name) const {
        if (auto v = get(name)) return *v;
        throw UsageError("missing --" + name);
    }
};

void addHeader(ControlClient::Headers& headers, const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos) throw UsageError("header without ':' " + text);
    std::string value = text.substr(colon + 1);
    if (value.starts_with(" ")) value.erase(0, 1);
    headers[text.substr(0, colon)] = value;
}

Arguments parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (!word.starts_with("--")) {
            a.words.push_back(word);
            continue;
        }
        if (i + 1 >= argc) throw UsageError("no value for " + word);
        std::string value = argv[++i];
        if (word == "--header") addHeader(a.headers, value);
        else a.values[word.substr(2)] = value;
    }
    return a;
}

// A scenario step's members as arguments ("tsOffset" and "ts-offset" alike).
Arguments fromStep(const Json& step) {
    Arguments a;
    for (const auto& [name, value] : step.items()) {
        std::string key;
        for (char c : name) key += std::isupper(static_cast<unsigned char>(c)) ? std::string("-") + char(std::tolower(c)) : std::string(1, c);
        if (key == "header" && value.is_object()) {
            for (const auto& [h, v] : value.items()) a.headers[h] = v.get<std::string>();
        } else if (value.is_string()) {
            a.values[key] = value.get<std::string>();
        } else if (!value.is_object() && !value.is_array()) {
            a.values[key] = value.dump();
        }
    }
    if (step.contains("body") && !step["body"].is_string()) a.values["body"] = step["body"].dump();
    if (step.contains("cmd") && step["cmd"].is_object()) a.values["command"] = step["cmd"].dump();
    // A body of that many bytes, for the size limits.
    if (step.contains("bodyBytes") && step["bodyBytes"].is_number_unsigned())
        a.values["body"] = std::string(step["bodyBytes"].get<std::size_t>(), 'x');
    return a;
}

struct Kit {
    Arguments options;
    std::string route = "auto";
    std::unique_ptr<ControlClient> client;
    // The route the last step took, when the step chose it itself.
    std::optional<ControlRoute> stepRoute;
    // The headers of the step's last request: the client's record, or what
    // the kit signed itself.
    bool stepViaClient = false;
    std::optional<ControlClient::Headers> stepHeaders;

    std::optional<ControlClient::Headers> sentHeaders() const {
        if (stepHeaders) return stepHeaders;
        if (stepViaClient && client) return client->lastSentHeaders();
        return std::nullopt;
    }

    std::optional<Json> saved() const {
        auto file = options.get("pairing");
        if (!file) return std::nullopt;
        auto text = AtomicFile::read(*file);
        auto value = text ? Json::parse(*text, nullptr, false) : Json();
        if (!text) return std::nullopt;
        if (!value.is_object()) throw UsageError("cannot read " + *file);
        return value;
    }

    std::shared_ptr<const RelayClient> relayFor(const std::optional<Bytes>& key, const std::optional<Json>& kept) const {
        auto origin = options.get("relay");
        if (!origin && kept && kept->contains("relay")) origin = (*kept)["relay"].get<std::string>();
        if (!origin || !key) return nullptr;
        std::optional<std::filesystem::path> ca;
        if (auto file = options.get("relay-ca")) ca = *file;
        else if (kept && kept->contains("relayCA")) ca = (*kept)["relayCA"].get<std::string>();
        return std::make_shared<RelayClient>(*origin, *key, 60, ca);
    }

    ControlClient& connect() {
        if (client) return *client;
        auto kept = saved();
        auto text = [&](const char* option, const char* member) -> std::optional<std::string> {
            if (auto v = options.get(option)) return v;
            if (kept && kept->contains(member)) return (*kept)[member].get<std::string>();
            return std::nullopt;
        };
        auto base = text("url", "base");
        if (!base) throw UsageError("no --url and no pairing file");
        std::optional<Bytes> key;
        if (kept && kept->contains("key")) key = ControlBytes::fromBase64((*kept)["key"].get<std::string>());
        double lanTimeout = ControlClient::lanTimeoutWithRelay;
        if (auto v = options.get("lan-timeout")) {
            char* end = nullptr;
            lanTimeout = std::strtod(v->c_str(), &end);
            if (v->empty() || *end != '\0' || !(lanTimeout > 0 && lanTimeout <= 3600))
                throw UsageError("--lan-timeout is not a number of seconds: " + *v);
        }
        client = std::make_unique<ControlClient>(*base, text("id", "deviceId").value_or("0E1D2C3B-kit"),
                                                 text("name", "deviceName").value_or("Remote kit"), key,
                                                 text("pin", "pin"), relayFor(key, kept), wallNow(),
                                                 lanTimeout);
        return *client;
    }

    // A signed request by the chosen route.
    ControlClient::Result routed(const std::string& method, const std::string& path, const std::string& body,
                                 const std::optional<std::string>& device = std::nullopt) {
        ControlClient& c = connect();
        stepViaClient = true;
        if (route == "auto") {
            auto answer = c.routed(method, path, body);
            stepRoute = c.lastRoute();
            return answer;
        }
        stepRoute = route == "lan" ? ControlRoute::lan : ControlRoute::relay;
        if (route == "lan") return c.signedRequest(method, path, body);
        stepViaClient = false;
        if (!c.relay()) throw NotMeasured("no relay given");
        auto key = c.key();
        if (!key) throw ControlClientError::of(ControlClientError::Kind::notPaired);
        auto headers = RequestSigner(device.value_or(c.deviceId()), *key, wallNow()).headers(method, path, body);
        stepHeaders = headers;
        auto answer = c.relay()->exchange(method, path, headers, body);
        return {answer.status, answer.body};
    }

    ControlClient::Result pair(const Arguments& a) {
        std::optional<std::string> pin = options.get("pin");
        std::string url, code;
        std::optional<std::string> mode = a.get("mode");
        std::optional<std::string> linkText = a.get("link");
        if (auto file = a.get("link-file")) {
            // A running player's link file: the "orlen://pair" link alone.
            bool missing = false;
            auto text = AtomicFile::read(*file, &missing);
            if (!text) throw UsageError(missing ? "no link file " + *file : "cannot read the link file " + *file);
            linkText = std::string(Ascii::trim(*text, Ascii::whiteSpace));
        }
        if (auto text = linkText) {
            auto link = PairingLink::fromString(*text);
            if (!link) throw UsageError("not a pairing link: " + *text);
            url = link->controlURL();
            code = link->code();
            // A link that names the certificate pins it before the first request.
            if (!link->fingerprint().empty()) pin = link->fingerprint();
        } else {
            url = a.get("url").value_or(options.need("url"));
            if (auto secret = a.get("account-secret-hex")) {
                auto bytes = Hex::decode(*secret);
                if (!bytes) throw UsageError("--account-secret-hex is not hex");
                code = AccountPairingCode::code(*bytes);
                mode = "account";
            } else {
                code = a.need("code");
            }
        }
        client = std::make_unique<ControlClient>(url, options.get("id").value_or("0E1D2C3B-kit"),
                                                 options.get("name").value_or("Remote kit"), std::nullopt, pin,
                                                 nullptr, wallNow());
        // The confirm message's headers, whatever the answer.
        struct KeepHeaders {
            Kit& kit;
            ~KeepHeaders() {
                if (kit.client) kit.stepHeaders = kit.client->lastSentHeaders();
            }
        } keepHeaders{*this};
        try {
            PairConfirmResponse answer = client->pair(code, mode);
            if (auto file = options.get("pairing")) {
                Json keep = {{"base", url},
                             {"deviceId", client->deviceId()},
                             {"deviceName", client->deviceName()},
                             {"key", ControlBytes::base64Encoded(*client->key())}};
                if (auto pinned = client->pinnedFingerprint()) keep["pin"] = *pinned;
                if (auto relay = options.get("relay")) keep["relay"] = *relay;
                if (auto ca = options.get("relay-ca")) keep["relayCA"] = *ca;
                if (auto failure = AtomicFile::write(*file, keep.dump(), 0600)) throw std::runtime_error(*failure);
            }
            stepHeaders = client->lastSentHeaders();
            client.reset();  // the next step reads the kept pairing, relay included
            return {200, *ControlCodec::encode(answer.toJson())};
        } catch (const ControlHTTPError& e) {
            return {e.status, e.code ? Json{{"error", *e.code}}.dump() : std::string()};
        }
    }

    // One sealed state read by relay, then the very same sealed bytes again
    // `count` times (at `rate` a second at most, when given), as a relay that
    // keeps old requests could. The status is
    // the first answer's when a copy was carried out again, else the copies'
    // refusal; the body counts the copies' statuses.
    ControlClient::Result relayReplay(int count, double rate) {
        ControlClient& c = connect();
        stepRoute = ControlRoute::relay;
        if (!c.relay()) throw NotMeasured("no relay given");
        auto key = c.key();
        if (!key) throw ControlClientError::of(ControlClientError::Kind::notPaired);
        const std::string path = "/control/v1/state";
        stepHeaders = RequestSigner(c.deviceId(), *key, wallNow()).headers("GET", path, "");
        Bytes sealed = RelaySeal::sealRequest(RelayRequest::make("GET", path, *stepHeaders, ""), *key);
        auto first = c.relay()->exchange("", "", {}, "", sealed);
        if (first.status != 200) return {first.status, first.body};
        std::map<std::string, int> statuses;
        int refusal = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            if (rate > 0)
                std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(i / rate)));
            auto again = c.relay()->exchange("", "", {}, "", sealed);
            ++statuses[std::to_string(again.status)];
            if (again.status == 200) refusal = 200;
            else if (refusal != 200) refusal = again.status;
        }
        return {refusal, Json(statuses).dump()};
    }

    // `count` presses sent by relay at the same moment; the body counts the
    // answers by status, or by the relay's error code.
    ControlClient::Result burst(int count) {
        ControlClient& c = connect();
        stepRoute = ControlRoute::relay;
        if (!c.relay()) throw NotMeasured("no relay given");
        auto key = c.key();
        if (!key) throw ControlClientError::of(ControlClientError::Kind::notPaired);
        std::mutex lock;
        std::map<std::string, int> outcomes;
        std::vector<std::thread> presses;
        for (int i = 0; i < count; ++i) {
            presses.emplace_back([&] {
                const std::string body =
                    ControlCodec::encode(ControlRequest::fresh(ControlRequest::Command::Seek{1})).value_or("");
                const std::string path = "/control/v1";
                std::string outcome;
                try {
                    auto headers = RequestSigner(c.deviceId(), *key, wallNow()).headers("POST", path, body);
                    outcome = std::to_string(c.relay()->exchange("POST", path, headers, body).status);
                } catch (const RelayError& e) {
                    outcome = e.code().value_or("relay " + std::to_string(e.status()));
                } catch (const std::exception& e) {
                    outcome = "failure";
                }
                std::lock_guard held(lock);
                ++outcomes[outcome];
            });
        }
        for (auto& press : presses) press.join();
        return {200, Json(outcomes).dump()};
    }

    ControlClient::Result signedStep(const Arguments& a) {
        ControlClient& c = connect();
        ControlClient::SignedOverrides o;
        if (auto offset = a.get("ts-offset")) o.timestamp = wholeSeconds(Clock::system()->wall() + std::stod(*offset));
        if (auto ts = a.get("ts")) o.timestamp = std::stoll(*ts);
        o.nonce = a.get("nonce");
        o.signature = a.get("sig");
        o.device = a.get("device");
        if (auto hex = a.get("key-hex")) {
            o.key = Hex::decode(*hex);
            if (!o.key) throw UsageError("--key-hex is not hex");
        }
        o.extra = a.headers;
        stepViaClient = true;
        return c.signedRequest(a.need("method"), a.need("path"), a.get("body").value_or(""), o);
    }

    ControlClient::Result step(const std::string& what, const Arguments& a) {
        // Everything but commands and state reads goes by the local network.
        stepRoute = ControlRoute::lan;
        stepViaClient = false;
        stepHeaders.reset();
        if (what == "pair") return pair(a);
        if (what == "state") return routed("GET", "/control/v1/state", "");
        if (what == "send") {
            auto text = a.get("command");
            if (!text && !a.words.empty()) text = a.words.front();
            if (!text) throw UsageError("send needs a command");
            auto command = Json::parse(*text, nullptr, false);
            if (!command.is_object()) throw UsageError("the command is not a JSON object");
            if (!command.contains("id")) command["id"] = Uuid::random().text();
            if (!command.contains("v")) command["v"] = 1;
            if (route == "auto") {
                // A command this side can write goes through the client's own
                // send, which tells a press whose reply was lost from a failure.
                std::optional<ControlRequest> request;
                try {
                    request = ControlCodec::decodeRequest(command.dump());
                } catch (const std::exception&) {
                }
                if (request) {
                    ControlClient& c = connect();
                    stepViaClient = true;
                    try {
                        ControlState state = c.send(request->cmd);
                        stepRoute = c.lastRoute();
                        return {200, ControlCodec::encode(state).value_or("")};
                    } catch (const ControlHTTPError& e) {
                        stepRoute = c.lastRoute();
                        return {e.status, e.code ? Json{{"error", *e.code}}.dump() : std::string()};
                    }
                }
            }
            return routed("POST", "/control/v1", command.dump());
        }
        if (what == "raw") {
            stepViaClient = true;
            return connect().raw(a.need("method"), a.need("path"), a.get("body").value_or(""), a.headers);
        }
        if (what == "replay-confirm") {
            auto text = a.get("confirm");
            if (!text && !a.words.empty()) text = a.words.front();
            auto value = text ? Json::parse(*text, nullptr, false) : Json();
            auto confirm = PairConfirmRequest::fromJson(value);
            if (!confirm) throw UsageError("replay-confirm needs a confirm message");
            stepViaClient = true;
            return connect().replayConfirm(*confirm);
        }
        if (what == "signed") return signedStep(a);
        if (what == "relay-replay")
            return relayReplay(std::stoi(a.get("count").value_or("1")), std::stod(a.get("rate").value_or("0")));
        if (what == "burst") return burst(std::stoi(a.get("count").value_or("9")));
        if (what == "relayed") {
            // Any request, signed, by the relay alone (as another device, if asked).
            route = "relay";
            return routed(a.need("method"), a.need("path"), a.get("body").value_or(""), a.get("device"));
        }
        throw UsageError("unknown step " + what);
    }
};

struct Tally {
    int passed = 0, failed = 0, unmeasured = 0;
};

// Runs one step and prints its line; `expect` may hold "status", "error",
// "body" (exact text) and "note".
void report(Kit& kit, const std::string& what, const Arguments& a, const Json& expect, Tally& tally) {
    Json line = {{"step", what}};
    bool ok = true;
    auto headers = [&] {
        auto sent = kit.sentHeaders();
        line["headers"] = sent ? Json(*sent) : Json();
    };
    try {
        ControlClient::Result r = kit.step(what, a);
        headers();
        line["status"] = r.status;
        auto body = Json::parse(r.body, nullptr, false);
        line["body"] = body.is_discarded() ? Json(r.body) : body;
        line["route"] = kit.stepRoute ? Json(std::string(routeText(*kit.stepRoute))) : Json();
        auto note = kit.client && kit.stepRoute == kit.client->lastRoute() ? kit.client->lastRouteNote() : std::nullopt;
        line["note"] = note ? Json(*note) : Json();
        // "status" is one status or a list of those allowed.
        if (expect.contains("status")) {
            const Json& wanted = expect["status"];
            ok = ok && (wanted.is_array() ? std::find(wanted.begin(), wanted.end(), Json(r.status)) != wanted.end()
                                          : wanted == r.status);
        }
        if (expect.contains("error")) ok = ok && body.is_object() && body.value("error", Json()) == expect["error"];
        if (expect.contains("body")) ok = ok && expect["body"].get<std::string>() == r.body;
        if (expect.contains("note")) ok = ok && line["note"] == expect["note"];
        if (expect.empty()) ok = r.status == 200;
    } catch (const NotMeasured& e) {
        line["result"] = std::string("NOT MEASURED: ") + e.what();
        ++tally.unmeasured;
        std::cout << line.dump() << std::endl;
        return;
    } catch (const UsageError&) {
        throw;
    } catch (const std::exception& e) {
        headers();
        line["failure"] = e.what();
        ok = expect.contains("failure") && std::string(e.what()).find(expect["failure"].get<std::string>()) != std::string::npos;
    }
    if (!expect.empty()) line["ok"] = ok;
    (ok ? tally.passed : tally.failed)++;
    std::cout << line.dump() << std::endl;
}

int finish(const Tally& tally) {
    std::cout << tally.passed << " passed, " << tally.failed << " failed" << std::endl;
    if (tally.failed) return 1;
    return tally.unmeasured ? 3 : 0;
}

int main2(int argc, char** argv) {
    Arguments all = parse(argc, argv);
    if (all.words.empty()) throw UsageError("no command");
    std::string command = all.words.front();
    if (command == "vectors") {
        if (auto file = all.get("check")) return kit::checkVectors(*file);
        std::cout << kit::vectorsText();
        return 0;
    }
    Kit kit;
    all.words.erase(all.words.begin());
    kit.options = all;
    if (auto route = all.get("route")) {
        if (*route != "lan" && *route != "relay" && *route != "auto") throw UsageError("--route is lan, relay or auto");
        kit.route = *route;
    }
    Tally tally;
    if (command != "run") {
        report(kit, command, all, Json::object(), tally);
        return finish(tally);
    }
    if (all.words.empty()) throw UsageError("run needs a scenario file");
    std::ifstream file(all.words.front());
    std::stringstream text;
    text << file.rdbuf();
    auto scenario = Json::parse(text.str(), nullptr, false);
    if (!file || !scenario.is_object() || !scenario.contains("steps") || !scenario["steps"].is_array())
        throw UsageError("cannot read the scenario " + all.words.front());
    for (const auto& step : scenario["steps"]) {
        if (!step.is_object() || !step.contains("do") || !step["do"].is_string()) throw UsageError("a step without \"do\"");
        kit.route = step.value("route", all.get("route").value_or("auto"));
        Arguments a = fromStep(step);
        int repeat = step.value("repeat", 1);
        for (int i = 0; i < repeat; ++i)
            report(kit, step["do"].get<std::string>(), a, step.value("expect", Json::object()), tally);
    }
    return finish(tally);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return main2(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "orlen-remote-kit: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "orlen-remote-kit: " << e.what() << "\n";
        return 2;
    }
}
