#pragma once
// The feedback service's ingest key: configuration, never a constant in code.
// The install ships it in share/orlen-player/feedback.json; the setting
// "orlen.feedback.ingestKey" overrides it.
#include <filesystem>
#include <string>

namespace orlen {

class Defaults;

struct FeedbackKey {
    // A key may be set as ShellSettings::feedbackIngestKey.
    static constexpr const char* fileName = "feedback.json";

    // 40 lower-case hexadecimal characters.
    static bool valid(const std::string& key);
    // The setting when it holds a valid key, else the shipped file's
    // "ingestKey"; empty (no report is sent) when neither is valid.
    static std::string load(const std::filesystem::path& shareFolder, const Defaults& defaults);
};

}  // namespace orlen
