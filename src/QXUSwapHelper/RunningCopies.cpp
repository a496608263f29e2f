/*
 * Decides from /proc whether a process has ended or runs from a folder, leaning towards "still
 * there" when evidence is missing. runningScan checks that the process list can be relied on, then
 * samples program paths; a path inside the folder ends the scan with that one match. Pids whose
 * path stays unreadable go to namePass, which compares their kernel names with those collected
 * from the folder. waitGone looks at process records instead, where the start time tells a reused
 * pid from the original. Hooks in SwapRun can replace several of these readings.
 */
#include "QXUSwapHelper/RunningCopies.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <utility>

#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"
#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Process.hpp"
#include "Platform/ProcStatus.hpp"
#include "Platform/ProcessTable.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/FileID.hpp"
#include "QXUSwapHelper/ProcRecord.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kKernelNameBytes = 15;
// Ten samples have nine gaps between them, so a process with an unreadable path gets at least 180
// ms to show one or to end before its name decides.
constexpr int kSamples = 10;
constexpr auto kSampleGap = std::chrono::milliseconds(20);
constexpr auto kLearnGap = std::chrono::milliseconds(20);
// The time limit is tested before this sleep, so a wait can end about 300 ms later than its limit.
constexpr auto kWatchGap = std::chrono::milliseconds(300);

// How the kernel names the program of a process started from a memfd.
constexpr const char* kMemoryProgram = "/memfd:";
constexpr const char* kListUnread = "the process list could not be read";
constexpr const char* kListCut = "the process list could not be read whole";
constexpr const char* kListHidden =
    "the process list could not be read whole (processes of other accounts are hidden)";

std::string asText(const std::string& bytes) { return orlen::unicode::withReplacements(bytes); }

// A prefix compared by canonical equivalence: as given, and composed (NFC).
struct Prefix {
    // The order of declaration matters: composed and ascii are both computed from text, so text
    // has to be initialised first.
    std::string text, composed;
    bool ascii = true;
    explicit Prefix(std::string p)
        : text(std::move(p)), composed(orlen::unicode::nfc(text)), ascii(orlen::unicode::isASCII(text)) {}
    bool begins(const std::string& path, bool pathAscii) const {
        if (path.compare(0, text.size(), text) == 0) return true;
        // Composing leaves ASCII unchanged, so for two ASCII strings the byte comparison above was
        // final and the costlier one can be skipped.
        if (pathAscii && ascii) return false;
        // Catches spellings that differ only in form: an "é" stored as e plus a combining accent
        // in the path matches a single-character "é" in the prefix.
        return orlen::unicode::nfc(path).compare(0, composed.size(), composed) == 0;
    }
};

// What the scan knows of the install folder it looks for.
struct Target {
    std::string bundle;  // B
    std::string real;    // R
    std::string last;    // L
    // Set only when the bundle is a real folder; without it runsFrom has no identity to compare
    // and relies on the path prefixes alone.
    std::optional<FileID> id;
    Prefix underBundle, underReal;
    // "/" + L + "/", compared without regard to case.
    std::string part, partFolded;
    bool partAscii;

    // The closing slash keeps the prefixes to whole folder names: "/a/App/" matches /a/App/bin/x
    // but not /a/App2/bin/x. Initialisers read members declared earlier (real, last, part), so the
    // fields must keep their order.
    explicit Target(const std::string& b)
        : bundle(b), real(realpathOrSelf(b)), last(SwapPaths::lastPart(b)),
          id(kind(b) == Kind::realFolder ? fileID(b, false) : std::nullopt), underBundle(bundle + "/"),
          underReal(real + "/"), part("/" + last + "/"), partFolded(SwapPaths::foldedForm(part)),
          partAscii(orlen::unicode::isASCII(part)) {}

