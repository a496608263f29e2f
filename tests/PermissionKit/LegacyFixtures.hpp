#pragma once
// Files of the legacy identity repair's tests: install prefixes and desktop
// entries written in temporary folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/AtomicFile.hpp"

namespace orlen::test::legacy {

inline void writeFile(const std::filesystem::path& file, const std::string& text, unsigned mode = 0644) {
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(orlen::AtomicFile::write(file, text, mode), std::nullopt);
}

inline std::string entry(const std::string& name, const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n";
}

// An install prefix holding bin/app and share/applications/<id>.desktop.
inline std::filesystem::path prefix(const std::filesystem::path& at, const std::string& id, const std::string& name) {
    writeFile(at / "bin" / "app", "#!/bin/sh\nexit 0\n", 0755);
    writeFile(at / "share" / "applications" / (id + ".desktop"), entry(name, (at / "bin" / "app").string()));
    return at;
}

}  // namespace orlen::test::legacy
