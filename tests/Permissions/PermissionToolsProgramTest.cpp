// The built program's permission pictures and demos: "--permission-windowshot"
// draws the checklist's 8 frames and the card's 6 (the stepper's 22), clips
// every frame of a window below the minimum, refuses absurd heights before
// drawing anything, and says how many frames an unwritable folder got; the
// checklist demo refuses off a test machine and outside the checklist style
// and otherwise runs its timetable to the end; the drag demo refuses without
// its switch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "Platform/ProcessStart.hpp"
#include "support/TestEnv.hpp"

namespace {

namespace fs = std::filesystem;

// Each test starts the built program as a child process and judges it from outside, by exit
// status, both output streams and the files it leaves. program() builds a shell command around a
// home folder and a list of variables, and returns what came back as a ToolRun. The line splitter
// and the PNG helpers then turn that output and those files into values to compare. The tests
// share no state of their own, since each begins with a fresh folder, but a child inherits the
// test process's environment except where a variable is set or removed.
struct ToolRun {
    // Stays -1 when the child could not be run; no test expects that value, so a failed start
    // fails the status check.
    int status = -1;
    std::string out, err;
};

// The program in a home of its own with `variables` set (each "NAME=value",
// or "-NAME" to remove), standard error kept apart.
ToolRun program(const fs::path& home, const std::vector<std::string>& variables, const std::string& flags) {
    // The shell opens this file before the program starts, so home must already exist. Each run in
    // the same home replaces the last run's errors.
    const auto err = home / "stderr.txt";
    std::string command = "env";
    // Single quotes keep spaces and shell characters literal, so a value or path must not hold a
    // single quote itself. "-NAME" becomes -u 'NAME' and anything else is passed as an assignment.
    for (const auto& v : variables) command += v.starts_with("-") ? " -u '" + v.substr(1) + "'" : " '" + v + "'";
    // These three assignments follow the caller's, so they win over an entry of the same name. The
    // flags go in unquoted because they carry several arguments; callers quote the paths inside
    // them.
    command += " HOME='" + home.string() + "' XDG_CONFIG_HOME='" + (home / "config").string() + "' XDG_DATA_HOME='" +
               (home / "data").string() + "' '" ORLEN_PLAYER "' " + flags + " 2>'" + err.string() + "'";
    // The shell ends with the status of its last command, so run->status is the program's own exit
    // code.
    auto run = orlen::ProcessStart::collect({"/bin/sh", "-c", command});
    if (!run) return {};
    std::stringstream e;
    // Streaming an empty file sets the fail bit on e, yet str() still gives "", which is what a
    // silent run should compare equal to.
    e << std::ifstream(err).rdbuf();
    return {run->status, run->output, e.str()};
}

// A closing newline adds no empty last element: "a\nb\n" gives two lines. The exact line counts in
// the tests rely on this.
std::vector<std::string> outputLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A folder that was never made gives an empty list instead of the exception directory_iterator
// would throw. The order is unspecified, so callers use only the count.
std::vector<fs::path> pngs(const fs::path& folder) {
    std::vector<fs::path> out;
    if (fs::is_directory(folder))
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".png") out.push_back(e.path());
    return out;
}

// The PNG's width and height from its header.
std::pair<int, int> pngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The 8-byte signature and the first chunk's length and type fill bytes 0 to 15, then come
    // width at 16 and height at 20, high byte first. Bytes 0, 0, 2, 88 give 2 * 256 + 88 = 600.
    // The zeroed buffer makes a missing file read as 0 by 0.
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    auto be = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    return {be(16), be(20)};
}

// Every marker of a test instance, removed: the child is no test instance.
std::vector<std::string> notATestInstance() {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // An entry without '=' makes find return npos, and substr then takes it whole.
        const std::string name = entry.substr(0, entry.find('='));
        if (name.starts_with("ORLEN_VERIFY_") || name.starts_with("ORLEN_PROBE_")) out.push_back("-" + name);
    }
    return out;
}

