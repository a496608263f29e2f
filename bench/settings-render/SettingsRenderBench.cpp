// The settings render's picture of the whole Settings window (placeholder
// panes, the light look): its capture through the window's renderer, crop and
// PNG encoding per picture, beside gdk_texture_save_to_png of the same
// uncropped texture, both measured here. Prints "<figure> <value> <unit>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/SettingsRequest.hpp"
#include "SettingsWindow/SettingsCrop.hpp"
#include "SettingsWindow/SettingsPlaceholderPane.hpp"
#include "SettingsWindow/SettingsRender.hpp"
#include "SettingsWindow/SettingsRenderHost.hpp"
#include "SettingsWindow/SettingsSampleMesh.hpp"
#include "SettingsWindow/SettingsSearchKey.hpp"
#include "SettingsWindow/SettingsSidebarShell.hpp"
#include "support/BenchStats.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_settings_render <scratch folder> <runs>\n");
        return 2;
    }
    const std::filesystem::path scratch = argv[1];
    const int runs = std::max(1, std::atoi(argv[2]));
    bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench: no display\n");
        return 1;
    }
    Gtk::init_gtkmm_internals();

    Defaults suite{SettingsRender::suiteName(1), scratch, Defaults::Mode::Memory};
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), Clock::system()};
    SettingsPlaceholderPanes panes({});
    SettingsSearchKey searchKey;
    SettingsRequest requests([] {});
    SettingsSampleMesh mesh(suite, {SettingsRender::sampleFolders.begin(), SettingsRender::sampleFolders.end()});
    FakeAppearance appearance(AppearanceTraits{ColorScheme::light});
    const int width = 1040;
    auto* shell = Gtk::make_managed<SettingsSidebarShell>(
        SettingsSidebarShell::Parts{SettingsContext{appearance, suite, popups}, panes, searchKey, requests, mesh.mesh()},
        "navigation");
    shell->set_vexpand(true);
    SettingsRenderHost host(*shell, width, SettingsRender::renderHeight, false);
    // Settled as the render lets it settle.
    MainQueue::runUntil([] { return false; }, 1.0);

    std::vector<double> captures, saves;
    long cropPoints = 0;
    for (int i = 0; i <= runs; ++i) {
        const auto start = Steady::now();
        host.layout();
        GdkTexture* texture = host.capture(SettingsRender::scale);
        // The pane's column as the render finds it, so the sidebar's edge is not read as content.
        auto cut = SettingsCrop::cut(texture, width, 720.0, SettingsRender::paneX(*shell));
        const auto captured = Steady::now();
        if (!texture || !cut) {
            std::fprintf(stderr, "bench: no picture (%s)\n", cut ? "no texture" : cut.error().c_str());
            return 1;
        }
        const std::string whole = (scratch / "whole.png").string();
        const auto saveStart = Steady::now();
        const bool saved = gdk_texture_save_to_png(texture, whole.c_str());
        const auto saveEnd = Steady::now();
        g_object_unref(texture);
        if (!saved) {
            std::fprintf(stderr, "bench: the uncropped picture was not written\n");
            return 1;
        }
        cropPoints = cut->heightPoints();
        // The first round warms the caches and is not counted.
        if (i == 0) continue;
        captures.push_back(bench::elapsedMs(start, captured));
        saves.push_back(bench::elapsedMs(saveStart, saveEnd));
    }
    const double capture = bench::median(captures), save = bench::median(saves);
    std::printf("capture_crop_encode_ms %.1f ms\n", capture);
    std::printf("save_png_ms %.1f ms\n", save);
    std::printf("limit_capture_crop_encode_ms %.1f ms\n", 1.3 * save);
    // How far down the picture's content reached, so the figure is read for what was cut.
    std::printf("content_height_pt %ld pt\n", cropPoints);
    return 0;
}