    // A cheap filter ahead of the file lookups in runsFrom. It wants the folder's name as a whole
    // component in any case: for App, /x/app/bin/y passes and /x/myapp/bin/y does not.
    bool containsPart(const std::string& path, bool pathAscii) const {
        if (pathAscii && partAscii) {
            auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            auto same = [&](char a, char b) { return low(a) == low(b); };
            return std::search(path.begin(), path.end(), part.begin(), part.end(), same) != path.end();
        }
        return SwapPaths::foldedForm(path).find(partFolded) != std::string::npos;
    }
};

// The real path of a program file, its folder resolved once per scan (most
// processes run from a few folders); the file's own name is the one the
// kernel reported for what it runs, never a link. nullopt when the folder
// resolves to itself, so the real path is the path.
class RealPaths {
public:
    std::optional<std::string> of(const std::string& path) {
        const std::string folder = SwapPaths::parentOf(path);
        if (folder.empty()) return std::nullopt;
        auto [it, added] = folders_.try_emplace(folder);
        if (added) {
            std::string resolved = realpathOrSelf(folder);
            // The root is stored as an empty string, so the join below gives "/name" and not
            // "//name". A folder that resolves to itself keeps the empty optional that try_emplace
            // put there.
            if (resolved != folder) it->second = resolved == "/" ? std::string() : resolved;
        }
        if (!it->second) return std::nullopt;
        return *it->second + "/" + SwapPaths::lastPart(path);
    }

private:
    std::unordered_map<std::string, std::optional<std::string>> folders_;
};

// Whether a process whose program path is `path` runs from the target.
bool runsFrom(const Target& t, const std::string& path, RealPaths& real) {
    // The tests run from cheap to costly: the path as reported, then with its folder resolved,
    // then folder identity. The first hit settles the answer.
    const bool ascii = orlen::unicode::isASCII(path);
    if (t.underBundle.begins(path, ascii) || t.underReal.begins(path, ascii)) return true;
    if (auto resolved = real.of(path); resolved && t.underReal.begins(*resolved, orlen::unicode::isASCII(*resolved)))
        return true;
    if (!t.id || !t.containsPart(path, ascii)) return false;
    // Climbs through the parents and compares identity rather than spelling, which finds the
    // folder under another path, such as a bind mount. For /mnt/App/bin/x it looks at
    // /mnt/App/bin, /mnt/App and /mnt, and stops before the root.
    for (std::string folder = SwapPaths::parentOf(path); folder.size() >= 2; folder = SwapPaths::parentOf(folder))
        if (fileID(folder, true) == t.id) return true;
    return false;
}

// The record of `pid`, a record hidden from this account read as gone when
// the scan may skip what it cannot see.
std::optional<ProcRecord> recordOf(const SwapRun& run, std::int32_t pid, bool skipHidden) {
    int error = 0;
    auto record = procRecord(pid, run, &error);
    // Any other failure stays nullopt, which the callers count against the process instead of
    // dropping it.
    if (!record && skipHidden && (error == EACCES || error == EPERM)) return ProcRecord{};
    return record;
}

// This helper's own start time: the hook's, else its own record's.
std::optional<ProcStart> ownStart(const SwapRun& run) {
    // When neither source gives a time, namePass cannot order the two starts and leaves beforeRun
    // false.
    if (run.hooks.helperStart) return run.hooks.helperStart;
    auto record = procRecord(orlen::Process::id(), run);
    if (!record || !record->exists) return std::nullopt;
    return record->start;
}

// Microseconds count only within the same second: 10 s 900 us is earlier than 11 s 100 us. Equal
// times are not earlier.
bool earlier(const ProcStart& a, const ProcStart& b) { return a.sec != b.sec ? a.sec < b.sec : a.usec < b.usec; }

