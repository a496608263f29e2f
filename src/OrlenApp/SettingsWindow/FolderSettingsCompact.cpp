/*
 * Shows the shared folders, the Dropbox part and the count of untitled files. The constructor
 * builds the fixed parts once and leaves the folder section to refresh(), which makes it again
 * from the coordinator's roots. The coordinator's changed signal leads to refresh(), and
 * stopSharing() writes the shortened roots back to the coordinator and asks for a redraw through
 * later_.
 */
#include "SettingsWindow/FolderSettingsCompact.hpp"

#include "Mesh/MeshCoordinator.hpp"
#include "Platform/MainQueue.hpp"
#include "Settings/DSection.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/SettingsValue.hpp"
#include "SettingsWindow/SettingsControlRow.hpp"

namespace orlen {

std::string FolderSettingsCompact::Copy::abbreviated(const std::string& path, const std::filesystem::path& home) {
    // Trailing slashes go first, so "/home/u/" compares as "/home/u"; a lone "/" stays and is
    // handled next.
    std::string base = home.string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // With "/" as home, absolute paths would all count as inside it, so the path is returned in
    // full.
    if (base.empty() || base == "/") return path;
    if (path == base) return "~";
    // The slash after the prefix is required: with home "/home/u", "/home/u/Movies" gives
    // "~/Movies" but "/home/u2" stays whole.
    if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/')
        return "~" + path.substr(base.size());
    return path;
}

std::string FolderSettingsCompact::Copy::unnamedValue(int count) {
    if (count == 0) return "None. Every film and album has a name and a picture.";
    return std::to_string(count) + " file" + (count == 1 ? "" : "s") + " without a real title; they still play.";
}

FolderSettingsCompact::FolderSettingsCompact(const SettingsContext& context, Services services)
    : DensityForm(context, {}),
      context_(context),
      services_(std::move(services)),
      shared_(Gtk::Orientation::VERTICAL, 0),
      showList_(Copy::showList) {
    add(shared_);

    dropbox_ = Gtk::make_managed<DropboxSettingsCompact>(context, services_.dropbox);
    add(*Gtk::make_managed<DSection>(context, Copy::dropbox, std::vector<Gtk::Widget*>{dropbox_}));

    unnamed_ = Gtk::make_managed<SettingsValue>(context, Copy::unnamed, "");
    showList_.set_halign(Gtk::Align::START);
    showList_.signal_clicked().connect([this] {
        if (services_.openAttention) services_.openAttention();
    });
    add(*Gtk::make_managed<DSection>(context, Copy::unnamedSection,
                                     std::vector<Gtk::Widget*>{unnamed_, &showList_}));

    observed_ = services_.mesh.changed.connect([this] { refresh(); });
    // Comes last because refresh() writes to unnamed_ and showList_.
    refresh();
}

FolderSettingsCompact::~FolderSettingsCompact() {
    // The slot captures this, so it must not stay connected after the pane is gone.
    observed_.disconnect();
}


void FolderSettingsCompact::refresh() {
    while (auto* child = shared_.get_first_child()) shared_.remove(*child);
    rootLabels_.clear();
    std::vector<Gtk::Widget*> rows;
    const auto& paths = services_.mesh.roots.get().paths;
    if (paths.empty()) {
        rows.push_back(Gtk::make_managed<SettingsValue>(context_, Copy::folders, Copy::none));
        rootLabels_.push_back(Copy::folders);
    }
    for (const auto& path : paths) {
        auto* stop = Gtk::make_managed<Gtk::Button>(Copy::stopSharing);
        // The path is captured by value, since the button outlives this loop and its reference
        // into the roots.
        stop->signal_clicked().connect([this, path] { stopSharing(path); });
        const std::string label = Copy::abbreviated(path, services_.home);
        rows.push_back(Gtk::make_managed<SettingsControlRow>(label, *stop));
        rootLabels_.push_back(label);
    }
    add_ = Gtk::make_managed<Gtk::Button>(Copy::addFolder);
    add_->set_halign(Gtk::Align::START);
    add_->signal_clicked().connect([this] {
        if (services_.addFolder) services_.addFolder();
    });
    rows.push_back(add_);
    rows.push_back(Gtk::make_managed<HelpLine>(context_, Copy::help));
    shared_.append(*Gtk::make_managed<DSection>(context_, Copy::shared, rows));
    // Without a counter the count is 0, which hides the list button.
    const int count = services_.attentionCount ? services_.attentionCount() : 0;
    unnamed_->setValue(Copy::unnamedValue(count));
    showList_.set_visible(count >= 1);
}

void FolderSettingsCompact::stopSharing(const std::string& path) {
    Roots roots = services_.mesh.roots.get();
    // Works on a copy, which is then assigned back whole.
    std::erase(roots.paths, path);
    services_.mesh.roots = roots;
    if (services_.rescan) services_.rescan();
    later_.ask();
}

}  // namespace orlen
