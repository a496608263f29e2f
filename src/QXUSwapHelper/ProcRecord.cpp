/*
 * Turns the text of a process's kernel stat record into the few facts the helper needs. A lookup
 * by pid asks the run's hooks first, then reads the kernel's text and hands it to the parser.
 * Callers must keep two answers apart: a record with `exists` false means the process is gone,
 * while nullopt means nothing is known about it.
 */
#include "QXUSwapHelper/ProcRecord.hpp"

#include <cerrno>
#include <charconv>
#include <sstream>

#include "Platform/ProcStatus.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

namespace {
// The kernel's flag of a process that is exiting (PF_EXITING).
constexpr unsigned long kExiting = 0x4;
// The kernel's flag of its own threads (PF_KTHREAD).
constexpr unsigned long kKernelThread = 0x200000;
}  // namespace

std::optional<ProcRecord> ProcRecord::ofStatText(const std::string& statText) {
    // With "7 (a) b) S 1", searching from the end leaves " S 1"; the first ")" would make "b)" the
    // state.
    auto close = statText.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(statText.substr(close + 1));
    std::string state, field;
    unsigned long flags = 0;
    if (!(rest >> state) || state.size() != 1) return std::nullopt;
    // Fields 4 to 9: ppid, pgrp, session, tty, tpgid, flags.
    for (int index = 4; index <= 9; ++index) {
        if (!(rest >> field)) return std::nullopt;
        if (index == 9) {
            // The whole field must be a number, or the record is refused. Flags of 4194308
            // (0x400004) carry the 0x4 bit, so such a process counts as ending even in state S.
            auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), flags);
            if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
        }
    }
    auto start = ProcStart::ofStatText(statText);
    if (!start) return std::nullopt;
    const char s = state[0];
    return ProcRecord{true, s == 'Z' || s == 'X' || s == 'x' || (flags & kExiting) != 0, *start,
                      (flags & kKernelThread) != 0};
}

std::optional<std::string> ProcRecord::nameOfStatText(const std::string& statText) {
    auto open = statText.find('(');
    auto close = statText.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    return statText.substr(open + 1, close - open - 1);
}

std::optional<ProcRecord> procRecord(std::int32_t pid, const SwapRun& run) { return procRecord(pid, run, nullptr); }

std::optional<ProcRecord> procRecord(std::int32_t pid, const SwapRun& run, int* error) {
    if (error) *error = 0;
    if (pid != 0 && pid == run.hooks.unreadablePid) return std::nullopt;
    // A hook that gives no answer falls through to the kernel's record.
    if (run.hooks.procRecord)
        if (auto answer = run.hooks.procRecord(pid)) return *answer;
    int failure = 0;
    auto text = orlen::ProcStatus::statRecord(pid, &failure);
    if (!text) {
        // No such entry is a definite answer, so it gives a default record and leaves `error` at
        // 0.
        if (failure == ENOENT) return ProcRecord{};
        if (error) *error = failure;
        return std::nullopt;
    }
    // Text that does not parse also gives nullopt with `error` still 0, so a 0 there does not
    // prove that a record was read.
    return ProcRecord::ofStatText(*text);
}

}  // namespace qx