// Adds the name forms of every regular file in `folder` (links skipped);
// with `deep`, of every folder below it too. False when one cannot be listed.
bool addNames(const orlen::DirectoryHandle& folder, bool deep, std::set<std::string>& out) {
    auto names = folder.names();
    if (!names) return false;
    for (const auto& name : *names) {
        auto st = folder.statusOf(name);
        if (!st) {
            // Below libexec an entry without a status could be a folder full of programs, so the
            // listing counts as incomplete; a flat listing just passes over it.
            if (deep) return false;
            continue;
        }
        if (st->isRegular()) {
            // Each form is built before kernelForm cuts it, because the cut falls elsewhere: "é"
            // takes two bytes composed and three decomposed, so 15 bytes hold different numbers of
            // letters.
            out.insert(kernelForm(name));
            out.insert(kernelForm(orlen::unicode::nfc(name)));
            out.insert(kernelForm(orlen::unicode::nfd(name)));
        } else if (deep && st->isFolder()) {
            auto inner = folder.openFolder(name);
            if (!inner || !addNames(*inner, true, out)) return false;
        }
    }
    return true;
}

// The name pass over the processes whose program path stayed unreadable.
std::vector<RunMatch> namePass(SwapRun& run, const Target& t, const std::vector<std::int32_t>& kept,
                               const std::optional<std::set<std::string>>& extraNames, bool skipHidden) {
    std::optional<std::set<std::string>> known = kernelNames(t.bundle);
    // Both sets are needed. If either could not be listed, a missing name would prove nothing, so
    // known is emptied and the first pid with a readable kernel name is reported as unlistable.
    if (known && extraNames) known->insert(extraNames->begin(), extraNames->end());
    else known.reset();
    const auto own = ownStart(run);
    std::vector<RunMatch> found;
    for (std::int32_t pid : kept) {
        if (run.hooks.beforeKernelName) run.hooks.beforeKernelName(pid);
        if (auto name = kernelName(run, pid)) {
            if (!known) {
                found.push_back(RunMatch::unlistableAt(pid, *name, t.bundle));
                return found;
            }
            // A name outside the set clears the process. One inside it is only a candidate until
            // its record has been read.
            if (!known->contains(kernelForm(*name))) continue;
            auto record = recordOf(run, pid, skipHidden);
            // One that ended while it was looked at does not count.
            if (record && !record->alive()) continue;
            std::optional<ProcStart> start;
            if (record) start = record->start;
            // A record that cannot be read still leaves a match, only without a start time. Named
            // matches accumulate, whereas the other kinds found in this pass end it at once.
            found.push_back(RunMatch::namedAs(pid, *name, start, start && own && earlier(*start, *own)));
            continue;
        }
        if (pid == run.hooks.unreadablePid) {
            found.push_back(RunMatch::of(RunMatch::Kind::unreadable, pid));
            return found;
        }
        // With no name to compare, the record decides: unreadable or alive gives a match, while an
        // ended process or a kernel thread is passed over.
        auto record = recordOf(run, pid, skipHidden);
        if (!record) {
            found.push_back(RunMatch::of(RunMatch::Kind::unreadable, pid));
            return found;
        }
        if (record->alive() && !record->kernelThread) {
            found.push_back(RunMatch::of(RunMatch::Kind::unnamed, pid));
            return found;
        }
    }
    return found;
}

}  // namespace

// The kind stays at its default, list, and pid stays 0, since this reason concerns the whole
// process list and no single process.
RunMatch RunMatch::listed(std::string why) {
    RunMatch m;
    m.text = std::move(why);
    return m;
}

RunMatch RunMatch::atPath(std::int32_t pid, std::string path) {
    RunMatch m = of(Kind::path, pid);
    m.text = std::move(path);
    return m;
}

RunMatch RunMatch::of(Kind kind, std::int32_t pid) {
    RunMatch m;
    m.kind = kind;
    m.pid = pid;
    return m;
}

RunMatch RunMatch::unlistableAt(std::int32_t pid, std::string name, std::string bundle) {
    RunMatch m = of(Kind::unlistable, pid);
    m.kernelName = std::move(name);
    m.text = std::move(bundle);
    return m;
}

RunMatch RunMatch::namedAs(std::int32_t pid, std::string name, std::optional<ProcStart> start, bool beforeRun) {
    RunMatch m = of(Kind::named, pid);
    m.kernelName = std::move(name);
    m.start = start;
    m.beforeRun = beforeRun;
    return m;
}

