/*
 * Finds the feedback ingest key, trying the user's setting first and the shipped JSON file second.
 * Both candidates must pass valid(), and an empty result is logged, so a caller needs to test only
 * for an empty string.
 */
#include "Shell/FeedbackKey.hpp"
#include "Core/CompilerAlarms.hpp"

#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Shell/ShellSettings.hpp"

namespace orlen {

bool FeedbackKey::valid(const std::string& key) {
    // The length must be exact: a key with a trailing newline has 41 characters and fails, as does
    // one with upper-case digits.
    if (key.size() != 40) return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string FeedbackKey::load(const std::filesystem::path& shareFolder, const Defaults& defaults) {
    // An invalid setting is logged and then ignored; it does not stop the shipped file from being
    // used.
    if (auto set = ShellSettings::feedbackIngestKey.stored(defaults)) {
        if (valid(*set)) return *set;
        // g++ 12 misreads the standard library's inlined string copy in this
        // concatenation as writing past its buffer (a known false alarm of its
        // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
Log::line(std::string("ORLEN_FEEDBACK: the setting ") + ShellSettings::feedbackIngestKey.key() +
          " is not a 40-character hexadecimal key; ignored");
ORLEN_STRING_COPY_ALARMS_ON
    }
    auto path = shareFolder / fileName;
    bool missing = false;
    auto text = AtomicFile::read(path, &missing);
    if (!text) {
        Log::line("ORLEN_FEEDBACK: no ingest key (" + path.string() + (missing ? " is missing" : " cannot be read") +
                  "); feedback reports are off");
        return {};
    }
    auto doc = json::parse(*text);
    // The type is checked before the value is read, so a wrong shape ends at the log line below.
    if (doc && doc->is_object() && doc->contains("ingestKey") && (*doc)["ingestKey"].is_string()) {
        std::string key = (*doc)["ingestKey"].get<std::string>();
        ORLEN_STRING_COPY_ALARMS_OFF
        if (valid(key)) return key;
        ORLEN_STRING_COPY_ALARMS_ON
    }
    Log::line("ORLEN_FEEDBACK: " + path.string() + " holds no valid \"ingestKey\"; feedback reports are off");
    return {};
}

}  // namespace orlen
