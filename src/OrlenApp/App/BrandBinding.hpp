#pragma once
// The launch's logo mark and look: the once-only move of an old mark choice,
// the windows' icon for the stored mark (again whenever "orlen.mark" changes)
// and GTK's own widgets kept at the look in force. The play colour's pull is
// the stand-in's until its owner is built.
#include <memory>

#include "Home/OrlenAppearance.hpp"
#include "Home/OrlenMarkChoice.hpp"
#include "Platform/Defaults.hpp"
#include "Shell/LaunchServices.hpp"

namespace orlen {

class NotBuilt;

class BrandBinding final : public BrandLaunch, public AppearanceLaunch {
public:
    // GTK's own widgets follow `appearance`'s look.
    BrandBinding(Defaults& defaults, Appearance& appearance, MarkFiles files, NotBuilt& notBuilt);
    ~BrandBinding() override;

    void migrateMarkToShippedOnce() override;
    void applyMark() override;
    void pullPlayColor() override;
    void apply() override;

private:
    Defaults& defaults_;
    Appearance& look_;
    MarkFiles files_;
    NotBuilt& notBuilt_;
    std::unique_ptr<OrlenAppearance> appearance_;
    Defaults::Token markWatch_;
    bool watching_ = false;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace orlen
