#pragma once
// The "Needs your eye" sheet: the items of this computer's own library that
// still lack a matched title or artwork, each with the note that says what
// happened when it was looked up, and what the user can do about one: type
// what it is and look up candidates, pick a candidate (filing it and taking
// its artwork), or keep the typed name and have artwork looked up for it.
//
// The sheet reads and writes the library store on the main loop; searches,
// picks and artwork look-ups go to the mesh coordinator, which works off the
// main loop and answers on it. Its colours follow the colour scheme live.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaMetadata/Enricher.hpp"
#include "MediaShell/Palette.hpp"
#include "Mesh/MeshCoordinator.hpp"

namespace orlen {

class VisibleRowsBox;

class AttentionView : public Gtk::Box {
public:
    static constexpr int width = 620;
    static constexpr int height = 520;
    static constexpr int listLimit = 500;
    static constexpr const char* title = "Needs your eye";
    static constexpr const char* notOpen =
        "The library index is not open yet. Try again once it has finished starting up.";

    explicit AttentionView(MeshCoordinator& mesh);
    ~AttentionView() override;

    // Reads the list again (done each time the sheet comes on screen).
    void load();
    // "Use this name", "Look it up" (or Return) and a candidate button of the row for `path`.
    void save(const std::string& path);
    void find(const std::string& path);
    void pick(const Enricher::Candidate& candidate, const std::string& path);
    // What the row's text field holds: the typed text, else the display title.
    std::string draft(const std::string& path) const;
    void setDraft(const std::string& path, const std::string& text);

    // What a row shows, for its status mark and results.
    enum class Mark { none, spinner, tick };
    struct RowLook {
        bool controls = false;            // the text field and its two buttons
        bool buttonsEnabled = false;
        Mark mark = Mark::none;
        std::optional<std::string> line;  // the error or not-found sentence
        std::vector<std::string> candidates;  // titles, with " 89%" where a figure shows
    };
    std::optional<RowLook> look(const std::string& path) const;

    const std::vector<LibraryStore::Attention>& rows() const { return rows_; }
    const std::optional<std::string>& loadFailed() const { return loadFailed_; }
    const std::set<std::string>& saved() const { return saved_; }
    const std::set<std::string>& working() const { return working_; }
    const std::optional<std::string>& searching() const { return searching_; }
    const std::vector<Enricher::Candidate>& candidates() const { return candidates_; }
    const std::optional<std::string>& candidateError() const { return candidateError_; }
    // The footer's count ("3 to look at"; empty with no rows).
    std::string countText() const;
    // The panel shown instead of the list: its title, or none while the list shows.
    std::optional<std::string> panelTitle() const;
    Gtk::Button& doneButton() { return *done_; }
    // Rows made so far; all of them once the list is complete (the first
    // screen's worth is made at once, the rest while the main loop is idle).
    std::size_t madeRows() const;
    bool complete() const;
    // The paths of the made rows, top to bottom.
    std::vector<std::string> shownOrder() const;
    // The paths of the rows the last frame drew: those showing through the
    // list's view, not the whole list.
    std::vector<std::string> drawnRows() const;
    Gtk::Entry* entry(const std::string& path);
    Gtk::Button* findButton(const std::string& path);
    Gtk::Button* saveButton(const std::string& path);
    std::vector<Gtk::Button*> candidateButtons(const std::string& path);
    bool dark() const { return dark_; }

    // The white-space rule of the two buttons: off while the text without
    // space separators and tabs at its ends is empty.
    static bool actionable(const std::string& text);
    // "Nothing came back for “<query>”. Try a different wording."
    static std::string nothingFor(const std::string& query);
    // The confidence figure a candidate shows: 89 or less only.
    static std::optional<std::string> confidenceText(const Enricher::Candidate& candidate);

private:
    // One row of the list: its widgets, and the item it shows.
    struct RowWidgets {
        std::string path;
        Gtk::Widget* root = nullptr;
        bool filling = false;  // the entry's text is being set from the draft
        std::optional<MediaKind> kind;
        Gtk::Box* box = nullptr;
        Gtk::Box* kindHolder = nullptr;
        Gtk::Label* name = nullptr;
        Gtk::Label* note = nullptr;
        Gtk::Box* controls = nullptr;
        Gtk::Entry* entry = nullptr;
        Gtk::Button* find = nullptr;
        Gtk::Button* save = nullptr;
        Gtk::Box* results = nullptr;
        Gtk::Box* mark = nullptr;
        std::vector<Gtk::Button*> candidates;
    };

    const Palette& palette() const { return Palette::forScheme(dark_); }
    const LibraryStore::Attention* row(const std::string& path) const;
    void setDark(bool dark);
    void releaseDefault();
    void restyle();
    void rebuildContent();
    Gtk::Widget* message(const std::string& icon, const std::string& heading, const std::string& body);
    // The rows' list, kept in step with `rows_`: a row is made once and kept
    // while its item stays listed. The rows that fill the first screen are
    // made at once, the others a few at a time while the main loop is idle,
    // so the sheet shows in one frame and a pick never rebuilds the list.
    static constexpr std::size_t firstRows = 8;
    static constexpr std::size_t batchRows = 4;
    void syncList();
    void buildMore(std::size_t count);
    RowWidgets& makeRow(const std::string& path);
    void fillRow(RowWidgets& w);
    void refreshRow(const std::string& path);
    void refreshButtons(const std::string& path);
    // The end of a save or pick: the spinner goes and the list is read again.
    std::function<void(bool)> finishing(const std::string& path, bool tickOnSuccess);

    MeshCoordinator& mesh_;
    std::vector<LibraryStore::Attention> rows_;
    // The list as the rows last showed it (until they are in step again), and
    // where each path sits in `rows_`.
    std::vector<LibraryStore::Attention> shownBefore_;
    mutable std::map<std::string, std::size_t> index_;
    std::map<std::string, std::string> drafts_;
    std::set<std::string> saved_;
    std::set<std::string> working_;
    std::optional<std::string> searching_;
    std::vector<Enricher::Candidate> candidates_;
    std::optional<std::string> candidateError_;
    std::optional<std::string> loadFailed_;
    // A typed title the store would not take, in its shown form.
    std::map<std::string, std::string> saveErrors_;

    bool dark_ = false;
    Glib::RefPtr<Gtk::CssProvider> css_;
    Glib::RefPtr<Gdk::Display> display_;
    Gtk::Box* header_ = nullptr;
    Gtk::Box* content_ = nullptr;
    Gtk::Box* footer_ = nullptr;
    Gtk::Label* count_ = nullptr;
    Gtk::Button* done_ = nullptr;
    // The rows made so far, by path and by their root widget.
    std::map<std::string, RowWidgets*> widgets_;
    std::map<Gtk::Widget*, std::unique_ptr<RowWidgets>> cells_;
    VisibleRowsBox* list_ = nullptr;
    sigc::connection building_;
    sigc::connection appearance_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace orlen
