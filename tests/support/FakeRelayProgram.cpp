// orlen-fake-relay: the tests' relay as a program of its own, for tools and
// test kits in other processes.
//
//   orlen-fake-relay FOLDER [--answer-wait SECONDS] [--refuse STATUS]
//                    [--mischief NAME[:SECONDS]]
//
// Makes a test certificate authority in FOLDER, listens on 127.0.0.1 and
// prints "origin https://127.0.0.1:<port>" and "ca <FOLDER>/…pem", then reads
// commands line by line from standard input until it closes:
//   refuse STATUS       every upgrade answered with STATUS (0: none refused)
//   mischief NAME[:S]   none, drop, delay:S, twice, replay, flip, oversize, bad-id
//   drop-computers      closes every computer's socket
//   counts              prints "upgrades <n> pings <n>"
// Every command is answered "ok" or "error: <why>".
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "support/FakeRelay.hpp"

using orlen::test::FakeRelay;

namespace {

// "flip" or "delay:0.5": the mischief and its seconds.
std::optional<std::pair<FakeRelay::Mischief, double>> parseMischief(const std::string& text) {
    const auto colon = text.find(':');
    auto mischief = FakeRelay::mischiefNamed(text.substr(0, colon));
    if (!mischief) return std::nullopt;
    double seconds = 0;
    if (colon != std::string::npos) {
        try {
            std::size_t used = 0;
            seconds = std::stod(text.substr(colon + 1), &used);
            if (used != text.size() - colon - 1 || seconds < 0) return std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::pair{*mischief, seconds};
}

std::optional<int> parseStatus(const std::string& text) {
    try {
        std::size_t used = 0;
        const int status = std::stoi(text, &used);
        if (used != text.size() || (status != 0 && (status < 100 || status > 599))) return std::nullopt;
        return status;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int usage() {
    std::fprintf(stderr, "usage: orlen-fake-relay FOLDER [--answer-wait SECONDS] [--refuse STATUS] "
                         "[--mischief NAME[:SECONDS]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::filesystem::path folder = argv[1];
    double answerWait = 30;
    std::optional<int> refuse;
    std::optional<std::pair<FakeRelay::Mischief, double>> mischief;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (option == "--answer-wait") {
            try {
                answerWait = std::stod(value);
            } catch (const std::exception&) {
                return usage();
            }
        } else if (option == "--refuse") {
            if (!(refuse = parseStatus(value))) return usage();
        } else if (option == "--mischief") {
            if (!(mischief = parseMischief(value))) return usage();
        } else {
            return usage();
        }
    }
    try {
        std::filesystem::create_directories(folder);
        auto ca = orlen::test::TestCA::make(folder);
        FakeRelay relay(ca, answerWait);
        if (refuse) relay.refuseUpgrades(*refuse);
        if (mischief) relay.setMischief(mischief->first, mischief->second);
        std::cout << "origin " << relay.origin() << "\nca " << ca.certificate().string() << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
            const auto space = line.find(' ');
            const std::string command = line.substr(0, space);
            const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
            if (command == "refuse") {
                auto status = parseStatus(argument);
                if (!status) {
                    std::cout << "error: not a status: " << argument << std::endl;
                    continue;
                }
                relay.refuseUpgrades(*status);
            } else if (command == "mischief") {
                auto m = parseMischief(argument);
                if (!m) {
                    std::cout << "error: no such mischief: " << argument << std::endl;
                    continue;
                }
                relay.setMischief(m->first, m->second);
            } else if (command == "drop-computers") {
                relay.dropComputers();
            } else if (command == "counts") {
                std::cout << "upgrades " << relay.upgrades() << " pings " << relay.pings() << std::endl;
                continue;
            } else {
                std::cout << "error: no such command: " << command << std::endl;
                continue;
            }
            std::cout << "ok" << std::endl;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlen-fake-relay: %s\n", e.what());
        return 1;
    }
    return 0;
}
