#pragma once
// Shared fixtures of the channel tests: a real preferences file in a fresh
// folder, and a log catcher.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "support/TestEnv.hpp"

namespace orlen::test {

// A preferences domain backed by its own JSON file.
inline std::unique_ptr<Defaults> freshDefaults(const std::string& hint = "prefs") {
    return std::make_unique<Defaults>("com.marivone.orlen", freshFolder(hint), Defaults::Mode::File);
}

// Collects every log line while it lives.
class LogCatcher {
public:
    LogCatcher() {
        Log::setSink([](std::string_view line, void* self) { static_cast<LogCatcher*>(self)->lines.emplace_back(line); },
                     this);
    }
    ~LogCatcher() { Log::setSink(nullptr, nullptr); }
    int count(const std::string& line) const {
        int n = 0;
        for (auto& l : lines) n += l == line;
        return n;
    }
    int countContaining(const std::string& part) const {
        int n = 0;
        for (auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

}  // namespace orlen::test
