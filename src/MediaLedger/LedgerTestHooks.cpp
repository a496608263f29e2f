/*
 * Each switch is a flag behind its own mutex, and the public functions forward to it.
 */
#include "MediaLedger/LedgerTestHooks.hpp"

#include <mutex>

namespace orlen {
namespace {

struct Flag {
    std::mutex lock;
    bool value = false;

    bool get() {
        std::lock_guard guard(lock);
        return value;
    }
    void set(bool v) {
        std::lock_guard guard(lock);
        value = v;
    }
};

// Created on first use and kept until the process ends.
Flag& flag() {
    // Not being deleted, the mutex still exists for code that reads the switch while other statics
    // are destroyed at exit.
    static Flag* shared = new Flag;
    return *shared;
}
Flag& episodeFlag() {
    static Flag* shared = new Flag;
    return *shared;
}

}  // namespace

bool LedgerTestHooks::breakRegisterOrdering() { return flag().get(); }
void LedgerTestHooks::setBreakRegisterOrdering(bool value) { flag().set(value); }
bool LedgerTestHooks::collapseEpisodeTicks() { return episodeFlag().get(); }
void LedgerTestHooks::setCollapseEpisodeTicks(bool value) { episodeFlag().set(value); }

}  // namespace orlen
