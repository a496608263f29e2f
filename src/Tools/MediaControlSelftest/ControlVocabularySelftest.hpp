#pragma once
// The self-tests of the control vocabularies: well-formed device targets and
// the decoys they must refuse, device actions and surface names. Failure
// lines; empty when the vocabulary behaves.
#include <string>
#include <vector>

#include "MediaControl/ControlVocabulary.hpp"

namespace orlen {

struct ControlDeviceSelftest {
    static std::vector<std::string> selftest();
};

struct ControlSurfaceSelftest {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
