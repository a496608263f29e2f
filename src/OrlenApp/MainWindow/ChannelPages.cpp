/*
 * Hands out one process-wide object, constructed on the first call.
 */
#include "MainWindow/ChannelPages.hpp"

namespace orlen {

ChannelPages& ChannelPages::shared() {
    static ChannelPages pages;
    return pages;
}

}  // namespace orlen
