// The fault switches: one name per field, in field order, chosen by exact text.
#include <gtest/gtest.h>

#include <set>

#include "OrlenDiagnostics/DiagSabotage.hpp"

namespace orlen {
namespace {

std::size_t switchesOn(const DiagSabotage& s) {
    std::size_t on = 0;
    for (std::size_t i = 0; i < DiagSabotage::count; ++i) on += s.at(i);
    return on;
}

TEST(DiagSabotage, NamesSetExactlyTheirOwnSwitch) {
    EXPECT_EQ(DiagSabotage::names.size(), 24u);
    EXPECT_EQ(std::set<std::string_view>(DiagSabotage::names.begin(), DiagSabotage::names.end()).size(), 24u);
    EXPECT_EQ(switchesOn(DiagSabotage{}), 0u);
    for (std::size_t i = 0; i < DiagSabotage::count; ++i) {
        auto one = DiagSabotage::named(DiagSabotage::names[i]);
        ASSERT_TRUE(one) << DiagSabotage::names[i];
        EXPECT_TRUE(one->at(i)) << DiagSabotage::names[i];
        EXPECT_EQ(switchesOn(*one), 1u) << DiagSabotage::names[i];
    }
    // The five names that do not spell their field.
    const std::pair<const char*, bool DiagSabotage::*> shortNames[] = {
        {"hold-off", &DiagSabotage::finishedTasksNotHeld},
        {"consent-cancel-off", &DiagSabotage::heldNotCancelled},
        {"consent-check-off", &DiagSabotage::consentNotChecked},
        {"schema-off", &DiagSabotage::schemaValidationOff},
        {"code-check-off", &DiagSabotage::codeCheckOff},
    };
    for (auto [name, field] : shortNames) {
        auto one = DiagSabotage::named(name);
        ASSERT_TRUE(one) << name;
        EXPECT_TRUE((*one).*field) << name;
        EXPECT_EQ(switchesOn(*one), 1u) << name;
    }
    EXPECT_EQ(DiagSabotage::names.front(), "scrubber-off");
    EXPECT_EQ(DiagSabotage::names.back(), "child-pipe-spins");
    for (const char* other : {"finishedTasksNotHeld", "Hold-Off", "HOLD-OFF", "", "hold-off ", " hold-off", "hold_off"})
        EXPECT_FALSE(DiagSabotage::named(other)) << "'" << other << "'";
}

}  // namespace
}  // namespace orlen
