// The rehearsal build of the swap helper, qxu-swap-rehearsal: the same
// program with its rehearsal switches read once from the environment, and the
// test publisher key accepted beside the release keys. Built for the tests
// only; never installed and never sealed.
#include <cstdlib>
#include <sstream>

#include "Core/Base64.hpp"
#include "Core/Bytes.hpp"
#include "Platform/Environment.hpp"
#include "QXUSwapHelper/SwapMain.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"

namespace {

using Env = std::map<std::string, std::string>;

std::optional<std::string> value(const Env& env, const char* key) {
    auto it = env.find(key);
    if (it == env.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

bool on(const Env& env, const char* key) {
    auto text = value(env, key);
    return text && *text != "0";
}

qx::RehearsalSwitches switches(const Env& env) {
    qx::RehearsalSwitches r;
    r.build = true;
    r.cut = on(env, "QXU_REHEARSAL_CUT");
    r.twoRenames = on(env, "QXU_REHEARSAL_TWO_RENAMES");
    if (auto list = value(env, "QXU_REHEARSAL_PAUSE_AT")) {
        std::istringstream in(*list);
        for (std::string name; std::getline(in, name, ',');)
            if (!name.empty()) r.pauseAt.insert(name);
    }
    r.pauseDir = value(env, "QXU_REHEARSAL_PAUSE_DIR");
    r.openTool = value(env, "QXU_REHEARSAL_OPEN_TOOL");
    r.openRecord = value(env, "QXU_REHEARSAL_OPEN_RECORD");
    return r;
}

}  // namespace

int main(int argc, char** argv, char** envp) {
    auto keys = qx::Seal::parseKeys(QXU_PUBLISHER_KEYS);
    if (!keys) return 70;
    auto seed = orlen::Base64::decode(QXU_TEST_PUBLISHER_SEED);
    auto test = seed ? qx::Seal::KeyPair::fromSeed(orlen::textOf(*seed)) : std::nullopt;
    if (!test) return 70;
    keys->push_back(test->publicKey);
    const auto env = orlen::Environment::of(envp);
    return qx::SwapMain::program({argv + 1, argv + argc}, *keys, env, qx::SelfTest::of, switches(env));
}
