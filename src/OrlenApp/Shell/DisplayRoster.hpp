#pragma once
// The attached screens as the application tells them apart: one entry per
// monitor, with a stable id for its connector, whether it is the computer's
// own panel, the name its EDID gives it, a key made from that EDID, its place
// on the desktop and whether another screen shows the same picture. On X11
// the monitors come from RandR (whose monitor names are the connectors, and
// which also lists monitors drawn by hand with `xrandr --setmonitor`); the
// EDID is RandR's output property, else the kernel's copy under the DRM root.
// Elsewhere the toolkit's monitors are read as they are. Given the main
// window, the roster also marks the computer's own screen: its built-in
// panel, else the toolkit's monitor for the window's surface (a desktop with
// a monitor and a television and no panel). Main thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChannelKeys/TelevisionScreenChoice.hpp"

typedef struct _GdkMonitor GdkMonitor;
typedef struct _GtkWindow GtkWindow;

namespace orlen {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
    bool intersects(const ScreenRect& other) const;
    bool empty() const { return width <= 0 || height <= 0; }
    // "{{x, y}, {w, h}}"
    std::string text() const;
};

class DisplayRoster {
public:
    static constexpr const char* standardDrmRoot = "/sys/class/drm";

    struct Entry {
        std::uint32_t id = 0;
        std::string connector;
        bool builtin = false;
        std::string name;
        std::string key;
        ScreenRect frame;
        bool mirrored = false;
        // The computer's own screen though not built in: the one showing
        // the main window when no panel is built in.
        bool computer = false;
        // It says it is a television (TelevisionScreenChoice::saysTelevision).
        bool television = false;
        // The toolkit's monitor for this entry, when it lists one (on X11 a
        // monitor drawn without an output has none).
        GdkMonitor* monitor = nullptr;
    };
    // What a platform reading gives for one monitor.
    struct Source {
        std::string connector;
        ScreenRect frame;
        std::string model;
        std::vector<std::uint8_t> edid;
        GdkMonitor* monitor = nullptr;
    };

    explicit DisplayRoster(std::filesystem::path drmRoot = standardDrmRoot, std::function<GtkWindow*()> mainWindow = {})
        : drmRoot_(std::move(drmRoot)), mainWindow_(std::move(mainWindow)) {}

    // The screens of the default display now.
    std::vector<Entry> read() const;
    // Marks the computer's own screen among `entries`: none when a panel is
    // built in, else the entry of `windowMonitor` (the toolkit's monitor for
    // the main window), else the entry whose frame holds most of `window`.
    static void markComputer(std::vector<Entry>& entries, GdkMonitor* windowMonitor,
                             const std::optional<ScreenRect>& window);
    // The entries for these sources (the EDID of a source without one is
    // looked up under the DRM root).
    std::vector<Entry> build(const std::vector<Source>& sources) const;

    static std::vector<TelevisionScreenChoice::Display> displays(const std::vector<Entry>& entries);
    static const Entry* named(const std::vector<Entry>& entries, const std::string& name);
    // The entry with this id and name, else the first with the name: two
    // screens of one model share a name.
    static const Entry* find(const std::vector<Entry>& entries, std::uint32_t id, const std::string& name);

    static bool builtinConnector(const std::string& connector);
    // The kernel's connector name for the display server's ("HDMI-1" is
    // "HDMI-A-1", "DP-2" stays).
    static std::string kernelConnector(const std::string& connector);
    static std::uint32_t idOf(const std::string& connector);
    // The monitor name the EDID carries, or none (no EDID, a truncated one,
    // no name descriptor).
    static std::optional<std::string> edidName(const std::vector<std::uint8_t>& edid);
    // Maker, product and serial as "%x-%x-%x"; none for fewer than 16 bytes
    // or a header that is not an EDID header.
    static std::optional<std::string> edidKey(const std::vector<std::uint8_t>& edid);

private:
    std::vector<Entry> readMonitors() const;
    std::vector<std::uint8_t> kernelEdid(const std::string& connector) const;
    std::filesystem::path drmRoot_;
    std::function<GtkWindow*()> mainWindow_;
};

}  // namespace orlen
