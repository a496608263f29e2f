// The film's tracks: audio and subtitle choices, chapters, subtitles added
// from a file; and Float on Top and the window's title.
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"

#include <giomm/file.h>
#include <gtkmm/filefilter.h>

#include "OrlenApp/QuickPlayer/QuickX11Window.hpp"

namespace orlen {

// Tracks, subtitles, chapters and Float on Top.

void QuickPlayerController::setTracks(const std::vector<Track>& tracks) {
    // Tracks are sorted by their type string. One that is neither "audio" nor "sub", such as the
    // film's own video track, is in neither list. Both model lists are replaced whole, so a film
    // without subtitles clears the ones shown before.
    std::vector<Track> audio, subs;
    for (const auto& track : tracks) {
        if (track.type == "audio") audio.push_back(track);
        else if (track.type == "sub") subs.push_back(track);
    }
    model_->audioTracks = audio;
    model_->subTracks = subs;
}

void QuickPlayerController::refreshTracks() {
    if (!lane_) return;
    auto weak = weak_from_this();
    // The engine is read on the lane and the answer comes back later, so the callback holds a weak
    // reference. If the controller is gone or closing by then, the list is dropped.
    lane_->read([](MPVEngine& e) { return e.tracks(); },
                [weak](std::vector<Track> tracks) {
                    if (auto c = weak.lock(); c && !c->closing_) c->setTracks(tracks);
                });
}

void QuickPlayerController::selectAudio(std::optional<std::int64_t> id) {
    if (!lane_) return;
    // mpv takes the word "no" for a track property as turning that kind of track off, which is
    // what an empty id means here.
    std::string value = id ? std::to_string(*id) : "no";
    lane_->run([value](MPVEngine& e) { e.set("aid", value); });
    // The lane is serial: the lists read next show the new choice.
    refreshTracks();
}

void QuickPlayerController::selectSub(std::optional<std::int64_t> id) {
    if (!lane_) return;
    std::string value = id ? std::to_string(*id) : "no";
    lane_->run([value](MPVEngine& e) { e.set("sid", value); });
    refreshTracks();
}

void QuickPlayerController::jumpToChapter(std::size_t index) {
    if (!lane_) return;
    // mpv counts chapters from 0, as this index does, so 2 jumps to the third chapter.
    double chapter = static_cast<double>(index);
    lane_->run([chapter](MPVEngine& e) { e.set("chapter", chapter); });
}

void QuickPlayerController::addSubtitleFile() {
    if (closing_) return;
    // GTK does not keep a native dialog alive by itself. The reference in chooser_ does so until
    // the response arrives.
    chooser_ = Gtk::FileChooserNative::create("Add a Subtitle File", *window_, Gtk::FileChooser::Action::OPEN,
                                              "Add", "Cancel");
    chooser_->set_modal(true);
    chooser_->set_select_multiple(false);
    auto filter = Gtk::FileFilter::create();
    filter->set_name("Subtitles");
    for (const auto& extension : subtitleExtensions()) filter->add_suffix(extension);
    chooser_->add_filter(filter);
    chooser_->set_filter(filter);
    if (currentURL_)
        chooser_->set_current_folder(Gio::File::create_for_path(currentURL_->parent_path().string()));
    auto weak = weak_from_this();
    chooser_->signal_response().connect([weak](int response) {
        auto c = weak.lock();
        if (!c) return;
        // Taking the chooser out of the member lets it go when this handler ends, by whichever
        // return, while the local reference keeps it valid for reading the chosen file.
        auto chooser = std::move(c->chooser_);
        if (response != static_cast<int>(Gtk::ResponseType::ACCEPT) || !chooser) return;
        auto file = chooser->get_file();
        if (!file || file->get_path().empty()) return;
        c->addSubtitle(file->get_path());
    });
    chooser_->show();
}

void QuickPlayerController::addSubtitle(const std::filesystem::path& file) {
    if (closing_ || !lane_) return;
    std::string path = file.native();
    // "select" makes the added subtitles the current ones at once. An EngineError stops here, so a
    // file the engine turns down leaves the lane running and the list read below still follows.
    lane_->run([path](MPVEngine& e) {
        try {
            e.command({"sub-add", path, "select"});
        } catch (const EngineError&) {
        }
    });
    refreshTracks();
}

bool QuickPlayerController::floatAvailable() { return QuickX11Window::available(*window_); }

void QuickPlayerController::toggleFloat() {
    if (closing_) return;
    // The model changes first and the window is then given the same value, so the menu's checkmark
    // and the request to the window agree.
    model_->floating = !model_->floating.get();
    QuickX11Window::setAbove(*window_, model_->floating.get());
}

void QuickPlayerController::setTitle(const std::filesystem::path& file) {
    std::string name = titleFor(file);
    model_->title = name;
    window_->set_title(name);
    // Thumbnails belong to one film, so a new file replaces the previous thumbnailer, which is
    // destroyed here.
    thumbnails_ = std::make_unique<QuickThumbnailer>(file);
}

}  // namespace orlen
