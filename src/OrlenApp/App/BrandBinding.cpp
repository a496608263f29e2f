/*
 * Keeps the windows' icon and GTK's look in step with the stored choices. The mark is applied on
 * request and again from a watch on its setting, while the look goes through an object made at its
 * first use. The play colour's sync object is built over the HTTP client and the choices, so both
 * must stay declared before it.
 */
#include "App/BrandBinding.hpp"

#include "OrlenMarkKit/OrlenMarkKitSettings.hpp"
#include "OrlenMarkKit/OrlenPlayColorPref.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "Home/HomeSettings.hpp"

namespace orlen {

BrandBinding::BrandBinding(Defaults& defaults, Appearance& appearance, MarkFiles files, AccountSession& account)
    : defaults_(defaults), look_(appearance), files_(std::move(files)),
      playColor_({account, http_, defaults, choices_, Clock::system()}) {}

std::string BrandBinding::Choices::key() const { return OrlenMarkKitSettings::playColor.key(); }

bool BrandBinding::Choices::isKnown(std::string_view raw) const { return OrlenPlayColor::fromRaw(raw).has_value(); }

BrandBinding::~BrandBinding() { *life_ = false; }

void BrandBinding::migrateMarkToShippedOnce() { OrlenMarkChoice::migrateToShippedOnce(defaults_); }

void BrandBinding::applyMark() {
    OrlenMarkChoice::apply(defaults_, files_);
    // A new choice gives the windows its icon at once.
    if (watching_) return;
    // Later calls still apply the mark but stop above, so one change never runs two watches.
    watching_ = true;
    markWatch_ = HomeSettings::mark.observe(defaults_, [this, alive = std::weak_ptr<bool>(life_)](const std::string&,
                                                                                                  const auto&) {
        // The apply waits for a later turn of the main loop, when the binding may be gone, so the
        // flag is checked before `this` is touched.
        MainQueue::post([this, alive] {
            if (auto a = alive.lock(); a && *a) OrlenMarkChoice::apply(defaults_, files_);
        });
    });
}

void BrandBinding::applyMarkChoice() { OrlenMarkChoice::apply(defaults_, files_); }

void BrandBinding::pullPlayColor() { playColor_.pull(); }

void BrandBinding::apply() {
    if (!appearance_) appearance_ = std::make_unique<OrlenAppearance>(look_);
    appearance_->apply();
}

}  // namespace orlen