std::string RunMatch::why() const {
    const std::string n = "pid " + std::to_string(pid);
    switch (kind) {
        case Kind::list: return text;
        case Kind::path: return n + " runs " + text;
        case Kind::unreadable: return n + " has neither a readable executable path nor a readable process record";
        case Kind::unnamed: return n + "'s executable path cannot be read, nor its kernel name";
        case Kind::unlistable:
            // Kernel names are raw bytes and may be cut in the middle of a character, so they pass
            // through asText before they enter a sentence.
            return n + " (kernel name '" + asText(kernelName) + "') has an executable path that cannot be read, and the executables of " +
                   text + " cannot be listed";
        case Kind::named:
            return n + " (kernel name '" + asText(kernelName) + "', one of this bundle's executables" +
                   (beforeRun ? ", running since before this run began" : "") +
                   ") runs an executable whose path cannot be read (deleted or replaced)";
    }
    return text;
}

// For pid 7 with the verb "runs from" and the path /a/App this gives "a process runs from /a/App
// (pid 7 runs /a/App/bin/x)". A list reason has no pid to name, hence its separate wording.
std::string RunMatch::line(const std::string& verb, const std::string& path) const {
    if (kind == Kind::list) return text + ", so a process that " + verb + " " + path + " cannot be ruled out";
    return "a process " + verb + " " + path + " (" + why() + ")";
}

std::string startedLine(const RunMatch& match, const std::string& bundle, bool extraPass) {
    if (match.kind == RunMatch::Kind::list)
        return match.text + (extraPass ? " on the extra pass the shared lock's holder asks for" : "") +
               ", so a process that started from " + bundle + " cannot be ruled out";
    return "a process started from " + bundle + " (" +
           (extraPass ? "seen on the extra pass the shared lock's holder asks for: " : "") + match.why() + ")";
}

bool waitGone(SwapRun& run, std::int32_t pid, std::optional<ProcStart> start, double seconds) {
    // No single process has a pid below 1, so there is nothing to wait for.
    if (pid < 1) return true;
    std::optional<Clock::time_point> deadline;
    if (seconds > 0)
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Never true without a deadline. The steady clock keeps a change of the system time from
    // stretching or cutting the wait.
    auto timeUp = [&] { return deadline && Clock::now() >= *deadline; };
    // Only "no such process" ends a wait on a process whose record cannot be read.
    auto vanished = [&] { return orlen::ProcessTable::probe(pid) == ESRCH; };
    // Without a start time from the caller, the first readable record supplies it, and whichever
    // process holds the pid at that moment is the one waited for.
    while (!start) {
        auto record = procRecord(pid, run);
        if (record) {
            if (!record->alive()) return true;
            start = record->start;
            break;
        }
        if (vanished()) return true;
        if (timeUp()) return false;
        std::this_thread::sleep_for(kLearnGap);
    }
    for (;;) {
        auto record = procRecord(pid, run);
        if (record) {
            // A different start time means the pid was reused: if the awaited process started at
            // second 100 and the record now says 160, the first one has ended.
            if (!record->alive() || record->start != *start) return true;
        } else if (vanished()) {
            return true;
        }
        // Tested after the record, so even a very short limit allows one look at the process.
        if (timeUp()) return false;
        std::this_thread::sleep_for(kWatchGap);
    }
}

std::optional<std::string> kernelName(const SwapRun& run, std::int32_t pid) {
    if (run.hooks.kernelName)
        if (auto answer = run.hooks.kernelName(pid)) {
            // The hook's answer has two levels: an empty outer value falls through to the real
            // reading, while an empty inner value or an empty name stands for a name that cannot
            // be read.
            if (!*answer || (*answer)->empty()) return std::nullopt;
            return **answer;
        }
    auto text = orlen::ProcStatus::statRecord(pid);
    if (!text) return std::nullopt;
    auto name = ProcRecord::nameOfStatText(*text);
    if (!name || name->empty()) return std::nullopt;
    return name;
}

