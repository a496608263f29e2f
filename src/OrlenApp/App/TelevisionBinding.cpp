#include "App/TelevisionBinding.hpp"

#include <filesystem>

#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include "Channels/PageOnScreen.hpp"
#include "Platform/Log.hpp"
#include "Shell/AppNotifications.hpp"
#include "Shell/WindowMemory.hpp"
#include "Television/WindowPlacement.hpp"

namespace orlen {

namespace {
void logLine(const std::string& line) { Log::line(line); }
}  // namespace

TelevisionBinding::TelevisionBinding(Defaults& defaults, NotificationCenter& notifications, const PageOnScreen& page)
    : roster_(DisplayRoster::standardDrmRoot,
              [] {
                  auto* w = WindowMemory::main();
                  return w ? w->gobj() : nullptr;
              }),
      audio_(TelevisionAudio::Options{outputs_, defaults, logLine, std::filesystem::temp_directory_path()}),
      mode_(Timeline::system(), TelevisionMode::Options{defaults, notifications, &audio_,
                                    [this] { return roster_.read(); },
                                    [] {
                                        auto* w = WindowMemory::main();
                                        return w ? w->gobj() : nullptr;
                                    },
                                    logLine, AppNotifications::willTerminate}),
      // Leaving in place without keeping the page: the page on screen leaves
      // its own full screen too.
      inPlace_(FullscreenInPlace::Options{defaults, notifications, [this] { return roster_.read(); }, logLine,
                                          [&page] {
                                              if (auto* web = page.page())
                                                  webkit_web_view_evaluate_javascript(
                                                      web, "window.__orlenExitFullscreen && window.__orlenExitFullscreen()",
                                                      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
                                          }}) {
    // A switch of the sound left by a run that ended on the television.
    audio_.restoreAfterCrash();
}

void TelevisionBinding::enter() {
    if (auto* w = inPlace_.window()) {
        // The in-place full screen is not the window's own: it ends before
        // the move and is not given back afterwards.
        inPlace_.exit(w, true);
        g_object_ref(w);
        WindowPlacement::afterLeavingFullscreen(w, mode_.timeline(), [this, w] {
            mode_.enter(w);
            g_object_unref(w);
        });
        return;
    }
    mode_.enter(nullptr);
}

void TelevisionBinding::exit(const std::string& reason) { mode_.exit(nullptr, reason); }

void TelevisionBinding::toggle() {
    if (mode_.active()) exit("asked");
    else enter();
}

}  // namespace orlen
