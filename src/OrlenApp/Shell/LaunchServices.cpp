/*
 * Lists the slots that hold no binding and copies another set's bindings over this one, both by
 * walking the slots with `each`.
 */
#include "Shell/LaunchServices.hpp"

#include <type_traits>

namespace orlen {

std::vector<std::string> LaunchServices::missing() const {
    std::vector<std::string> names;
    LaunchServices copy = *this;
    copy.each([&](const char* name, auto* binding) {
        if (!binding) names.emplace_back(name);
    });
    return names;
}

void LaunchServices::overlay(LaunchServices other) {
    // `each` visits both in the same order.
    std::vector<void*> theirs;
    other.each([&](const char*, auto* binding) { theirs.push_back(binding); });
    size_t i = 0;
    each([&](const char*, auto*& binding) {
        // A null in `other` leaves the present binding as it is, so an overlay can replace a slot
        // but never clear it.
        if (void* replacement = theirs[i++])
            binding = static_cast<std::remove_reference_t<decltype(binding)>>(replacement);
    });
}

}  // namespace orlen
