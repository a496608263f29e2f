/*
 * Proves that writes made through a shielded store stay in memory: they read back in this process,
 * while the domain's file and a second process's reading of it keep what they held before.
 * selftestCLI seeds a throwaway suite, takes both readings, shields the suite and the standard
 * store, writes and removes through them, and then takes the readings again. exported and onDisk
 * supply those readings, and an unshielded control suite shows that both can notice a write.
 * Failures collect as lines while the run goes on, so one run reports all it found; only unopened
 * suites and a deadlock end it early.
 */
#include "SupportSelftest/TestPreferenceShieldSelftest.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "ChannelKeysSelftest/OrlenEnvPolicySelftest.hpp"
#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Process.hpp"
#include "Platform/ProcessStart.hpp"
#include "Platform/SerialQueue.hpp"
#include "Support/SupportSettings.hpp"

namespace orlen {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Absent bytes, text that does not parse and JSON whose top level is not an object all give
// nullopt, so a caller can tell them from "{}", which gives an empty domain.
std::optional<TestPreferenceShield::Domain> asDomain(const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    auto v = json::parse(*bytes);
    if (!v || !v->is_object()) return std::nullopt;
    TestPreferenceShield::Domain out;
    for (auto& [k, value] : v->items()) out.emplace(k, value);
    return out;
}

// Runs `argv` with this process's environment; its exit status, or nullopt
// when it could not start or ran past 10 s (then it is stopped).
std::optional<int> runChild(const std::vector<std::string>& argv) {
    int pid = ProcessStart::inNewSession(argv, Environment::entries());
    if (pid < 0) return std::nullopt;
    return ProcessStart::waitForExit(pid, 10s, 20ms);
}

std::string describe(const std::optional<Defaults::Value>& v) { return v ? v->dump() : "nil"; }

}  // namespace

// The word after the shell's script becomes $0, so the domain's file arrives as $1 and the
// temporary copy as $2. Reading through a separate process keeps whatever this one holds in memory
// out of the answer.
std::optional<TestPreferenceShield::Domain> TestPreferenceShieldSelftest::exported(const PreferenceStores& stores,
                                                                          const std::string& domain) {
    // The process id and a random number together keep two exports, of this run or of another,
    // from sharing a file.
    const auto nonce = static_cast<std::uint32_t>(std::random_device{}());
    fs::path out = fs::temp_directory_path() / ("orlen-prefshield-export-" + std::to_string(Process::id()) + "-" +
                                               std::to_string(nonce) + ".json");
    // The paths travel as arguments, never inside the script's text.
    auto status = runChild({"/bin/sh", "-c", "if [ -e \"$1\" ]; then cat \"$1\"; else echo '{}'; fi > \"$2\"",
                            "orlen-prefshield-export", stores.file(domain).string(), out.string()});
    std::optional<Domain> result;
    // A child that never started or ran out of time gives nullopt, which is unequal to 0 as well,
    // so a partial copy is not parsed.
    if (status == 0) result = asDomain(AtomicFile::read(out));
    std::error_code ec;
    fs::remove(out, ec);
    return result;
}

// A missing file gives an empty domain with exists false; a file that is there but does not parse
// gives exists true and no contents. Callers that take only contents therefore see missing and
// empty alike.
TestPreferenceShieldSelftest::FileView TestPreferenceShieldSelftest::onDisk(const PreferenceStores& stores, const std::string& domain) {
    bool missing = false;
    auto bytes = AtomicFile::read(stores.file(domain), &missing);
    if (missing) return {false, Domain{}};
    return {true, asDomain(bytes)};
}

