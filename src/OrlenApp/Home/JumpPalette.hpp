#pragma once
// The keyboard launcher: one search field over a list of places to go and
// things to do (home, the library, every channel, television mode, full
// screen, reload). Typing narrows the list; Return or a click runs a row and
// closes the palette. The rows, their ids and running a row by id need no
// display (the link router and the launcher bridge use them); the palette
// itself is a layer over the main window's content, centred and raised by 12 %
// of the window's height, above everything else in the window. It closes when
// the keyboard focus leaves it, the window turns inactive, Escape is pressed,
// a row runs or the jump shortcut is pressed again. Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib-object.h>
#include <glibmm/refptr.h>
#include <sigc++/connection.h>
#include <sigc++/trackable.h>

#include "Platform/MainQueue.hpp"
#include "Shortcuts/ShortcutAction.hpp"

namespace Gtk {
class EventControllerFocus;
class Overlay;
}

namespace orlen {

class ChannelPresence;
class ChannelState;
class JumpView;
class ShellState;
class ShortcutStore;

class JumpPalette : public sigc::trackable {
public:
    struct Row {
        std::string id;      // unique in one list; "ch-" + the channel id for channels
        std::string title;   // searched
        std::string detail;  // the grey text at the right; searched
        std::string symbol;  // the app symbol drawn at the left
        std::function<void()> run;
    };

    // What the rows and the palette reach in subsystems above this one. An
    // empty slot is an owner this build does not have: its row does nothing,
    // and without `televisionActive` the big-screen row stays out.
    struct Owners {
        std::function<bool()> televisionActive;
        std::function<void()> enterTelevision;
        std::function<void()> exitTelevision;  // reason "asked", no window
        // The main window's full screen on or off (television mode's in-place
        // full screen left first, keeping the page).
        std::function<void()> toggleFullScreen;
        std::function<void()> reloadChannel;  // the channel page on screen, if any
        // The main window's top layer; null when there is no main window.
        std::function<Gtk::Overlay*()> layer;
        // The main window's X11 id, 0 when there is none (for the probe report).
        std::function<unsigned long()> windowNumber;
        // Counts the usage event "search-used" (set once the diagnostics hub exists).
        std::function<void()> searchUsed;
    };
    // Where and when a probe's report is written.
    struct Setup {
        std::filesystem::path reportFolder = "/tmp";
        double probeDelay = 1.5;
        // What a probe's failure to write its report is logged under (the
        // switch that asked for the probe).
        std::string probeTag;
    };

    static constexpr const char* reportName = "orlen-jump.txt";

    JumpPalette(ChannelState& channels, ChannelPresence& presence, ShellState& shell, ShortcutStore& shortcuts,
                Owners owners, Setup setup);
    JumpPalette(ChannelState& channels, ChannelPresence& presence, ShellState& shell, ShortcutStore& shortcuts,
                Owners owners);
    ~JumpPalette();
    JumpPalette(const JumpPalette&) = delete;
    JumpPalette& operator=(const JumpPalette&) = delete;

    // The full row list, built afresh: home, library, the home screen's
    // channels, every other channel, television mode (when this build has
    // it), full screen and reload. A repeated id keeps its first row.
    std::vector<Row> rows() const;
    std::vector<std::string> rowIDs() const;
    // Runs the row with this id, closing an open palette first; false (and
    // nothing changes) when no row has it.
    bool run(const std::string& rowID);

    // Opens the palette over the main window with these rows; nothing without
    // a main window or while one is open.
    void show(std::vector<Row> rows);
    void close();
    // The jump shortcut: closes an open palette, else opens one.
    void toggle();
    // From now on the palette opens as a probe: its field holds `query`, it
    // takes no focus and stays open, and probeDelay seconds after opening it
    // writes probeReport to reportFolder/reportName.
    void probe(std::string query);
    // The palette on screen, or null.
    JumpView* panel() const { return panel_; }

    // The rows matching `query`, best first (every row for a blank query).
    static std::vector<Row> filter(const std::vector<Row>& rows, const std::string& query);
    // The probe's report over the rows the palette opened with.
    static std::string probeReport(unsigned long windowNumber, const std::vector<Row>& rows, const std::string& query);

private:
    void searchLibrary(const std::string& text);
    // The kept view in `layer`, refilled; made (and any older one dropped) when needed.
    JumpView* viewIn(Gtk::Overlay& layer, std::vector<Row> rows, const std::string& query);
    void dropKept();

    ChannelState& channels_;
    ChannelPresence& presence_;
    ShellState& shell_;
    ShortcutStore& shortcuts_;
    Owners owners_;
    Setup setup_;
    std::optional<std::string> probeQuery_;
    JumpView* panel_ = nullptr;
    Gtk::Overlay* layer_ = nullptr;
    // The view made on the first opening, kept hidden in its layer between
    // openings (gone with the window: `keptLife_` then expires).
    JumpView* kept_ = nullptr;
    std::weak_ptr<bool> keptLife_;
    std::shared_ptr<GWeakRef> prior_;  // the focus before the palette opened
    std::vector<sigc::connection> watch_;
    Glib::RefPtr<Gtk::EventControllerFocus> focus_;
    ScopedTimer probeTimer_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace orlen
