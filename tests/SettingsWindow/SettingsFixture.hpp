#pragma once
// A Settings window of the test's own: its collaborators (panes that record
// what they were asked for and carry a toggle and a text field of their own,
// usage counters, the section request, the search key), a manual time line
// and a control-log sink that keeps the lines.
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include "MediaControl/ControlLog.hpp"
#include "OrlenDiagnostics/UsageCounters.hpp"
#include "Platform/Appearance.hpp"
#include "SettingsVerify/SettingsVerify.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/SettingsRequest.hpp"
#include "SettingsWindow/SettingsPlaceholderPane.hpp"
#include "SettingsWindow/SettingsSampleMesh.hpp"
#include "SettingsWindow/SettingsSearchKey.hpp"
#include "SettingsWindow/SettingsView.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

namespace orlen::test {

struct RecordingPanes final : SettingsPanes {
    struct Made {
        SettingsPanePlan plan;
        std::string name;
        bool more;
    };
    std::vector<Made> made;
    Gtk::Switch* toggle = nullptr;
    Gtk::Entry* field = nullptr;

    Gtk::Widget* make(const SettingsPanePlan& plan, const std::string& name, const SettingsContext& context,
                      MeshCoordinator&, const More& more) override {
        made.push_back({plan, name, static_cast<bool>(more)});
        auto* pane = Gtk::make_managed<SettingsPlaceholderPane>(context, name, more);
        toggle = Gtk::make_managed<Gtk::Switch>();
        field = Gtk::make_managed<Gtk::Entry>();
        pane->add(*toggle);
        pane->add(*field);
        return pane;
    }
};

struct CountingUsage final : UsageCounting {
    std::vector<std::string> recorded;
    void record(UsageEvent event) override { recorded.emplace_back(event.rawValue()); }
    void fail(FailureName) override {}
    void start(UsageEvent) override {}
    void stop(UsageEvent) override {}
};

inline bool holdsLabel(Gtk::Widget& widget, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && std::string(label->get_text()) == text) return true;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (holdsLabel(*child, text)) return true;
    return false;
}

// The first button in `root`'s tree whose label reads `text`.
inline Gtk::Button* findButton(Gtk::Widget& root, const std::string& text) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&root); button && holdsLabel(*button, text)) return button;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findButton(*child, text)) return found;
    return nullptr;
}

// Activates the button as a key press would and waits for its click.
inline void press(Gtk::Button& button) {
    bool clicked = false;
    auto heard = button.signal_clicked().connect([&] { clicked = true; });
    button.activate();
    EXPECT_TRUE(MainQueue::runUntil([&] { return clicked; }, waitCeiling));
    heard.disconnect();
}

// A click as the button reports it: activating a button clicks it only after
// its pressed look has shown.
inline void clickNow(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

struct SettingsScene {
    FakeAppearance appearance;
    Defaults preferences{"com.marivone.orlen.settings-window-test", freshFolder("settings-window"),
                         Defaults::Mode::Memory};
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    RecordingPanes panes;
    // The panes the window makes; the recording ones when none.
    SettingsPanes* made = nullptr;
    SettingsSampleMesh mesh{preferences, {}};
    SettingsSearchKey searchKey;
    SettingsRequest requests{[] {}};
    CountingUsage usage;
    bool hubRuns = true;
    std::vector<std::string> lines;
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    std::unique_ptr<Gtk::Window> window = std::make_unique<Gtk::Window>();
    SettingsView* view = nullptr;

    SettingsScene() {
        ControlLog::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~SettingsScene() {
        if (window) {
            window->unset_child();
            window->destroy();
        }
        drainMainLoop();
        ControlLog::setSink({});
    }

    SettingsView& open(const SettingsVerify& verify = {}) {
        view = Gtk::make_managed<SettingsView>(
            SettingsView::Parts{{SettingsContext{appearance, preferences, popups}, made ? *made : panes, searchKey,
                                 requests, mesh.mesh()},
                                [this]() -> UsageCounting* { return hubRuns ? &usage : nullptr; },
                                [](const std::string& line) { ControlLog::note(line); },
                                time},
            verify);
        window->set_child(*view);
        show();
        return *view;
    }
    // Shows the window (again) and waits until it is drawn and has the focus.
    void show() {
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return view->get_mapped() && view->get_width() > 0; }, waitCeiling));
        EXPECT_TRUE(MainQueue::runUntil([&] { return window->is_active(); }, waitCeiling));
        settle();
    }
    void settle() {
        EXPECT_TRUE(drainMainLoop());
        EXPECT_TRUE(waitFrames(GTK_WIDGET(window->gobj())));
    }
    SettingsSidebarShell& shell() { return view->shell(); }
};

}  // namespace orlen::test