TEST(PermissionWindowshotProgram, TheChecklistsFourteenFramesFitAtTheDefaultHeight) {
    const auto home = orlen::test::freshFolder("windowshot-checklist");
    const auto folder = home / "shots";
    const ToolRun run = program(home, {"QX_PERMISSION_WIZARD_STYLE=checklist"}, "--permission-windowshot '" +
                                                                             folder.string() + "'");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto got = outputLines(run.out);
    // One line for each of the 14 frames, then the summary.
    ASSERT_EQ(got.size(), 15u) << run.out;
    EXPECT_EQ(got.back(), "windowshot: 14 frames at 660x700 (+6 drag-panel frames)");
    EXPECT_EQ(got[0], "wrote " + (folder / "window-checklist-first-dark.png").string() + "  fits (plain stack chosen)");
    // The window's frames take indexes 0 to 7, so this is the card's first, and its line carries
    // no verdict on fitting.
    EXPECT_EQ(got[8], "wrote " + (folder / "companion-add-dark.png").string());
    EXPECT_EQ(pngs(folder).size(), 14u);
    EXPECT_EQ(pngSize(folder / "companion-granted-light.png"), (std::pair{600, 172}));
    EXPECT_EQ(pngSize(folder / "window-checklist-done-light.png").first, 580);
}

TEST(PermissionWindowshotProgram, HeightsBelowTheMinimumClipAndAbsurdOnesAreRefused) {
    const auto home = orlen::test::freshFolder("windowshot-heights");
    const auto low = home / "low";
    const ToolRun clipped = program(home, {"QX_PERMISSION_WIZARD_STYLE=stepper", "QX_WINDOWSHOT_HEIGHT=500"},
                                "--permission-windowshot '" + low.string() + "'");
    // Clipping alone makes the status 1; the frames are still written, as the size check on the
    // summary picture shows.
    EXPECT_EQ(clipped.status, 1) << clipped.out << clipped.err;
    const auto got = outputLines(clipped.out);
    // 22 frame lines, the summary at index 22 and the list of clipped frames at 23.
    ASSERT_EQ(got.size(), 24u) << clipped.out;
    std::size_t clips = 0;
    // 560 - 500 = 60. The card's 6 frames do not depend on the window height, which leaves 22 - 6
    // = 16 clipped.
    for (const auto& l : got) clips += l.ends_with("  CLIPPED by 60pt (window below the 560pt minimum)") ? 1 : 0;
    EXPECT_EQ(clips, 16u) << "every stepper frame is clipped";
    EXPECT_EQ(got[22], "windowshot: 22 frames at 660x500 (+6 drag-panel frames)");
    EXPECT_TRUE(got[23].starts_with("windowshot: content runs past the fold on summary-dark, accessibility-dark,"))
        << got[23];
    EXPECT_TRUE(got[23].ends_with(", done-light")) << got[23];
    EXPECT_EQ(pngSize(low / "window-summary-dark.png"), (std::pair{660, 500}));

    const auto edge = home / "edge";
    // 0.4 short of the minimum does not count as clipped, and the printed height is cut to 559,
    // not rounded to 560.
    const ToolRun within = program(home, {"QX_PERMISSION_WIZARD_STYLE=stepper", "QX_WINDOWSHOT_HEIGHT=559.6"},
                               "--permission-windowshot '" + edge.string() + "'");
    EXPECT_EQ(within.out.find("CLIPPED"), std::string::npos) << within.out;
    EXPECT_NE(within.out.find("windowshot: 22 frames at 660x559 (+6 drag-panel frames)"), std::string::npos)
        << within.out;

    // "nan" is false in every ordered comparison, so a check that only looks for values too small
    // or too large would let it through.
    for (const char* height : {"nan", "inf", "1e30", "-5"}) {
        const auto folder = home / (std::string("refused-") + height);
        const ToolRun refused = program(home, {"QX_WINDOWSHOT_HEIGHT=" + std::string(height)},
                                    "--permission-windowshot '" + folder.string() + "'");
        EXPECT_EQ(refused.status, 2) << height;
        // The refusal goes to standard error alone, so a reader of standard output never sees a
        // partial report.
        EXPECT_EQ(refused.out, "") << height;
        EXPECT_EQ(refused.err,
                  "windowshot: NOT MEASURED (QX_WINDOWSHOT_HEIGHT must be a number from 100 to 10000)\n")
            << height;
        EXPECT_TRUE(pngs(folder).empty()) << height;
    }
}

TEST(PermissionWindowshotProgram, AnUnwritableFolderGetsNoFrame) {
    const auto home = orlen::test::freshFolder("windowshot-unwritable");
    // A file where the folder would be: nothing can be made inside it.
    std::ofstream(home / "taken") << "x";
    // A plain file in the path stops even root, whom permission bits would not.
    const ToolRun run = program(home, {"QX_PERMISSION_WIZARD_STYLE=checklist"},
                            "--permission-windowshot '" + (home / "taken/shots").string() + "'");
    EXPECT_EQ(run.status, 1);
    const auto got = outputLines(run.out);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "windowshot: NOT MEASURED, 0 of 14 frames");
    std::size_t unwritten = 0;
    for (const auto& l : got) unwritten += l.starts_with("NOT WRITTEN " + (home / "taken/shots").string()) ? 1 : 0;
    // One line per frame: the first failure does not end the run.
    EXPECT_EQ(unwritten, 14u) << run.out;
}

