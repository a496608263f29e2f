#pragma once
// The channel pages' verification switches, read once from the environment
// the entry hands down: the only code of the pages that names their
// variables. The composition root reads them and hands what they arm to the
// objects it makes.
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Environment.hpp"

namespace orlen {

struct ChannelsVerify {
    static constexpr const char* addSiteVariable = "ORLEN_VERIFY_ADDSITE";
    static constexpr const char* warmVariable = "ORLEN_VERIFY_WARM";
    // Where a warm check keeps the pages' open times, in the reports' folder
    // (VerificationHooks::folderFrom).
    static constexpr const char* openTimesReport = "orlen-open-times.txt";

    // ORLEN_VERIFY_ADDSITE when set (any value): the address the add-site
    // check runs on (ChannelAddSite).
    std::optional<std::string> addSite;
    // ORLEN_VERIFY_WARM when set (any value): every page's open time is
    // appended to the reports' openTimesReport as well; empty otherwise
    // (ChannelPageServices::openTimes).
    std::filesystem::path openTimes;

    static ChannelsVerify read(const EnvMap& environment);
};

}  // namespace orlen
