#include "Shell/LaunchServices.hpp"

#include <type_traits>

namespace orlen {

namespace {
// Sets each binding of `mine` to the one `other` has in its place wherever
// `take(mine's, other's)` says so.
template <class Take>
void merge(LaunchServices& mine, LaunchServices other, Take take) {
    std::vector<void*> theirs;
    other.each([&](const char*, auto* binding) { theirs.push_back(binding); });
    size_t i = 0;
    mine.each([&](const char*, auto*& binding) {
        auto* replacement = static_cast<std::remove_reference_t<decltype(binding)>>(theirs[i++]);
        if (take(static_cast<void*>(binding), static_cast<void*>(replacement))) binding = replacement;
    });
}
}  // namespace

std::vector<std::string> LaunchServices::missing() const {
    std::vector<std::string> names;
    LaunchServices copy = *this;
    copy.each([&](const char* name, auto* binding) {
        if (!binding) names.emplace_back(name);
    });
    return names;
}

void LaunchServices::overlay(LaunchServices other) {
    merge(*this, other, [](void*, void* theirs) { return theirs != nullptr; });
}

void LaunchServices::fillFrom(LaunchServices other) {
    merge(*this, other, [](void* mine, void*) { return mine == nullptr; });
}

}  // namespace orlen
