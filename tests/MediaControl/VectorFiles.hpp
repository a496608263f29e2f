#pragma once
// The committed test vectors of the control protocol (tests/MediaControl/*.json)
// and the hex they are written in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Core/Bytes.hpp"
#include "Core/Hex.hpp"
#include "Core/Json.hpp"
#include "support/TestEnv.hpp"

namespace orlen::test {

inline std::filesystem::path vectorFile(const std::string& name) { return sourceDir() / "tests/MediaControl" / name; }

inline nlohmann::json vectors(const std::string& name) {
    std::ifstream in(vectorFile(name));
    return nlohmann::json::parse(in);
}

// HEX's bytes; a failed check (and no bytes) when it is not hex.
inline Bytes fromHex(const std::string& hex) {
    auto bytes = Hex::decode(hex);
    EXPECT_TRUE(bytes) << hex;
    return bytes.value_or(Bytes{});
}

}  // namespace orlen::test