int TestPreferenceShieldSelftest::selftestCLI(PreferenceStores& stores) {
    // The process id in the suite and key names keeps runs at the same time from touching each
    // other's data.
    const std::string pid = std::to_string(Process::id());
    const std::string probeKey = "orlen.prefShieldProbe." + pid;
    const std::string suiteName = "com.marivone.orlen.prefshield-" + pid;
    const std::string controlName = "com.marivone.orlen.prefshield-control-" + pid;
    // The key a window's frame is remembered under, with an autosave name of
    // the probe's own.
    const std::string frameKey = SupportSettings::windowFrame.at("OrlenPrefShieldProbe" + pid).key();

    std::vector<std::string> lines;
    // Records a failure and carries on. The line is built before the call even when the condition
    // holds, so the ones that print an optional must cope with an empty one.
    auto check = [&](bool holds, const std::string& line) {
        if (!holds) lines.push_back(line);
    };

    // Setup.
    for (auto& f : OrlenEnvPolicySelftest::selftest())
        if (f.find("preferences") != std::string::npos) lines.push_back(f);

    std::error_code ec;
    fs::create_directories(stores.folder(), ec);
    // Nothing has been opened or written yet, so there is nothing to clean up; status 3 sets this
    // apart from a failed check.
    if (ec) {
        std::cout << "NOT MEASURED: the test suites could not be opened\n";
        std::cout.flush();
        return 3;
    }
    Defaults& suite = stores.suite(suiteName);
    Defaults& control = stores.suite(controlName);
    Defaults& standard = stores.standardStore();

    // Each seed has a later part: five are removed under the shield, one is overwritten, and
    // seeded.domainKey must vanish when the whole domain is replaced.
    suite.set("seeded.bool", true);
    suite.set("seeded.int", 5);
    suite.set("seeded.string", "real");
    suite.set("seeded.double", 1.25);
    suite.set("seeded.registered", "saved");
    suite.set("seeded.overwritten", "old");
    suite.set("seeded.domainKey", "domain");
    // The saved value hides this default for now. Once the key is removed, a read must give
    // "fallback", neither "saved" nor nothing.
    suite.registerDefaults({{"seeded.registered", "fallback"}});
    // The seeds have to be in the file before the two readings below, which are the baseline that
    // the last readings are compared with.
    suite.synchronize();
    const auto firstExport = exported(stores, suiteName);
    const auto firstFile = onDisk(stores, suiteName).contents;

    // Shielding comes after the baseline and before the first write under test. The control suite
    // is left out on purpose.
    const bool suiteShielded = shield(suite, suiteName, true);
    const bool standardShielded = shield(standard, appDomain, true);

    // Stays empty unless the observer runs. The callback reads the store again and ignores the
    // value it is handed, so the check covers both the notice and what a reader sees at that
    // moment.
    std::optional<Defaults::Value> seen;
    auto watch = suite.observe("kvoProbeKey", [&](const std::string& key, const std::optional<Defaults::Value>&) {
        seen = suite.value(key);
    });

    suite.set("w.object", "s");
    suite.set("w.bool", true);
    suite.set("w.int", 7);
    suite.set("w.double", 2.5);
    // 1.5 is exact in binary, so widening the float to a double loses nothing and the equality
    // check below can be strict.
    suite.set("w.float", 1.5f);
    suite.set("w.url", "file:///tmp/orlen-x");  // a URL is kept as its text
    Defaults::Value kvc = "kvc";
    suite.set("w.kvc", kvc);
    suite.set("seeded.overwritten", "new");
    suite.set("kvoProbeKey", "v");
    // These keys are in the file, so each removal must hide the saved value from readers here
    // while the file keeps it.
    for (auto* key : {"seeded.bool", "seeded.int", "seeded.string", "seeded.double", "seeded.registered"})
        suite.remove(key);

    {
        std::vector<std::thread> racers;
        for (int t = 0; t < 8; ++t)
            racers.emplace_back([&suite, t] {
                // Every key gets a number of its own: thread 3, write 7 stores 3007 under
                // race.3.7. Since j stays below 1000, no two writes share a value, and one that
                // landed under the wrong key would be counted.
                for (int j = 0; j < 50; ++j)
                    suite.set("race." + std::to_string(t) + "." + std::to_string(j), t * 1000 + j);
            });
        for (auto& r : racers) r.join();
    }
    // The callback writes to the local seen by reference, so the watch ends before the checks read
    // it.
    watch.reset();

    // Checks, in order.
    check(firstExport && firstExport->contains("seeded.string") && firstExport->at("seeded.string") == "real",
          "NOT MEASURED: the seeded suite did not read back from another process");
    check(suiteShielded && standardShielded, std::string("decoy: the shield did not install (suite ") +
                                                 (suiteShielded ? "true" : "false") + ", standard " +
                                                 (standardShielded ? "true" : "false") + ")");
    // An empty optional is unequal to any value, so these comparisons fail on a lost value as well
    // as on a changed one.
    check(suite.string("w.object") == "s", "a kept string did not read back");
    check(suite.boolean("w.bool") == true, "a kept bool did not read back");
    check(suite.integer("w.int") == 7, "a kept integer did not read back");
    check(suite.number("w.double") == 2.5, "a kept double did not read back");
    check(suite.number("w.float") == 1.5, "a kept float did not read back");
    {
        auto url = suite.string("w.url");
        const std::string scheme = "file://";
        bool ok = url && url->rfind(scheme, 0) == 0 && url->substr(scheme.size()) == "/tmp/orlen-x";
        check(ok, "a kept URL did not read back (" + (url ? *url : std::string("nil")) + ")");
    }
    check(suite.string("w.kvc") == "kvc", "a kept KVC value did not read back");
    check(suite.string("seeded.overwritten") == "new", "an overwritten saved value did not read the new value");
    check(seen == Defaults::Value("v"), "a KVO observer did not see a kept write (" + describe(seen) + ")");
    check(!suite.value("seeded.string") && !suite.string("seeded.string"), "a removed saved string still reads back");
    // Here and in the next two checks the fallback differs from the seed (false against true, 0
    // against 5, 0 against 1.25), so a seed that survived its removal cannot pass for the
    // fallback.
    check(!suite.boolOr("seeded.bool", false), "a removed saved bool still reads true");
    check(suite.integer("seeded.int").value_or(0) == 0, "a removed saved integer still reads back");
    check(suite.numberOr("seeded.double", 0) == 0, "a removed saved double still reads back");
    {
        auto s = suite.string("seeded.registered");
        check(s == "fallback", "a removed saved value did not fall back to its registered default (" +
                                   (s ? *s : std::string("nil")) + ")");
    }
    check(!suite.dictionaryRepresentation().contains("seeded.string"),
          "the dictionary representation still holds a removed key");
    {
        int wrong = 0;
        for (int t = 0; t < 8; ++t)
            for (int j = 0; j < 50; ++j)
                if (suite.integer("race." + std::to_string(t) + "." + std::to_string(j)) != t * 1000 + j) ++wrong;
        check(wrong == 0, "decoy: " + std::to_string(wrong) +
                              " of 400 writes made by eight threads at once did not read back their own value");
    }

    // Deadlock probe: an observer that reads a preference on its own queue
    // (the posting thread waits for it) while a background thread writes.
    {
        // If a write held a lock while it posted its notice, and reading needed that lock, the
        // writer would wait for the queue and the queue for the writer. The check passes when the
        // write finishes within 5 s.
        SerialQueue observerQueue("orlen.prefshield.observer");
        auto noticed = stores.notices().observe(Defaults::didChangeNotification, [&](const Notification&) {
            observerQueue.sync([&] { (void)suite.value("w.object"); });
        });
        // The detached thread shares ownership of the promise, so the promise lives until both
        // sides are done with it.
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        std::thread([&suite, done] {
            suite.set("deadlock.probe", "bg");
            done->set_value();
        }).detach();
        // The stuck thread still refers to the suite and, through the observer, to locals of this
        // block, so the process ends here and does not unwind them. The lines gathered so far are
        // not printed.
        if (finished.wait_for(5s) != std::future_status::ready) {
            std::cout << "decoy: a background write deadlocked against an observer reading a preference on another "
                         "queue\npref-shield: FAIL (deadlock)\n";
            std::cout.flush();
            Process::exitNow(1);
        }
    }
    check(suite.string("deadlock.probe") == "bg", "a background write made beside a reading observer did not read back");

    // The second call must replace the whole domain, not merge into it: only dom.b remains, and
    // the seeds and the w. keys go along with dom.a.
    suite.setPersistentDomain({{"dom.a", 1}}, suiteName);
    suite.setPersistentDomain({{"dom.b", 2}}, suiteName);
    check(!suite.value("dom.a") && suite.integer("dom.b") == 2,
          "a replaced domain left the earlier one's key or lost its own");
    check(!suite.value("seeded.domainKey") && !suite.value("w.object"), "a replaced domain kept a key it does not hold");
    // The suite's domain is cleared by name through the standard store, and the suite itself must
    // then read it as empty.
    standard.removePersistentDomain(suiteName);
    check(!suite.value("dom.b"), "a cleared domain still reads a kept key");

    // The window frame as WindowMemory remembers it, and a probe, both
    // written to the standard store.
    standard.set(frameKey, Defaults::Value{{"width", 300}, {"height", 200}, {"maximized", false}});
    standard.set(probeKey, "p");
    check(standard.value(frameKey).has_value(),
          "the window frame was not kept in memory (AppKit wrote it some other way)");
    check(standard.string(probeKey) == "p", "a standard probe did not read back");

    // An unchanged shielded suite means something only if these readings can see a change. This
    // ordinary write has to show up in both of them.
    control.set("probe", "landed");
    control.synchronize();
    {
        auto view = exported(stores, controlName);
        check(view && view->contains("probe") && view->at("probe") == "landed",
              "control: another process did not see an unshielded write, so that reading proves nothing");
        auto file = onDisk(stores, controlName);
        // Reads up to 20 more times, 100 ms apart, and stops as soon as the probe appears; a file
        // that does not parse yet is tried again too.
        for (int i = 0; i < 20 && !(file.contents && file.contents->contains("probe")); ++i) {
            std::this_thread::sleep_for(100ms);
            file = onDisk(stores, controlName);
        }
        check(file.contents && file.contents->contains("probe") && file.contents->at("probe") == "landed",
              "control: the file did not show an unshielded write within 2 s, so that reading proves nothing");
    }

    // Asks both shielded stores to flush before the last readings, so that an unchanged file is
    // not merely one whose write was still pending.
    suite.synchronize();
    standard.synchronize();
    if (auto now = exported(stores, suiteName); !now) {
        lines.push_back("NOT MEASURED: the shielded suite could not be read from another process within 10 s");
    } else if (!firstExport || *now != *firstExport) {
        const Domain empty;
        const Domain& before = firstExport ? *firstExport : empty;
        // Counts keys found on one side only: {a: 1} becoming {b: 1} gives 2, while {a: 1}
        // becoming {a: 2} gives 0, which is why the line also mentions a changed value.
        int differ = 0;
        for (auto& [k, v] : *now)
            if (!before.contains(k)) ++differ;
        for (auto& [k, v] : before)
            if (!now->contains(k)) ++differ;
        lines.push_back("decoy: another process reads the shielded suite changed (" + std::to_string(differ) +
                        " keys differ, or a value changed)");
    }
    {
        auto now = onDisk(stores, suiteName).contents;
        if (!now || !firstFile) lines.push_back("NOT MEASURED: the shielded suite's file could not be parsed");
        else if (*now != *firstFile) lines.push_back("decoy: the shielded suite's file changed");
    }
    std::vector<std::string> leaked;
    {
        auto view = exported(stores, appDomain);
        auto file = onDisk(stores, appDomain).contents;
        if (!view)
            lines.push_back(std::string("NOT MEASURED: ") + appDomain + " could not be read from another process "
                            "within 10 s");
        if (!file) lines.push_back(std::string("NOT MEASURED: the ") + appDomain + " file could not be parsed");
        // Sorting fixes the order of the reported lines. A key counts as leaked when either
        // reading holds it.
        std::vector<std::string> keys = {frameKey, probeKey};
        std::sort(keys.begin(), keys.end());
        for (auto& key : keys)
            if ((view && view->contains(key)) || (file && file->contains(key))) {
                leaked.push_back(key);
                lines.push_back("decoy: " + key + " reached the real " + appDomain + " domain through the shield");
            }
    }
    if (!leaked.empty()) {
        // Past the shield: the standard store when it writes its file, else a
        // store of the real file's own.
        auto unshield = [&](Defaults& store) {
            for (auto& key : leaked) store.remove(key);
            store.synchronize();
        };
        // A removal through a shielded store is meant to stay in memory, which would leave the
        // leaked key in the file.
        if (!standard.isShielded()) {
            unshield(standard);
        } else {
            Defaults real(appDomain, stores.folder(), Defaults::Mode::File);
            unshield(real);
        }
    }

    for (auto& line : lines) std::cout << line << "\n";
    if (lines.empty())
        std::cout << "pref-shield: PASS (setters, getters, removals with their fallback, domain methods, KVO and "
                     "AppKit's window frame kept in memory; 400 concurrent writes read back; the suite unchanged "
                     "value for value through two readings, each with a control)\n";
    else
        std::cout << "pref-shield: FAIL (" << lines.size() << ")\n";
    std::cout.flush();

    // Clean-up: the suites' files go; errors are ignored.
    for (auto* name : {&suiteName, &controlName}) {
        // The flush comes before the removal, since one made afterwards could write the file
        // again.
        stores.suite(*name).synchronize();
        fs::remove(stores.file(*name), ec);
    }
    return lines.empty() ? 0 : 1;
}

}  // namespace orlen
