#pragma once
// The drag demo's rules, for unattended test machines: which pane and how
// many one-second ticks the arguments ask for, the gate (the switch exactly
// "1" and two minutes with nobody at the machine), the counting of ticks in
// which the grant card stood in the window, the verdict, and the lines, one
// compact JSON object each (rectangles [x,y,width,height] in whole points).
// Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PermissionKit/QXChecklistStep.hpp"
#include "Platform/Environment.hpp"

namespace qx {

struct QXDragDemo {
    static constexpr const char* flag = "--drag-demo";
    static constexpr const char* switchVariable = "QX_DRAG_DEMO";
    static constexpr double idleNeeded = 120;
    static constexpr int defaultSeconds = 30;
    static constexpr const char* outputName = "drag-demo.jsonl";
    static constexpr const char* refusedText = "needs QX_DRAG_DEMO=1 and 120 s with nobody at this computer";

    // The whole number after the first "--seconds" (an optional sign), else 30.
    static int runLength(const std::vector<std::string>& arguments);
    // The folder after the first "--out", or none.
    static std::optional<std::string> outFolder(const std::vector<std::string>& arguments);
    // Whether the demo may run: the switch is exactly "1" and the session has
    // been idle at least two minutes (an unknown idle time never passes).
    static bool allowed(const orlen::EnvMap& environment, std::optional<double> idleSeconds);

    // One tick's readings.
    struct Tick {
        int t = 0;
        std::optional<QXRowFrame> panel;  // the card's frame while it stands in the window
        std::string front;                // the frontmost window's class, "?" for none
        bool authDialog = false;          // a polkit agent's window is up
        bool granted = false;
    };
    // The counters over the run.
    struct Tally {
        int panelTicks = 0;
        int offTicks = 0;  // never counted here: the card cannot stand off its window
        int authTicks = 0;
        void add(const Tick& tick);
    };
    // "placement PASS (…)" with status 0 only for a grant held from the start
    // with the card seen in at least one tick and never off; the grant not
    // held at the start ends "no grant in the run"; else "placement FAIL"; 3.
    struct Verdict {
        std::string text;
        int status = 3;
    };
    static Verdict verdict(bool grantedAtStart, const Tally& tally);

    static std::string refusal(std::optional<double> idleSeconds);
    static std::string unknownPane(const std::string& name);
    static std::string startLine(const std::string& pane, const std::string& title, const std::string& os,
                                 const std::string& bundle, bool grantedAtStart);
    static std::string tickLine(const Tick& tick);
    static std::string grantedLine();
    static std::string doneLine(const Tally& tally, bool granted, const std::string& verdict);
};

}  // namespace qx
