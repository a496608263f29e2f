#pragma once
// The kernel's records of running processes (/proc).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct ProcStatus {
    int pid = 0;
    std::string name;             // the command name, cut by the kernel to 15 bytes
    long uid = -1;                // the real user; -1 when the record has none
    int parent = 0;               // PPid; 0 when the record has none
    long residentKilobytes = -1;  // VmRSS; -1 for a process without memory (a zombie, a kernel thread)

    // The status records of every process under `proc` (a folder laid out as
    // /proc is); nullopt when the folder cannot be listed. A process that ends
    // while it is read gives an empty record.
    static std::optional<std::vector<ProcStatus>> all(const std::filesystem::path& proc = "/proc");
    // The first line of process `pid`'s stat record; nullopt when there is no
    // such process.
    static std::optional<std::string> statLine(int pid, const std::filesystem::path& proc = "/proc");
    // The whole stat record of process `pid`, read in one go; nullopt with the
    // errno in `error` (ENOENT when there is no such process).
    static std::optional<std::string> statRecord(int pid, int* error = nullptr,
                                                 const std::filesystem::path& proc = "/proc");
    // The path of the program file process `pid` runs, as the kernel reports
    // it (" (deleted)" appended once the file is gone); nullopt with the errno
    // in `error` (ENOENT for a kernel thread or a process that is gone, EACCES
    // for another account's process).
    static std::optional<std::string> executablePath(int pid, int* error = nullptr,
                                                     const std::filesystem::path& proc = "/proc");
    // The proportional set of process `pid` in kilobytes (each shared page
    // split among the processes that map it), from its smaps_rollup record;
    // nullopt when there is no such process or the record cannot be read.
    static std::optional<long> proportionalKilobytes(int pid, const std::filesystem::path& proc = "/proc");
};

}  // namespace orlen
