// orlen-phone: a scriptable phone for the control server, for tests and by
// hand. Prints the answer's status on the first line and its body on the
// second; exits 0 for 200, 1 for any other status, 2 when nothing was answered.
//
//   orlen-phone pair  --base URL --code DIGITS [--mode account] --id ID --name NAME --save FILE
//   orlen-phone state --load FILE
//   orlen-phone send  --load FILE --body JSON         (a signed POST /control/v1)
//   orlen-phone signed --load FILE --method M --path P [--body B] [--header "Name: value"]...
//   orlen-phone raw   --base URL [--pin FINGERPRINT] --method M --path P [--body B] [--header "Name: value"]...
//
// FILE keeps the pairing: {"base", "deviceId", "deviceName", "key" (base64),
// "pin"}, written with mode 0600.
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "ControlNetwork/ControlClient.hpp"
#include "Core/Json.hpp"
#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/ControlCodec.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"

using namespace orlen;

namespace {

// The phone signs on real time, as a phone does.
std::function<double()> wallNow() {
    return [clock = Clock::system()] { return clock->wall(); };
}

struct Arguments {
    std::string command;
    std::map<std::string, std::string> values;
    std::vector<std::string> headers;

    std::string need(const std::string& name) const {
        auto it = values.find(name);
        if (it == values.end()) throw std::runtime_error("missing --" + name);
        return it->second;
    }
    std::string get(const std::string& name, std::string fallback = {}) const {
        auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
};

Arguments parse(int argc, char** argv) {
    if (argc < 2) throw std::runtime_error("usage: orlen-phone pair|state|send|signed|raw --option value ...");
    Arguments a;
    a.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string name = argv[i];
        if (!name.starts_with("--") || i + 1 >= argc) throw std::runtime_error("bad argument " + name);
        name = name.substr(2);
        std::string value = argv[++i];
        if (name == "header") a.headers.push_back(value);
        else a.values[name] = value;
    }
    return a;
}

ControlClient::Headers headersOf(const Arguments& a) {
    ControlClient::Headers out;
    for (const auto& h : a.headers) {
        auto colon = h.find(':');
        if (colon == std::string::npos) throw std::runtime_error("header without ':' " + h);
        std::string value = h.substr(colon + 1);
        if (value.starts_with(" ")) value.erase(0, 1);
        out[h.substr(0, colon)] = value;
    }
    return out;
}

ControlClient loadClient(const std::string& file) {
    auto text = AtomicFile::read(file);
    auto value = text ? json::parse(*text) : std::nullopt;
    if (!value || !value->is_object()) throw std::runtime_error("cannot read " + file);
    auto key = ControlBytes::fromBase64(value->value("key", ""));
    if (!key) throw std::runtime_error(file + " holds no key");
    std::optional<std::string> pin;
    if (value->contains("pin")) pin = (*value)["pin"].get<std::string>();
    return ControlClient((*value)["base"].get<std::string>(), (*value)["deviceId"].get<std::string>(),
                         (*value)["deviceName"].get<std::string>(), *key, pin, nullptr, wallNow());
}

int print(const ControlClient::Result& r) {
    std::cout << r.status << "\n" << r.body << "\n";
    return r.status == 200 ? 0 : 1;
}

int run(const Arguments& a) {
    if (a.command == "pair") {
        ControlClient client(a.need("base"), a.need("id"), a.need("name"), std::nullopt, std::nullopt, nullptr, wallNow());
        std::optional<std::string> mode;
        if (a.values.contains("mode")) mode = a.get("mode");
        try {
            PairConfirmResponse r = client.pair(a.need("code"), mode);
            nlohmann::json saved = {{"base", client.base()},
                                    {"deviceId", a.need("id")},
                                    {"deviceName", a.need("name")},
                                    {"key", ControlBytes::base64Encoded(*client.key())}};
            if (auto pin = client.pinnedFingerprint()) saved["pin"] = *pin;
            if (auto failure = AtomicFile::write(a.need("save"), saved.dump(), 0600))
                throw std::runtime_error(*failure);
            std::cout << 200 << "\n" << *ControlCodec::encode(r.toJson()) << "\n";
            return 0;
        } catch (const ControlHTTPError& e) {
            std::cout << e.status << "\n" << nlohmann::json{{"error", e.code.value_or("")}}.dump() << "\n";
            return 1;
        }
    }
    if (a.command == "raw") {
        std::optional<std::string> pin;
        if (a.values.contains("pin")) pin = a.get("pin");
        ControlClient client(a.need("base"), "raw", "raw", std::nullopt, pin, nullptr, wallNow());
        return print(client.raw(a.need("method"), a.need("path"), a.get("body"), headersOf(a)));
    }
    ControlClient client = loadClient(a.need("load"));
    if (a.command == "state") return print(client.signedRequest("GET", "/control/v1/state", ""));
    if (a.command == "send") return print(client.signedRequest("POST", "/control/v1", a.need("body")));
    if (a.command == "signed")
        return print(client.signedRequest(a.need("method"), a.need("path"), a.get("body"), headersOf(a)));
    throw std::runtime_error("unknown command " + a.command);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(parse(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "orlen-phone: " << e.what() << "\n";
        return 2;
    }
}
