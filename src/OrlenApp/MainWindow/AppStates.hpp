#pragma once
// The application's navigation states, made once for the process on first use
// (main loop only), and the main window's content built over them.
namespace orlen {

class ChannelState;
class RailState;

struct AppStates {
    static ChannelState& channels();
    static RailState& rail();
};

struct MainWindowContent {
    // Fills the main window's content slot with a RootView over the
    // application's states.
    static void install();
};

}  // namespace orlen
