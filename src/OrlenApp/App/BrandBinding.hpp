#pragma once
// The launch's logo mark and look: the once-only move of an old mark choice,
// the windows' icon for the stored mark (again whenever "orlen.mark" changes)
// and GTK's own widgets kept at the look in force; the play colour brought
// from the signed-in account when its copy is newer, and sent there when the
// Appearance pane picks one.
#include <memory>

#include "Home/OrlenAppearance.hpp"
#include "Home/OrlenMarkChoice.hpp"
#include "OrlenAccount/PlayColorSync.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "SettingsWindow/MarkSettingsCompact.hpp"
#include "Shell/LaunchServices.hpp"

namespace orlen {

class AccountSession;

class BrandBinding final : public BrandLaunch, public AppearanceLaunch, public MarkSettingsCompact::Brand {
public:
    // GTK's own widgets follow `appearance`'s look; the play colour travels
    // through `account`'s app-sync documents.
    BrandBinding(Defaults& defaults, Appearance& appearance, MarkFiles files, AccountSession& account);
    ~BrandBinding() override;

    void migrateMarkToShippedOnce() override;
    void applyMark() override;
    void pullPlayColor() override;
    void apply() override;
    // The Appearance pane's clicks.
    void applyLook() override { apply(); }
    void applyMarkChoice() override;
    void pushPlayColor(const std::string& raw) override { playColor_.push(raw); }

private:
    // The mark kit's reading of the play colours.
    struct Choices final : PlayColorChoices {
        std::string key() const override;
        bool isKnown(std::string_view raw) const override;
    };

    Defaults& defaults_;
    Appearance& look_;
    MarkFiles files_;
    HttpClient http_;
    Choices choices_;
    PlayColorSync playColor_;
    std::unique_ptr<OrlenAppearance> appearance_;
    Defaults::Token markWatch_;
    bool watching_ = false;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace orlen
