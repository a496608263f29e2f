/*
 * Builds the one process-wide hook table on first use.
 */
#include "Shell/AppHooks.hpp"

namespace orlen {

AppHooks& AppHooks::shared() {
    static AppHooks hooks;
    return hooks;
}

}  // namespace orlen
