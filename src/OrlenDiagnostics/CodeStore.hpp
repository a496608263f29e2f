#pragma once
// The support codes the service answered: in "codes.json" of the diagnostics
// folder, the last code received for any report and the last one for an
// automatic report, each with its time and reason. Each record rewrites the
// file whole (atomic replace, then mode 0600); the store never makes the
// folder, holds no lock and keeps nothing in memory.
//
// The file: one compact object with sorted keys, "last" and "lastAutomatic"
// (each absent when there is none), each {"at": seconds since 1970, "code",
// "reason"}. Keys a reader does not know are ignored.
#include <filesystem>
#include <optional>
#include <string>

#include "OrlenDiagnostics/DiagSabotage.hpp"
#include "OrlenDiagnostics/DiagVocabulary.hpp"

namespace orlen {

class CodeStore {
public:
    static constexpr const char* fileName = "codes.json";

    struct Record {
        std::string code;
        double at = 0;  // seconds since 1970
        DiagReason reason;

        std::string display() const;
        bool operator==(const Record&) const = default;
    };

    struct State {
        std::optional<Record> last;
        std::optional<Record> lastAutomatic;
        bool operator==(const State&) const = default;
    };

    // `url` is the support-code file; nothing is read or written yet.
    CodeStore(std::filesystem::path url, DiagSabotage sabotage);

    const std::filesystem::path& url() const { return url_; }

    // The stored state; empty when the file is missing, unreadable or not a
    // state (a damaged file is overwritten by the next record, not set aside).
    State load() const;
    // Stores `code` as the last one, and as the last automatic one for an
    // unclean exit. The most recent call wins, whatever its time: the clock
    // may have been set back since the stored record. False when the file
    // could not be written (the folder missing included); the old file then
    // remains.
    bool record(const std::string& code, DiagReason reason, double at) const;

private:
    std::filesystem::path url_;
    DiagSabotage sabotage_;
};

}  // namespace orlen
