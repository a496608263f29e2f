/*
 * Joins folder and file name and moves the clock into the store.
 */
#include "OrlenApp/QuickPlayer/QuickResume.hpp"

namespace orlen {

QuickResume::QuickResume(const std::filesystem::path& support, std::shared_ptr<Clock> clock)
    : store_(support / fileName, std::move(clock)) {}

}  // namespace orlen
