#pragma once
// This process's threads by name (/proc/self/task/*/comm, at most 15 bytes
// as the system keeps it), for tests that check an owner's threads ended
// with it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orlen::test {

// Every thread now: its id and its name.
inline std::map<std::string, std::string> threadNames() {
    std::map<std::string, std::string> out;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        out[task.path().filename().string()] = name;
    }
    return out;
}

inline int threadsNamed(std::string_view name) {
    int count = 0;
    for (const auto& [id, found] : threadNames()) count += found == name;
    return count;
}

// The threads started since `before` that are named `name`, or that carry
// the main thread's name (one never named takes its maker's): "id name" each.
inline std::vector<std::string> threadsLeft(const std::map<std::string, std::string>& before, std::string_view name) {
    const std::string unnamed = threadNames()[std::to_string(::getpid())];
    std::vector<std::string> left;
    for (const auto& [id, found] : threadNames())
        if (!before.contains(id) && (found == name || found == unnamed)) left.push_back(id + " " + found);
    return left;
}

}  // namespace orlen::test
