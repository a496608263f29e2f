#pragma once
// What the process entry makes once for the whole run and hands, by
// reference, to each library it loads and on to the application's root: the
// preference stores and the environment as the entry read it. Nothing here is
// looked up; a test makes its own and passes them.
#include "Platform/Environment.hpp"

namespace orlen {

class PreferenceStores;

struct EntryServices {
    PreferenceStores& preferences;
    const EnvMap& environment;
};

}  // namespace orlen
