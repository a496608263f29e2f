#pragma once
// Small helpers for the swap helper's tests: files, install folders and the
// built program.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "Core/Base64.hpp"
#include "Core/Bytes.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/Seal.hpp"
#include "support/LoopWaits.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace swaptest {
namespace fs = std::filesystem;
namespace test = orlen::test;

using orlen::test::slurp;
using orlen::test::writeFile;

// An install folder: bundle.json, its program and a data file.
inline void makeBundle(const fs::path& bundle, const std::string& id, const std::string& version,
                       const std::string& build, const std::string& program = "#!/bin/sh\nexit 0\n") {
    qx::BundleIdentity identity{id, "Test", version, build};
    writeFile(bundle / qx::BundleIdentity::kRelativePath, identity.json());
    writeFile(bundle / "bin/orlen-player", program, fs::perms(0755));
    writeFile(bundle / "share/data.txt", "data of " + id + " " + build + "\n");
}

// The tests' publisher key (tests/QXUSwapHelper/test-publisher-key, the
// private key; the rehearsal build accepts its public key).
inline qx::Seal::KeyPair testPublisher() {
    auto seed = orlen::Base64::decode([] {
        std::string text = slurp(test::sourceDir() / "tests/QXUSwapHelper/test-publisher-key");
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }());
    auto pair = seed ? qx::Seal::KeyPair::fromSeed(orlen::textOf(*seed)) : std::nullopt;
    if (!pair) throw std::runtime_error("the test publisher key does not read");
    return *pair;
}

inline std::string helperProgram() { return (test::binaryDir() / "libexec/orlen-player/qxu-swap").string(); }

// Waits for `condition` (another process's file) for at most 30 s.
[[nodiscard]] inline bool waitFor(const std::function<bool()>& condition) { return test::pollFor(condition, 30); }

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace swaptest