std::string kernelForm(const std::string& name) {
    // "longer-than-fifteen" becomes "longer-than-fif". The cut counts bytes and may split a
    // character, which does no harm because both sides of the comparison are cut alike.
    std::string out = name.substr(0, std::min(name.size(), kKernelNameBytes));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::set<std::string>> kernelNames(const std::string& bundle) {
    std::set<std::string> out;
    // Without a real folder there are no programs to list, so the answer is an empty set, which
    // matches no name; nullopt would mean the names are unknown.
    if (kind(bundle) != Kind::realFolder) return out;
    auto top = orlen::DirectoryHandle::open(bundle);
    if (!top) return std::nullopt;
    auto bin = top->openFolder("bin");
    // bin is required: if it is missing or cannot be opened, the names count as unknown.
    if (!bin || !addNames(*bin, false, out)) return std::nullopt;
    int error = 0;
    if (!top->statusOf("libexec", &error)) {
        // libexec is optional, but only when it is truly absent; another error could hide
        // programs, so it makes the whole answer unknown.
        if (error != ENOENT) return std::nullopt;
        return out;
    }
    auto libexec = top->openFolder("libexec");
    if (!libexec || !addNames(*libexec, true, out)) return std::nullopt;
    return out;
}

bool procHidesOthers(const std::string& mountInfo) {
    // "id parent major:minor root mount-point options [optional...] - type source super-options";
    // the last mount at /proc is the one in effect.
    bool hides = false;
    std::istringstream lines(mountInfo);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string part; fields >> part;) parts.push_back(part);
        // The number of optional fields varies, so the type and options are found from the "-". In
        // "22 1 0:20 / /proc rw - proc proc rw,hidepid=2" the type follows it directly and the
        // options come third, which is why four parts must remain from the dash on.
        auto dash = std::find(parts.begin(), parts.end(), "-");
        if (parts.size() < 5 || parts[4] != "/proc" || dash == parts.end() || parts.end() - dash < 4 ||
            *(dash + 1) != "proc")
            continue;
        // Starts afresh for each /proc mount: hidepid=2 on an earlier one followed by a plain
        // later one gives false.
        hides = false;
        std::istringstream options(*(dash + 3));
        for (std::string option; std::getline(options, option, ',');) {
            if (option.rfind("hidepid=", 0) == 0) {
                const std::string value = option.substr(8);
                // Values other than these two count as hiding, including ones this code does not
                // know.
                if (value != "0" && value != "off") hides = true;
            }
            if (option == "subset=pid") hides = true;
        }
    }
    return hides;
}

bool reachableByOthers(const std::string& path) {
    const unsigned me = orlen::Process::effectiveUserID();
    for (std::string folder = path; !folder.empty(); folder = SwapPaths::parentOf(folder)) {
        auto st = orlen::FileStatus::of(folder);
        // 011 is octal for the group and other search bits. Mode 0700 leaves neither and closes
        // the way; 0750 leaves the group bit, so the climb goes on. A folder of another owner, or
        // one without a readable status, closes nothing.
        if (st && st->owner == me && (st->mode & 011) == 0) return false;
        if (folder == "/") break;
    }
    return true;
}

