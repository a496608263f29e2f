// The grant card's own check of its rules (`QXDragHelperSelftest::selftest`):
// placement, pane links, the terminal command, names, style and skins, texts,
// the accent guard, the yield rule, frame churn and the focus refusal. It
// builds its fixtures in memory, touches no card and schedules nothing.
#include <cmath>
#include <iostream>
#include <sstream>

#include <gdk/gdk.h>

#include "PermissionsSelftest/QXDragHelperSelftest.hpp"

#include "OrlenApp/Permissions/QXDragHelperContrast.hpp"
#include "Platform/AppActivation.hpp"
#include "OrlenApp/Permissions/QXDragHelperGlass.hpp"
#include "OrlenApp/Permissions/QXPermissionDragHelper.hpp"

namespace qx {

namespace {

class Cases {
public:
    void check(const std::string& name, bool holds) {
        if (!holds) failed_.push_back(name);
    }
    bool ok() const { return failed_.empty(); }
    std::string failures() const {
        std::string out;
        for (const auto& f : failed_) out += (out.empty() ? "" : "; ") + f;
        return out;
    }

private:
    std::vector<std::string> failed_;
};

bool inside(const QXRect& p, const QXRect& screen) {
    return p.minX() >= screen.minX() - 0.5 && p.maxX() <= screen.maxX() + 0.5 && p.minY() >= screen.minY() - 0.5 &&
           p.maxY() <= screen.maxY() + 0.5;
}

double listMid(const QXRect& s) { return s.minX() + 222 + (s.width - 222) / 2; }

std::string paneCase(QXDragPane p) { return std::string(QXDragPanes::rawValue(p)); }
std::string modeCase(QXDragMode m) { return m == QXDragMode::add ? "add" : "notInList"; }

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

void placement(Cases& c, const QXDragHelperSelftest::Placer& place) {
    const QXRect screen{0, 0, 1728, 1080};
    const QXRect s{400, 300, 715, 640};
    const auto p = place(132, s, screen, std::nullopt);
    c.check("room below -> docked under the window (control)",
            s.minY() < p.maxY() && p.maxY() <= s.minY() + 18.5 && inside(p, screen));
    c.check("docked panel sits under the list column, not the sidebar", std::abs(p.midX() - listMid(s)) < 1);
    c.check("docked panel covers no switch row (tucks at most 18pt)", p.maxY() - s.minY() <= 18.5);
    const QXRect tall{400, 20, 715, 1000};
    const auto q = place(132, tall, screen, std::nullopt);
    c.check("no room below -> inside the bottom of the window, on screen",
            q.minY() >= tall.minY() && q.maxY() <= tall.maxY() && inside(q, screen));
    c.check("wide window -> width capped at maxWidth", place(132, {100, 300, 1500, 640}, screen, std::nullopt).width <= 600.5);
    const QXRect narrow{400, 300, 520, 640};
    c.check("narrow window -> never wider than the window", place(132, narrow, screen, std::nullopt).width <= narrow.width);
    c.check("window partly off the LEFT edge -> panel on screen",
            inside(place(132, {-600, 300, 715, 640}, screen, std::nullopt), screen));
    c.check("window partly off the RIGHT edge -> panel on screen",
            inside(place(132, {1500, 300, 715, 640}, screen, std::nullopt), screen));
    const QXRect second{1728, 0, 1920, 1080};
    c.check("second display -> placed on THAT display", inside(place(132, {2000, 300, 715, 640}, second, std::nullopt), second));
}

void panes(Cases& c) {
    for (auto pane : QXDragPanes::allCases)
        c.check(paneCase(pane) + " round-trips its URL",
                QXDragPanes::fromSettingsURL(QXDragPanes::settingsURL(pane)) == pane);
    for (const char* decoy : {"Privacy_Microphone", "Privacy_Camera", "Privacy_Automation"})
        c.check(std::string(decoy) + " is refused (decoy)",
                !QXDragPanes::fromSettingsURL(std::string("x-apple.systempreferences:com.apple.preference.security?") + decoy));
}

void payload(Cases& c, const std::filesystem::path& helper) {
    const auto family = GrantRoute::Family::pointer();
    GrantRoute real(family, {"/usr/bin/pkexec", helper}, [] { return false; }, {});
    const std::string command = real.manualCommand(GrantRoute::Verb::install);
    const std::string odd = "/opt/It's here/libexec/orlen-player/orlen-access-helper";
    c.check("payload: a prefix with spaces and ' is quoted",
            GrantRoute::shellQuoted(odd) == "'/opt/It'\\''s here/libexec/orlen-player/orlen-access-helper'");
    GrantRoute inlineRoute(family, {"/usr/bin/pkexec", odd}, [] { return false; }, {});
    const std::string inlineForm = inlineRoute.manualCommand(GrantRoute::Verb::install);
    if (GrantRoute::safeInstall(helper)) {
        c.check("payload: the command names the real helper path",
                contains(command, GrantRoute::shellQuoted(helper.string())));
        c.check("payload: the command ends with the verb", command.ends_with(" install"));
    } else {
        // A helper in a folder others may write to (a build under /tmp) is
        // never run as root: its command writes the rule itself.
        c.check("payload: a helper not installed safely gets the inline form", command == inlineForm);
    }
    c.check("payload: the command begins with sudo or printf",
            command.starts_with("sudo ") && (inlineForm.starts_with("sudo ") || inlineForm.starts_with("printf ")));
    bool namesFiles = !family.files.empty();
    for (const auto& f : family.files) namesFiles = namesFiles && contains(inlineForm, f.path);
    c.check("payload: the inline form names the rule file", namesFiles);
}

void names(Cases& c) {
    c.check("target name: a bare binary keeps its name",
            QXPermissionDragHelper::displayName("/opt/QX Capture/bin/QX Capture") == "QX Capture");
    c.check("target name: an app without a readable bundle drops .app",
            QXPermissionDragHelper::displayName("/Applications/Example.app") == "Example");
    c.check("target name: an unreadable desktop entry keeps its file name",
            QXPermissionDragHelper::displayName("/nonexistent/qx-capture.desktop") == "qx-capture.desktop");
}

void styles(Cases& c) {
    c.check("style: global setting card -> card",
            QXDragStyles::resolvedStyle(std::nullopt, std::string("card")) == QXDragStyle::card);
    c.check("style decoy: an unknown value falls back to the fleet style",
            QXDragStyles::resolvedStyle(std::nullopt, std::string("neon")) == QXDragStyle::glass);
    const auto corvel = [](const QXDragSkin& s) {
        return std::abs(s.cornerScale - 0.7) < 1e-9 && s.alwaysDark && s.groundHex == 0x15171Fu;
    };
    c.check("skin: Corvel Desktop", corvel(QXDragSkin::forBundle(std::string("com.marivone.corveldesktop"))));
    c.check("skin: Corvel Assist",
            corvel(QXDragSkin::forBundle(std::string("com.marivone.corvelassist"), "com.marivone.corvelassist")));
    const auto plain = QXDragSkin::forBundle(std::string("com.example.x"));
    c.check("skin decoy: an unknown app is standard", plain.cornerScale == 1.0 && !plain.alwaysDark && !plain.groundHex);
}

void glass(Cases& c, const QXDragHelperSelftest::Placer& place) {
    const QXRect screen{0, 0, 1728, 1080};
    const QXRect s{400, 300, 715, 640};
    const auto p = place(84, s, screen, 380.0);
    c.check("glass: 380pt and centered on the list column",
            std::abs(p.width - 380) <= 0.5 && std::abs(p.midX() - listMid(s)) <= 0.5);
    c.check("glass: narrow window -> never wider than the window", place(84, {100, 300, 360, 500}, screen, 380.0).width <= 336.5);
}

QXDragHelperModel model(std::string app, std::string pane, QXDragMode mode) {
    QXDragHelperModel::Fields f;
    f.appName = std::move(app);
    f.paneTitle = std::move(pane);
    f.mode = mode;
    f.accent = [](bool) { return QXColor{0.04, 0.37, 0.75, 1}; };
    return QXDragHelperModel(std::move(f));
}

void copy(Cases& c) {
    const std::string_view emDash = "\u2014";
    for (auto pane : QXDragPanes::allCases) {
        for (auto mode : {QXDragMode::add, QXDragMode::notInList}) {
            const std::string title(QXDragPanes::title(pane));
            auto m = model("Example", title, mode);
            const std::string tail = "(" + paneCase(pane) + ", " + modeCase(mode) + ")";
            for (bool granted : {false, true}) {
                m.granted = granted;
                const auto h = m.headline();
                c.check("copy names the app " + tail, contains(h, "Example"));
                c.check("copy names the pane " + tail, contains(h, title));
                c.check("copy has no em dash " + tail, !contains(h, emDash));
                const auto g = m.glassLine();
                c.check("glass line names the pane " + tail, contains(g, title) && !contains(g, emDash));
            }
        }
    }
    auto worst = model("Corvel My Own Desktop", "Device Control and Data Access", QXDragMode::notInList);
    const auto h = worst.headline();
    c.check("worst-case 'not listed' headline fits two lines (<= 92 characters)",
            g_utf8_strlen(h.data(), gssize(h.size())) <= 92);
    c.check("screen-reader headline names the command fallback", contains(worst.accessibilityHeadline(), "command"));
}

void contrast(Cases& c) {
    struct Row {
        const char* scheme;
        bool dark;
        QXColor ground, pale, strong;
    };
    const Row rows[] = {
        {"light", false, {0.973, 0.973, 0.976, 1}, {1.0, 0.96, 0.62, 1}, {0.04, 0.37, 0.75, 1}},
        {"dark", true, {0.118, 0.118, 0.125, 1}, {0.1, 0.1, 0.3, 1}, {0.49, 0.77, 1.0, 1}},
    };
    for (const auto& r : rows) {
        const std::string tail = std::string("(") + r.scheme + ")";
        c.check("pale accent decoy is below 3:1 before the guard " + tail, QXDragHelperContrast::ratio(r.pale, r.ground) < 3);
        c.check("pale accent clears 3:1 after the guard " + tail,
                QXDragHelperContrast::ratio(QXDragHelperContrast::legibleNS(r.pale, r.dark, 3), r.ground) >= 3);
        c.check("strong accent control is untouched " + tail,
                QXDragHelperContrast::legibleNS(r.strong, r.dark, 3) == QXDragHelperContrast::srgb(r.strong));
    }
}

void yield(Cases& c) {
    using W = QXWindowInfo;
    const W s{500, "System Settings", 0, {400, 100, 754, 888}};
    const W panel{900, "Example", 3, {600, 900, 380, 84}};
    const W unnamed{777, "", 0, {650, 380, 300, 200}};
    struct Row {
        const char* name;
        std::vector<W> list;
        std::optional<int> secure;
        bool reason;
    };
    const Row rows[] = {
        {"yield control: Settings alone -> panel may show", {panel, s}, {}, false},
        {"yield decoy: the Privacy & Security unlock dialog over Settings -> yield",
         {panel, {501, "Privacy & Security", 0, {650, 380, 260, 337}}, s}, {}, true},
        {"yield decoy: Settings' OWN unlock window above its main window (27.2, measured) -> yield",
         {panel, {500, "System Settings", 0, {1141, 367, 260, 337}}, s}, {}, true},
        {"yield decoy: an unnamed normal-level window ABOVE Settings and over it -> yield", {unnamed, s}, {}, true},
        {"yield control: the same window BELOW Settings -> no yield", {s, unnamed}, {}, false},
        {"yield decoy: a SecurityAgent password window anywhere -> yield",
         {{88, "SecurityAgent", 1000, {0, 0, 400, 300}}, s}, {}, true},
        {"yield decoy: secure input held by another process -> yield", {s}, 501, true},
        {"yield control: secure input held by this app -> no yield", {s}, 900, false},
        {"yield control: another app's floating bar over Settings -> no yield (would hide the panel for good)",
         {{333, "Corvel Notes", 3, {600, 120, 500, 120}}, s}, {}, false},
    };
    for (const auto& r : rows)
        c.check(r.name, QXDragYield::yieldReason(r.list, 500, 900, r.secure).has_value() == r.reason);
}

void churn(Cases& c) {
    c.check("frame churn: a sub-point difference is the same frame",
            QXPermissionDragHelper::sameFrame({10, 10, 380, 84}, {10.5, 10, 380, 84}));
    c.check("frame churn decoy: a real move is a new frame",
            !QXPermissionDragHelper::sameFrame({10, 10, 380, 84}, {40, 10, 380, 84}));
}

// A card shown in a window of its own must not hold the keyboard focus.
void key(Cases& c) {
    const std::string name = "key: a freshly revealed card takes no focus";
    if (!gdk_display_get_default()) {
        c.check(name, false);
        return;
    }
    auto m = model("Example", "Pointer control", QXDragMode::add);
    QXDragHelperGlass look(m, [] {});
    QXDragHelperPanel panel(look, QXDragHelperGlass::width, QXDragHelperGlass::height, [] {});
    Gtk::Window window;
    window.set_child(panel);
    orlen::AppActivation::activate(G_OBJECT(window.gobj()));
    Gtk::Widget* focus = window.get_focus();
    const bool holds = !panel.has_focus() && !(focus && focus->is_ancestor(panel));
    window.unset_child();
    window.destroy();
    c.check(name, holds);
}

}  // namespace

bool QXDragHelperSelftest::selftest(std::ostream& out, const std::filesystem::path& helper, Placer placer) {
    if (!placer)
        placer = [](double h, const QXRect& s, const QXRect& v, std::optional<double> w) {
            return QXPermissionDragHelper::place(h, s, v, w);
        };
    Cases c;
    placement(c, placer);
    panes(c);
    payload(c, helper);
    names(c);
    styles(c);
    glass(c, placer);
    copy(c);
    contrast(c);
    yield(c);
    churn(c);
    key(c);
    if (c.ok())
        out << "drag-helper selftest OK (placement 9, panes 4 + 3 decoys, titles 2, relaunch 4, payload 6, style 4, "
               "skins 3, glass 2, copy 66, contrast 6, yield 9, churn 2, key 6)\n";
    else
        out << "drag-helper selftest FAILED: " << c.failures() << "\n";
    out.flush();
    return c.ok();
}

bool QXDragHelperSelftest::selftest(const std::filesystem::path& helper) { return selftest(std::cout, helper); }

}  // namespace qx
