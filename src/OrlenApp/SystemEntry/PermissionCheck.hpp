#pragma once
// The fresh copy's side of the permission wizard's fresh-copy check
// ("--permission-check"): the catalogue configured without writing the
// permission record, every permission read anew, and the readings printed as
// one JSON line. It runs before any toolkit, web engine or session bus: the
// permission layer's memory and probes only.
#include <string>
#include <vector>

#include "Platform/EntryServices.hpp"

namespace orlen {

struct PermissionCheck {
    // The exit status: 0 with the readings printed, 2 when nothing was configured.
    static int run(EntryServices& services);
    // The legacy identity repair's tool ("--permission-repair-legacy" with
    // --dry-run, --apply or --selftest) over the same configuration;
    // `arguments` the process's. Its exit status.
    static int repairLegacy(const std::vector<std::string>& arguments, EntryServices& services);
};

}  // namespace orlen
