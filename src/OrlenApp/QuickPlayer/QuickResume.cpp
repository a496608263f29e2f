#include "OrlenApp/QuickPlayer/QuickResume.hpp"

#include "Platform/RootInstance.hpp"

namespace orlen {

QuickResume::QuickResume(const std::filesystem::path& support, std::shared_ptr<Clock> clock)
    : store_(support / fileName, std::move(clock)) {}

QuickResume& QuickResume::shared() { return RootInstance<QuickResume>::get("the Quick Player's resume store"); }

}  // namespace orlen
