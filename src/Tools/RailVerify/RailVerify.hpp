#pragma once
// The sidebar's verification switches, read once from the environment the
// entry handed down: the only place of this folder that knows their names.
#include <optional>
#include <string>

#include "Platform/Environment.hpp"
#include "Rail/RailState.hpp"

namespace orlen {

struct RailVerify {
    static constexpr const char* forcedVariable = "ORLEN_VERIFY_RAIL";
    static constexpr const char* modeVariable = "ORLEN_VERIFY_SIDEBAR_MODE";
    static constexpr const char* peekVariable = "ORLEN_VERIFY_PEEK_SECONDS";
    static constexpr const char* nestStyleVariable = "ORLEN_VERIFY_NESTSTYLE";

    // The state's overrides: the forced state and the mode when their
    // variables are set at all (any text), the peek length when its text
    // reads as a number.
    RailState::Overrides state;
    // The nest style when its variable is set at all; it beats the stored one.
    std::optional<std::string> nestStyle;

    static RailVerify read(const EnvMap& environment);
};

}  // namespace orlen
