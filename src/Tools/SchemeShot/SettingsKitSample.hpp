#pragma once
// A sample pane holding every piece of the settings layout kit, and the
// pictures of it in the three densities, light and dark, for review.
#include <filesystem>
#include <functional>
#include <string>

#include "Settings/DensityForm.hpp"
#include "SchemeShot/SchemeShot.hpp"

namespace orlen {

class SettingsKitSample : public DensityForm {
public:
    static constexpr int width = 560;
    using ShotWriter = SchemeShot::Writer;

    explicit SettingsKitSample(const SettingsContext& context);

    // Writes settings-kit-<rows|dense|tidy>-<light|dark>.png into `folder`; the
    // first failing status of `write`, else 0.
    static int snapshot(const std::filesystem::path& folder, Defaults& preferences, const ShotWriter& write);

private:
    int start_ = 2;
};

}  // namespace orlen
