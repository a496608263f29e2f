#pragma once
// The switches of the home grid's and the sidebar's off-screen renders, read
// once from the environment the entry hands down. Pure.
#include <optional>
#include <string>
#include <vector>

#include "Platform/Environment.hpp"

namespace orlen {

// "ORLEN_VERIFY_HOME_RENDER" and its companions.
struct HomeRenderVerify {
    static constexpr const char* logPrefix = "ORLEN_VERIFY_HOME_RENDER: ";
    static constexpr double defaultWidth = 1920, defaultHeight = 1080;
    static constexpr double defaultSettle = 8;

    std::string dir;
    // What every picture's name carries after "home": "-" and the selection
    // style asked for (an empty one gives "-"), else nothing.
    std::string style;
    double width = defaultWidth, height = defaultHeight;
    std::vector<std::string> looks{"dark", "light"};
    double settle = defaultSettle;
    std::vector<std::string> cursors{"netflix"};

    // None unless ORLEN_VERIFY_HOME_RENDER is set and not empty.
    static std::optional<HomeRenderVerify> read(const EnvMap& environment);
    // "<w>x<h>": cut at "x", empty pieces dropped, pieces that are no number
    // dropped; exactly two numbers are the size, anything else none.
    static std::optional<std::pair<double, double>> size(const std::string& text);
    // Cut at ",", each piece trimmed of spaces and tabs, empty pieces dropped;
    // order and repeats kept.
    static std::vector<std::string> ids(const std::string& text);
};

// "ORLEN_VERIFY_SIDEBAR_RENDER" and its companions.
struct SidebarRenderVerify {
    static constexpr const char* logPrefix = "ORLEN_VERIFY_SIDEBAR_RENDER: ";
    static constexpr double defaultSettle = 6;
    // The window: docked 236 × 900 points, floating 1470 × 956 with the
    // sidebar inset 14 on a black ground.
    static constexpr double dockedWidth = 236, dockedHeight = 900;
    static constexpr double floatingWidth = 1470, floatingHeight = 956;
    static constexpr double floatingInset = 14;
    // The account crop: 264 points wide, at least 160 high, from 4 points
    // above the Library header to the bottom edge.
    static constexpr double cropWidth = 264, cropFloor = 160, cropAboveHeader = 4;

    std::string dir;
    std::vector<std::string> looks{"dark", "light"};
    double settle = defaultSettle;
    bool floating = false;  // only for exactly "1"

    static std::optional<SidebarRenderVerify> read(const EnvMap& environment);
    double width() const { return floating ? floatingWidth : dockedWidth; }
    double height() const { return floating ? floatingHeight : dockedHeight; }
    // The crop's height in a window `height` points high, the Library header's
    // top at `headerTop` points (none: it never showed).
    static double cropHeight(double height, std::optional<double> headerTop);
};

// "ORLEN_VERIFY_SIDEBAR_FLIP": the sidebar flip probe's report file.
struct SidebarFlipVerify {
    std::string path;
    // "ORLEN_VERIFY_SIDEBAR_FLIP_CHANNEL" exactly "1": the presses are made
    // as on a channel; anything else as at Home.
    bool onChannel = false;
    // None unless the variable is set and not empty.
    static std::optional<SidebarFlipVerify> read(const EnvMap& environment);
};

}  // namespace orlen
