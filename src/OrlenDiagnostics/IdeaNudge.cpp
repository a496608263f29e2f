#include "OrlenDiagnostics/IdeaNudge.hpp"

#include "Platform/Defaults.hpp"

namespace orlen {

void IdeaNudge::recordSubmission(Defaults& defaults, double now) {
    defaults.set(std::string(lastSubmitAtKey), now);
    defaults.set(std::string(dismissalsKey), 0.0);
}

}  // namespace orlen
