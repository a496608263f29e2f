#pragma once
// The Quick Player tests' generated clips (ORLEN_QUICK_MEDIA, made by the build).
#include <filesystem>
#include <string>

namespace orlen::test {

inline std::filesystem::path clip(const std::string& name) { return std::filesystem::path(ORLEN_QUICK_MEDIA) / name; }

}  // namespace orlen::test
