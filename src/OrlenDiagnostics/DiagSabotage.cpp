/*
 * Finds a fault switch by its text name or its index, using a table of member pointers. names and
 * switchFields are matched by position alone, so a new switch goes in the same place in both, and
 * count grows with it. A forgotten entry at the end of switchFields still compiles, as a null
 * member pointer.
 */
#include "OrlenDiagnostics/DiagSabotage.hpp"

namespace orlen {

namespace {

using SwitchField = bool DiagSabotage::*;

// The fields in declaration order: entry i is the switch names[i] names.
constexpr std::array<SwitchField, DiagSabotage::count> switchFields = {
    &DiagSabotage::scrubberOff,
    &DiagSabotage::schemaValidationOff,
    &DiagSabotage::markerCleanupBroken,
    &DiagSabotage::retryOn400,
    &DiagSabotage::dedupeOff,
    &DiagSabotage::breakerOff,
    &DiagSabotage::isolationOff,
    &DiagSabotage::codeCheckOff,
    &DiagSabotage::finishedTasksNotHeld,
    &DiagSabotage::sessionPerLaunch,
    &DiagSabotage::rawNamesOpen,
    &DiagSabotage::countersNotPersisted,
    &DiagSabotage::consentNotChecked,
    &DiagSabotage::heldNotCancelled,
    &DiagSabotage::unsentSessionNotKept,
    &DiagSabotage::flushNotSerialized,
    &DiagSabotage::truncatedReplyDropped,
    &DiagSabotage::codeLossDeletesSpool,
    &DiagSabotage::spoolPermissionsDefault,
    &DiagSabotage::orphanSweepClearsOwn,
    &DiagSabotage::backwardsClockCounted,
    &DiagSabotage::unparseableReplyDropped,
    &DiagSabotage::leftoversKept,
    &DiagSabotage::childPipeSpins,
};

}  // namespace

// Returns a fresh value with one switch on: "dedupe-off" matches at i = 4 and sets dedupeOff.
std::optional<DiagSabotage> DiagSabotage::named(std::string_view name) {
    for (std::size_t i = 0; i < count; ++i) {
        if (names[i] != name) continue;
        DiagSabotage one;
        one.*switchFields[i] = true;
        return one;
    }
    return std::nullopt;
}

// std::array::at throws std::out_of_range for an index of count or more.
bool DiagSabotage::at(std::size_t index) const { return this->*switchFields.at(index); }

bool& DiagSabotage::at(std::size_t index) { return this->*switchFields.at(index); }

}  // namespace orlen
