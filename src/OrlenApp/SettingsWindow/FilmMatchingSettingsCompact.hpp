#pragma once
// The Settings pane of "Film matching": whether film matching can use TMDB,
// where the key in force comes from (shown masked), the field that stores a
// pasted key in the keyring, the removal of that keyring key, and the result
// of a check of the key in force.
//
// Everything that may block (the read of the key in force, with its keyring
// part, the keyring write and deletion, the check against TMDB) runs on the
// worker it is handed, and every answer comes back on the main loop; until
// the first read answers the status reads "Checking your key…" and neither
// key row shows. The outcome of a save or a removal is judged by reading the
// key in force again. The key itself never reaches the pane. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/passwordentry.h>

#include "MediaMetadata/TMDB.hpp"
#include "Settings/DensityForm.hpp"
#include "SettingsWindow/StatusDot.hpp"

namespace orlen {

class HelpLine;
class RenderSample;
class SerialQueue;
class TMDBKeySource;

class FilmMatchingSettingsCompact : public DensityForm {
public:
    // The pane's words and the rules of its derived texts.
    struct Copy {
        static constexpr const char* title = "Film matching";
        static constexpr const char* statusTooltip =
            "Turns filenames into real titles, years and cover art, through TMDB.";
        static constexpr const char* noKey = "Off. No key is set.";
        static constexpr const char* checking = "Checking your key\u2026";
        static constexpr const char* help =
            "Stored in your keyring. Without a key the library still works: films keep their filenames and no "
            "posters appear.";
        static constexpr const char* keyringTooltip =
            "To use a different key, remove this one first. Orlen keeps one key at a time.";
        static constexpr const char* outsideTooltip =
            "This key does not live in Orlen; clear it where it is set and reopen this window.";
        static constexpr const char* saved = "Saved. Orlen is reading your library again.";
        static constexpr const char* notReadBack =
            "The key saved but could not be read back, so film matching stays off.";
        static constexpr const char* refused = "The keyring refused to store the key. Nothing changed.";
        static constexpr const char* removed = "Key removed. Film matching is off.";
        static constexpr const char* stillInForce = "A key is still in force, ";
        static constexpr const char* hint = "Paste your key";
        static constexpr const char* getKey = "Get a key";
        static constexpr const char* keyPage = "https://www.themoviedb.org/settings/api";
        // The masked form of the review renders' key.
        static constexpr const char* sampleMasked = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20221234";

        // The status line: "Off. No key is set." without a key, "Checking
        // your key…" while a key has no checked state, else the state's sentence.
        static std::string status(bool installed, const std::optional<ProviderKeyState>& state);
        // The dot's colour, by the same rule.
        static StatusDot::Pick dot(bool installed, const std::optional<ProviderKeyState>& state);
        // The note after a removal: "Key removed. Film matching is off." or
        // "A key is still in force, <its source description>.".
        static std::string afterRemoval(const std::optional<TMDB::InstalledKey>& left);
    };

    struct Services {
        // The key in force and the keyring item; asked only on `worker`.
        TMDBKeySource& keys;
        // Where the key is checked; asked on the main loop, as each check starts.
        std::function<TMDB::Endpoints()> endpoints;
        // The library reads its folders again (after a new key was saved).
        std::function<void()> rescan;
        // Runs the blocking work; outlives the pane (its queued work holds
        // nothing of the pane but a weak flag).
        SerialQueue& worker;
        // The review renders' seeded key state; null outside them.
        const RenderSample* sample = nullptr;
    };

    FilmMatchingSettingsCompact(const SettingsContext& context, Services services);
    ~FilmMatchingSettingsCompact() override;

    // Reads the key in force again (on the worker), then checks it.
    void refresh();
    // Checks the key in force: none without a key, the render's seeded state
    // in a review render, else "Checking your key…" until the worker answers.
    void recheck();
    // Stores the trimmed typed key; nothing when it is blank.
    void save();
    // Deletes the keyring key.
    void remove();

    // What the pane shows.
    bool answered() const { return answered_; }
    const std::optional<TMDB::InstalledKey>& installed() const { return installed_; }
    const std::optional<ProviderKeyState>& keyState() const { return keyState_; }
    const std::optional<std::string>& note() const { return note_; }
    bool noteIsError() const { return noteIsError_; }
    bool busy() const { return busy_; }
    std::string statusText() const;
    StatusDot& dot() { return dot_; }
    Gtk::Label& statusLabel() { return status_; }
    Gtk::Widget& statusRow() { return *statusRow_; }
    Gtk::Widget& keyRow() { return *keyRow_; }
    Gtk::Label& maskedLabel() { return masked_; }
    Gtk::Label& sourceLabel() { return source_; }
    Gtk::Button& removeButton() { return remove_; }
    Gtk::Widget& entryRow() { return *entryRow_; }
    Gtk::PasswordEntry& field() { return field_; }
    Gtk::Button& saveButton() { return save_; }
    Gtk::Button& getKeyLink() { return *getKey_; }
    HelpLine& helpLine() { return *help_; }
    Gtk::Label& noteLabel() { return noteLabel_; }
    Gtk::Label& creditLabel() { return credit_; }

private:
    // Runs `work` on the worker and `done` with its answer on the main loop,
    // while the pane stands.
    template <class T>
    void offMain(std::function<T(TMDBKeySource&)> work, std::function<void(T)> done);
    void show();
    bool blank() const;

    const SettingsContext context_;
    Services services_;
    bool answered_ = false;
    std::optional<TMDB::InstalledKey> installed_;
    std::optional<ProviderKeyState> keyState_;
    std::optional<std::string> note_;
    bool noteIsError_ = false;
    bool busy_ = false;
    // Counts checks, so that only the newest one's answer is taken.
    int checks_ = 0;

    StatusDot dot_;
    Gtk::Label status_;
    Gtk::Widget* statusRow_ = nullptr;
    Gtk::Label masked_;
    Gtk::Label source_;
    Gtk::Button remove_;
    Gtk::Widget* keyRow_ = nullptr;
    Gtk::PasswordEntry field_;
    Gtk::Button save_;
    Gtk::Button* getKey_ = nullptr;
    Gtk::Widget* entryRow_ = nullptr;
    HelpLine* help_ = nullptr;
    Gtk::Label noteLabel_;
    Gtk::Label credit_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