TEST(PermissionDemoProgram, TheChecklistDemoRefusesAndThenRunsItsTimetable) {
    const auto home = orlen::test::freshFolder("checklist-demo");
    const auto runtime = home / "run";
    fs::create_directories(runtime);
    // Replacing the mode gives exactly 0700 whatever the umask, as a runtime directory must belong
    // to its owner alone.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const std::string inRuntime = "XDG_RUNTIME_DIR=" + runtime.string();

    const ToolRun off = program(home, [&] {
        auto v = notATestInstance();
        // Goes after the removals, because env reads its -u options only ahead of the first
        // assignment.
        v.push_back(inRuntime);
        return v;
    }(), "--permission-lint --checklist-demo");
    EXPECT_EQ(off.status, 9) << off.out << off.err;
    // The model differs between machines, so only that part is left open; the rest of the output
    // must match in full.
    EXPECT_TRUE(std::regex_match(off.out, std::regex(R"(\{"refused":"--checklist-demo runs only on a test computer","hw_model":".*"\}\n)")))
        << off.out;

    const std::string testInstance = "ORLEN_VERIFY_TESTRUN=1";
    const ToolRun stepper = program(home, {testInstance, inRuntime, "QX_PERMISSION_WIZARD_STYLE=stepper"},
                                "--permission-lint --checklist-demo");
    // A wrong style gives 2, where a machine that is not for testing gives 9.
    EXPECT_EQ(stepper.status, 2);
    EXPECT_EQ(stepper.out, "{\"refused\":\"set QX_PERMISSION_WIZARD_STYLE=checklist\"}\n");

    const ToolRun demo = program(home, {testInstance, inRuntime, "QX_PERMISSION_WIZARD_STYLE=checklist"},
                             "--permission-lint --checklist-demo");
    EXPECT_EQ(demo.status, 0) << demo.out << demo.err;
    const auto got = outputLines(demo.out);
    // A heading line and five timetable steps.
    ASSERT_EQ(got.size(), 6u) << demo.out;
    EXPECT_TRUE(got[0].starts_with(R"({"demo":"checklist","ids":"[\"accessibility\", \"input-monitoring\"]","hw_model":)"))
        << got[0];
    // The demo runs on the wall clock in its own process: a step never comes early and the steps keep
    // their order, but a busy machine may hold any of them back, so lateness is only bounded loosely
    // (short of the step after it in the timetable, at least 3 s on).
    const double expected[] = {2, 6, 9, 13, 17};
    double previous = 0;
    for (int i = 0; i < 5; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(got[1 + i], m, std::regex(R"(\{"t":([0-9]+\.[0-9]{2})\})"))) << got[1 + i];
        const double t = std::stod(m[1]);
        // The 0.01 allows for times printed to two decimals.
        EXPECT_GE(t, expected[i] - 0.01) << got[1 + i];
        // The lower bounds alone would miss a swap among late steps: if the first came at 7.00,
        // the second must be later still, although its own bound is 5.99.
        EXPECT_GT(t, previous) << got[1 + i];
        EXPECT_LT(t, expected[i] + 8) << got[1 + i];
        previous = t;
    }
    EXPECT_FALSE(fs::exists(runtime / "qx-checklist-demo-granted")) << "the marker goes with the demo";
}

TEST(PermissionDemoProgram, TheDragDemoNeedsItsSwitchExactly) {
    const auto home = orlen::test::freshFolder("drag-demo-switch");
    const auto out = home / "out";
    fs::create_directories(out);
    // The variable is set, but to "true" instead of "1", and that must still refuse.
    const ToolRun refused = program(home, {"QX_DRAG_DEMO=true"},
                                "--permission-lint --drag-demo camera --out '" + out.string() + "'");
    EXPECT_EQ(refused.status, 9);
    EXPECT_TRUE(std::regex_match(
        refused.out, std::regex(R"(\{"refused":"needs QX_DRAG_DEMO=1 and 120 s with nobody at this computer","idle_s":([0-9]+|null)\}\n)")))
        << refused.out;
    std::stringstream file;
    file << std::ifstream(out / "drag-demo.jsonl").rdbuf();
    EXPECT_EQ(file.str(), refused.out) << "the file gets every line too";
}

}  // namespace