std::vector<RunMatch> runningScan(SwapRun& run, const std::string& bundle,
                                  const std::optional<std::set<std::string>>& extraNames) {
    const Target t(bundle);
    if (run.hooks.scanning) run.hooks.scanning(bundle);
    auto listed = [](const char* text) { return std::vector<RunMatch>{RunMatch::listed(text)}; };
    if (run.hooks.listFails) return listed(kListUnread);

    bool cut = false;
    auto ids = orlen::ProcessTable::ids(nullptr, &cut);
    if (!ids) return listed(cut ? kListCut : kListUnread);
    // This process should itself be in the list, so an empty one is a failed reading and not a
    // proof that nothing runs.
    if (ids->empty()) return listed(kListUnread);
    // A /proc that hides other accounts' processes hides nothing that matters
    // only when no other account can reach the install folder.
    bool skipHidden = false;
    if (auto mounts = orlen::ProcessTable::mountInfo(); !mounts || procHidesOthers(*mounts)) {
        if (reachableByOthers(t.real)) return listed(kListHidden);
        skipHidden = true;
    }
    if (run.hooks.inScan) {
        // The hook is cleared before it is called, so a scan started from inside it does not call
        // it again.
        auto once = std::exchange(run.hooks.inScan, nullptr);
        once();
    }

    const std::int32_t self = orlen::Process::id();
    std::vector<std::int32_t> candidates;
    candidates.reserve(ids->size());
    for (int pid : *ids)
        if (pid >= 1 && pid != self) candidates.push_back(pid);
    // Processes of other accounts, whose program path this account may never
    // read, and programs started from memory go to the name pass at once
    // instead of being sampled again.
    std::vector<std::int32_t> foreign;
    RealPaths real;
    for (int sample = 0; sample < kSamples && !candidates.empty(); ++sample) {
        if (sample > 0) std::this_thread::sleep_for(kSampleGap);
        std::vector<std::int32_t> kept;
        for (std::int32_t pid : candidates) {
            // The two hook pids skip the path reading, so they act as processes whose program
            // cannot be read.
            if (pid != run.hooks.unreadablePid && pid != run.hooks.unreadablePathPid) {
                int pathError = 0;
                auto program = orlen::ProcessTable::program(pid, &pathError);
                if (program && !program->unlinked) {
                    const std::string path = asText(program->path);
                    // One process proven by its path is enough, so the scan ends here and drops
                    // what it had gathered.
                    if (runsFrom(t, path, real)) return {RunMatch::atPath(pid, path)};
                    // A readable path outside the folder settles this pid; it is not sampled
                    // again.
                    continue;
                }
                // A program started from memory (memfd) never had a path and
                // never gets one: sampling it again cannot tell more, so it
                // goes to the name pass at once, as a foreign one does.
                if (program && program->unlinked && program->path.rfind(kMemoryProgram, 0) == 0) {
                    foreign.push_back(pid);
                    continue;
                }
                if (!program && pathError == EACCES) {
                    // With skipHidden set, no other account can reach the folder, so a process
                    // this account may not inspect is dropped; otherwise its name has to be
                    // checked.
                    if (!skipHidden) foreign.push_back(pid);
                    continue;
                }
            }
            if (pid == run.hooks.unreadablePid) return {RunMatch::of(RunMatch::Kind::unreadable, pid)};
            auto record = recordOf(run, pid, skipHidden);
            if (!record) return {RunMatch::of(RunMatch::Kind::unreadable, pid)};
            // Ended processes and kernel threads drop out. The rest had an unlinked or unreadable
            // program and get another sample, or the name pass after the last one.
            if (record->alive() && !record->kernelThread) kept.push_back(pid);
        }
        candidates = std::move(kept);
    }
    if (candidates.empty() && foreign.empty()) return {};
    // Both in the order the process list gave them.
    std::vector<std::int32_t> named;
    // merge and binary_search both need sorted input; the loop over ids then restores the list's
    // order, which decides the match that comes first.
    std::ranges::sort(candidates);
    std::ranges::sort(foreign);
    std::ranges::merge(candidates, foreign, std::back_inserter(named));
    std::vector<std::int32_t> ordered;
    for (int pid : *ids)
        if (std::ranges::binary_search(named, pid)) ordered.push_back(pid);
    return namePass(run, t, ordered, extraNames, skipHidden);
}

bool runningFrom(SwapRun& run, const std::string& bundle) {
    // An empty set adds no names to the folder's own. Passing nullopt instead would make the names
    // unknown and turn a readable kernel name into an unlistable match.
    return !runningScan(run, bundle, std::set<std::string>{}).empty();
}

std::optional<std::string> runningFromWhy(SwapRun& run, const std::string& bundle) {
    auto found = runningScan(run, bundle, std::set<std::string>{});
    if (found.empty()) return std::nullopt;
    // Gives only the first reason, although the name pass may have found several.
    return found.front().why();
}

}  // namespace qx
