#pragma once
// How the swap helper reads numbers from its command line and environment,
// and the requests it hands to its operations.
#include <cstdint>
#include <optional>
#include <string>

#include "QXUSwap/ProcStart.hpp"

namespace qx {

// Decimal digits with an optional leading "+" or "-", within the type; nullopt
// for an empty text, any other character or a value out of range.
std::optional<std::int32_t> parseInt32(const std::string& text);
std::optional<std::uint32_t> parseUInt32(const std::string& text);
// A decimal floating-point number, the whole text; nullopt for anything else
// and for NaN.
std::optional<double> parseSeconds(const std::string& text);

enum class Relaunch { none, front, background };
// The mode whose raw value is exactly `raw` ("none", "front", "background").
std::optional<Relaunch> relaunchFromRaw(const std::string& raw);
const char* rawValue(Relaunch relaunch);

// The whole input of the install operation.
struct InstallRequest {
    std::int32_t pid = 0;
    std::optional<ProcStart> pidStart;
    double wait = 180;
    std::string staged;
    std::string dest;
    std::string final;
    std::string appID;
    std::string stagedID;
    std::optional<std::string> team;
    Relaunch relaunch = Relaunch::none;
    std::optional<std::string> kick;
    double copyWait = 20;
    double briefLock = 20;
    double longLock = 1800;
    bool registerCopy = true;  // re-register the desktop entry after the swap
    // This account's desktop entries ($XDG_DATA_HOME/applications); none: not known.
    std::optional<std::string> desktopEntries;
};

// The whole input of the restore command.
struct RestoreRequest {
    std::string old;
    std::string dest;
    std::string id;
    std::optional<std::string> team;
    std::int32_t pid = 0;
    std::optional<ProcStart> pidStart;
    double wait = 0;
    double briefLock = 20;
    double longLock = 60;
};

}  // namespace qx
