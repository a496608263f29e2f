#include "ChannelKeys/TileKeyDelivery.hpp"

namespace orlen {

}  // namespace orlen
