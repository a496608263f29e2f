// The swap helper program (qxu-swap): the publisher keys it is built with,
// the environment read once and the helper's self-test handed to its entry.
#include "Platform/Environment.hpp"
#include "QXUSwapHelper/SwapMain.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"

int main(int argc, char** argv, char** envp) {
    auto keys = qx::Seal::parseKeys(QXU_PUBLISHER_KEYS);
    if (!keys) return 70;
    return qx::SwapMain::program({argv + 1, argv + argc}, *keys, orlen::Environment::of(envp), qx::SelfTest::of);
}
