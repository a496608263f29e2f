#include "App/QuickPlayerServices.hpp"

#include "Support/AppPaths.hpp"

namespace orlen {

QuickPlayerServices::QuickPlayerServices(NotBuilt& standIn, const EnvMap& environment)
    : standIn_(standIn),
      timing_(std::make_shared<QuickTiming>(QuickTiming::standard(AppPaths::support(), environment))),
      registry_(Timeline::system(), timing_),
      resume_(AppPaths::support()) {}

}  // namespace orlen
