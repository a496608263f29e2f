#pragma once
// One seed of the settings render: a comma-separated list of key=value pairs
// written into the render's verify suite before its pictures. Pure.
#include <string>
#include <utility>
#include <vector>

#include "Platform/Defaults.hpp"

namespace orlen {

struct SettingsSeed {
    // The pairs in written order: "true" and "false" as Booleans, a decimal
    // integer as an integer, anything else as the text.
    std::vector<std::pair<std::string, Defaults::Value>> pairs;
    // The pieces that are no usable pair, as written.
    std::vector<std::string> unreadable;

    // Cuts `seed` at every comma (empty pieces dropped) and each piece at its
    // first "=" (empty parts dropped); a piece of exactly two parts whose key,
    // trimmed of spaces and tabs, is not empty is a pair (the value trimmed
    // too, everything after that "=" kept: "k==v" sets k to "=v").
    static SettingsSeed read(const std::string& seed);
    // `text` as the suite stores it.
    static Defaults::Value valueOf(const std::string& text);
    // Writes the pairs into `suite`.
    void apply(Defaults& suite) const;
};

}  // namespace orlen
