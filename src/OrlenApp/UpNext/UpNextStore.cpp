#include "UpNext/UpNextStore.hpp"

namespace orlen {

// The interface's one out-of-line member: its type information lives here.
UpNextStore::~UpNextStore() = default;

}  // namespace orlen
