#include "App/BrandBinding.hpp"

#include "App/NotBuilt.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

BrandBinding::BrandBinding(Defaults& defaults, Appearance& appearance, MarkFiles files, NotBuilt& notBuilt)
    : defaults_(defaults), look_(appearance), files_(std::move(files)), notBuilt_(notBuilt) {}

BrandBinding::~BrandBinding() { *life_ = false; }

void BrandBinding::migrateMarkToShippedOnce() { OrlenMarkChoice::migrateToShippedOnce(defaults_); }

void BrandBinding::applyMark() {
    OrlenMarkChoice::apply(defaults_, files_);
    // A new choice gives the windows its icon at once.
    if (watching_) return;
    watching_ = true;
    markWatch_ = defaults_.observe(OrlenMarkChoice::key, [this, alive = std::weak_ptr<bool>(life_)](
                                                                 const std::string&, const auto&) {
        MainQueue::post([this, alive] {
            if (auto a = alive.lock(); a && *a) OrlenMarkChoice::apply(defaults_, files_);
        });
    });
}

void BrandBinding::pullPlayColor() { notBuilt_.pullPlayColor(); }

void BrandBinding::apply() {
    if (!appearance_) appearance_ = std::make_unique<OrlenAppearance>(look_);
    appearance_->apply();
}

}  // namespace orlen
