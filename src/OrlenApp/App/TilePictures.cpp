/*
 * Collects a tile's pictures from the icon store, leaving the ground colour unset when the store
 * has none for the channel.
 */
#include "App/TilePictures.hpp"

namespace orlen {

ChannelPictures tilePictures(ChannelIconStore& store, const Channel& channel) {
    ChannelPictures p;
    p.tvArtwork = store.tvArtwork(channel);
    p.background = store.background(channel);
    p.icon = store.icon(channel);
    if (auto g = store.groundColor(channel)) p.groundColor = RGB::components(g->r, g->g, g->b);
    return p;
}

}  // namespace orlen
