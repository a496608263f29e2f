#pragma once
// What a channel tile shows, as the icon store has it now: television
// artwork, background picture, icon and the icon's ground colour.
#include "Channels/ChannelIconStore.hpp"
#include "Home/ChannelTile.hpp"

namespace orlen {

ChannelPictures tilePictures(ChannelIconStore& store, const Channel& channel);

}  // namespace orlen
