#pragma once
// One diagnostics report. It is made, written and read only through one
// validation, so a report can say nothing beyond the fixed vocabulary: every
// name is a known one, every count lies in 0 to DiagSchema::maxCount, and the
// only free texts, the four identity strings, are held to character
// allowlists.
//
// Its one JSON form is compact with the keys of every object sorted:
// "app" ("orlen-player"), "app_build", "app_version", "failures" (failure
// name to count), "hardware_model", "os_version", "reason", "schema" (1),
// "session_length" and "usage" (event name to {"count"}, plus "durations" of
// five bucket counts for a timed event).
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "OrlenDiagnostics/DiagIdentity.hpp"
#include "OrlenDiagnostics/DiagSabotage.hpp"
#include "OrlenDiagnostics/DiagSchema.hpp"
#include "OrlenDiagnostics/DiagVocabulary.hpp"

namespace orlen {

// Bytes the strict reader refused before the schema could judge them: not
// JSON, a member named twice, nesting too deep, a member missing or of the
// wrong type. The text names no part of the document.
struct DiagReadError {
    std::string message;
    bool operator==(const DiagReadError&) const = default;
};

class DiagnosticsBundle {
public:
    using Failures = std::map<FailureName, std::int64_t>;
    using Usage = std::map<UsageEvent, CounterSnapshot>;
    using DecodeError = std::variant<DiagReadError, DiagSchemaError>;

    static constexpr std::string_view appName = "orlen-player";
    // Arrays and objects a document may nest; a report needs four.
    static constexpr std::size_t maxDepth = 8;

    // A validated bundle of these parts; the first rule it breaks otherwise.
    // `sabotage.schemaValidationOff` makes every bundle pass.
    static std::expected<DiagnosticsBundle, DiagSchemaError> make(const DiagIdentity& identity, DiagReason reason,
                                                                  SessionLength sessionLength, Failures failures,
                                                                  Usage usage, const DiagSabotage& sabotage);

    // The first rule the bundle breaks (map entries in key order), or nothing.
    std::expected<void, DiagSchemaError> validate(const DiagSabotage& sabotage) const;

    // The document's bytes, after validation.
    std::expected<std::string, DiagSchemaError> encoded(const DiagSabotage& sabotage) const;

    // Reads a document strictly and validates it. Unknown keys are refused
    // before any member is read; then "schema", "app", the four identity
    // texts, "reason", "session_length", "failures" and "usage" are read in
    // that order.
    static std::expected<DiagnosticsBundle, DecodeError> decode(std::string_view bytes, const DiagSabotage& sabotage);
    // The strict reading alone, without validation.
    static std::expected<DiagnosticsBundle, DecodeError> read(std::string_view bytes);

    const std::string& appVersion() const { return appVersion_; }
    const std::string& appBuild() const { return appBuild_; }
    const std::string& osVersion() const { return osVersion_; }
    const std::string& hardwareModel() const { return hardwareModel_; }
    DiagReason reason() const { return reason_; }
    SessionLength sessionLength() const { return sessionLength_; }
    const Failures& failures() const { return failures_; }
    const Usage& usage() const { return usage_; }

    bool operator==(const DiagnosticsBundle&) const = default;

private:
    DiagnosticsBundle() = default;
    json::Value document() const;

    std::string appVersion_;
    std::string appBuild_;
    std::string osVersion_;
    std::string hardwareModel_;
    DiagReason reason_;
    SessionLength sessionLength_;
    Failures failures_;
    Usage usage_;
};

// The sentence of a decoding failure.
std::string describe(const DiagnosticsBundle::DecodeError& error);

}  // namespace orlen
