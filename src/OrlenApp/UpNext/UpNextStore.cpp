#include "UpNext/UpNextStore.hpp"

#include "Platform/RootInstance.hpp"

namespace orlen {

UpNextStore& UpNextStore::shared() { return RootInstance<UpNextStore>::get("the Up Next store"); }

}  // namespace orlen
