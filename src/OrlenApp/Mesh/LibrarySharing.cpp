/*
 * Turns a folder choice into the coordinator's new roots. The chooser's answer is read as raw path
 * bytes and posted to the main queue, where the paths are screened, merged with the present roots
 * and handed on with a rescan. The chooser can outlast the coordinator, so its life flag is tested
 * both when the answer comes and when the post runs.
 */
#include "Mesh/LibrarySharing.hpp"

#include <algorithm>
#include <set>

#include <gio/gio.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/window.h>

#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"
#include "Mesh/MeshCoordinator.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

std::vector<std::string> LibrarySharing::unionOf(const std::vector<std::string>& current,
                                                 const std::vector<std::string>& chosen) {
    std::vector<std::pair<std::string, std::string>> keyed;  // (NFC form, as written)
    std::set<std::string> seen;
    // An é written as one code point and one written as e with a combining accent share a key, so
    // the second is dropped. The current roots go in first, so a folder already shared keeps its
    // spelling.
    auto add = [&](const std::string& path) {
        std::string key = unicode::nfc(path);
        if (seen.insert(key).second) keyed.emplace_back(std::move(key), path);
    };
    for (const auto& p : current) add(p);
    for (const auto& p : chosen) add(p);
    // UTF-8 byte order is code-point order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [key, path] : keyed) out.push_back(std::move(path));
    return out;
}

// Accepted paths keep their order and bytes. Refused ones are only counted, and the notice stays
// unset when there are none.
LibrarySharing::Outcome LibrarySharing::screen(const std::vector<std::string>& chosen) {
    Outcome outcome;
    std::size_t refused = 0;
    for (const auto& path : chosen) {
        if (unicode::isValidUTF8Text(path))
            outcome.accepted.push_back(path);
        else
            ++refused;
    }
    if (refused == 1)
        outcome.notice = "One folder was not added: its name is not valid text (UTF-8), so the household could not list it. Rename it and add it again.";
    else if (refused > 1)
        outcome.notice = std::to_string(refused) +
                         " folders were not added: their names are not valid text (UTF-8), so the household could not list them. Rename them and add them again.";
    return outcome;
}

void LibrarySharing::share(MeshCoordinator& mesh, const std::vector<std::string>& chosen,
                           const std::function<void(const std::string&)>& notice) {
    auto outcome = screen(chosen);
    if (outcome.notice) {
        if (notice)
            notice(*outcome.notice);
        else
            Log::line("Orlen: " + *outcome.notice);
    }
    // A choice refused entirely leaves the roots alone and causes no rescan. Otherwise the roots
    // must be set before the rescan, which saves and scans what they hold at that moment.
    if (outcome.accepted.empty()) return;
    Roots next;
    next.paths = unionOf(mesh.roots.get().paths, outcome.accepted);
    mesh.roots = next;
    mesh.rescan();
}

void LibrarySharing::addFolder(MeshCoordinator& mesh, Gtk::Window* parent,
                               std::function<void(const std::string&)> notice) {
    auto chooser = Gtk::FileChooserNative::create(message, Gtk::FileChooser::Action::SELECT_FOLDER, "Share", "Cancel");
    if (parent) chooser->set_transient_for(*parent);
    chooser->set_modal(false);
    chooser->set_select_multiple(true);
    // The chooser keeps itself alive until it answers.
    auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
    // The chooser, or the share it posts, may answer after the coordinator is gone: nothing is shared then.
    chooser->signal_response().connect([&mesh, life = mesh.life(), held, notice = std::move(notice)](int response) mutable {
        // The handler owns the chooser through `held` and the chooser owns the handler. This
        // second reference lets that circle be broken below without destroying the chooser in the
        // middle of its own signal.
        auto self = *held;
        std::vector<std::string> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
            // Read through GIO's C interface: the paths' bytes as they are,
            // whatever the C++ wrappers of the process were set up for.
            GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(self->gobj()));
            for (guint i = 0; files && i < g_list_model_get_n_items(files); ++i) {
                auto* file = G_FILE(g_list_model_get_item(files, i));
                // A choice without a local path gives null and is passed over.
                if (char* path = g_file_get_path(file)) {
                    chosen.emplace_back(path);
                    g_free(path);
                }
                g_object_unref(file);
            }
            if (files) g_object_unref(files);
        }
        self->hide();
        held->reset();  // `self` keeps it until this handler returns
        // Cancel ends here too, since it leaves the list empty.
        if (chosen.empty() || life.expired()) return;
        MainQueue::post([&mesh, life, chosen = std::move(chosen), notice = std::move(notice)] {
            if (auto alive = life.lock(); alive && *alive) share(mesh, chosen, notice);
        });
    });
    chooser->show();
}

}  // namespace orlen
