/*
 * Lists the library items that still need a name or a picture, and lets the user type a title,
 * look it up and accept a candidate. load() reads the store into rows_, then syncList() fits the
 * existing row widgets to the new rows, or rebuildContent() starts over with a message or a fresh
 * list. What a row shows beyond its stored item is kept by path in drafts_, working_, saved_,
 * saveErrors_ and the single searching_ slot, so it outlasts the widgets. look() turns that state
 * into a RowLook and refreshRow() draws it, so state has to change before the refresh. Answers
 * from the mesh arrive in callbacks that check life_ before touching the view.
 */
#include "Library/AttentionView.hpp"

#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <cstdio>
#include <utility>

#include <glibmm/main.h>

#include "Home/SymbolView.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/WhiteSpace.hpp"
#include "Library/VisibleRowsBox.hpp"
#include "MediaShell/TextStyle.hpp"
#include "QXMenuKit/QXEnvironment.hpp"

namespace orlen {

namespace {

// Returns a copy, so the result does not depend on how long the argument lives.
std::string trimmed(const std::string& text) { return std::string(unicode::trimWhiteSpace(text)); }

// Compares after NFC normalization, so an "é" stored as one code point equals an "e" followed by a
// combining accent, and retyping a title in the other form does not count as a new name.
bool sameText(const std::string& a, const std::string& b) { return unicode::nfc(a) == unicode::nfc(b); }

// The label is managed, so the container it is appended to owns it. The text starts at the left
// edge unless the caller sets another xalign, as message() does.
Gtk::Label* label(const std::string& text, TextStyle style, const RGB& colour,
                  std::optional<Pango::Weight> weight = std::nullopt) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    if (weight)
        TextStyles::apply(*l, style, *weight, colour);
    else
        TextStyles::apply(*l, style, colour);
    l->set_xalign(0);
    return l;
}

void margins(Gtk::Widget& w, int start, int end, int top, int bottom) {
    w.set_margin_start(start);
    w.set_margin_end(end);
    w.set_margin_top(top);
    w.set_margin_bottom(bottom);
}

}  // namespace

// The provider is registered for the whole display, which is why the selectors in restyle() start
// with .orlen-attention. The display is stored because the destructor has to remove the provider
// from that same one, when the widget may no longer be in a window.
AttentionView::AttentionView(MeshCoordinator& mesh) : Gtk::Box(Gtk::Orientation::VERTICAL, 0), mesh_(mesh) {
    add_css_class("orlen-attention");
    set_size_request(width, height);
    set_halign(Gtk::Align::FILL);
    set_valign(Gtk::Align::FILL);
    css_ = Gtk::CssProvider::create();
    display_ = get_display();
    Gtk::StyleContext::add_provider_for_display(display_, css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    restyle();
    signal_map().connect([this] {
        auto& appearance = qx::QXEnvironment::appearanceOf(*this);
        // A view can be mapped again, so the earlier connection is dropped first and one change of
        // appearance does not run setDark() twice.
        appearance_.disconnect();
        appearance_ = appearance.changed.connect([this, &appearance] { setDark(appearance.isDark()); });
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) window->set_default_widget(*done_);
        // setDark() returns early when the value is unchanged. With a dark appearance dark_
        // becomes false here, so setDark(true) goes through to restyle(); this happens on each
        // mapping.
        dark_ = !appearance.isDark();  // forces the first styling
        setDark(appearance.isDark());
        load();
    });
    signal_unmap().connect([this] {
        appearance_.disconnect();
        releaseDefault();
    });
}

// Clearing the flag in life_ makes callbacks still held by the mesh return without touching this
// object. The idle builder and the appearance handler capture this directly, so they are
// disconnected as well.
AttentionView::~AttentionView() {
    *life_ = false;
    building_.disconnect();
    appearance_.disconnect();
    Gtk::StyleContext::remove_provider_for_display(display_, css_);
}

// Unsets the default only when it is still this view's Done button, so a default chosen by other
// code in the window stays. It needs both the root window and a live done_, so it has to run
// before the button is removed.
void AttentionView::releaseDefault() {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (window && done_ && window->get_default_widget() == done_) window->unset_default_widget();
}

// ---- State ----

const LibraryStore::Attention* AttentionView::row(const std::string& path) const {
    // The index is built on the first lookup after load() cleared it. The returned pointer points
    // into rows_ and is good only until the next load() that succeeds, so callers copy what they
    // need beyond that.
    if (index_.empty())
        for (std::size_t i = 0; i < rows_.size(); ++i) index_[rows_[i].path] = i;
    auto it = index_.find(path);
    return it == index_.end() ? nullptr : &rows_[it->second];
}

std::string AttentionView::draft(const std::string& path) const {
    // A stored draft wins even when it is empty: a field the user has cleared stays cleared and
    // does not fall back to the display title. A path that is neither drafted nor listed gives an
    // empty string.
    if (auto it = drafts_.find(path); it != drafts_.end()) return it->second;
    const auto* r = row(path);
    return r ? r->displayTitle : std::string();
}

// Runs on each edit of the field, so it updates only the two buttons. A full refreshRow() would
// also tear down and rebuild the results under the field while the user types.
void AttentionView::setDraft(const std::string& path, const std::string& text) {
    drafts_[path] = text;
    refreshButtons(path);
}

bool AttentionView::actionable(const std::string& text) { return !unicode::trimSpaces(text).empty(); }

std::string AttentionView::nothingFor(const std::string& query) {
    return "Nothing came back for \u201C" + query + "\u201D. Try a different wording.";
}

// A figure is shown only while there is some doubt: 89 gives "89%", while 90 and above, or no
// confidence at all, give nothing.
std::optional<std::string> AttentionView::confidenceText(const Enricher::Candidate& c) {
    if (!c.confidence || *c.confidence > 89) return std::nullopt;
    return std::to_string(*c.confidence) + "%";
}

std::string AttentionView::countText() const {
    return rows_.empty() ? std::string() : std::to_string(rows_.size()) + " to look at";
}

std::optional<std::string> AttentionView::panelTitle() const {
    if (loadFailed_) return std::string("Could not read the library");
    if (rows_.empty()) return std::string("Nothing needs your eye");
    return std::nullopt;
}

std::optional<AttentionView::RowLook> AttentionView::look(const std::string& path) const {
    const auto* r = row(path);
    if (!r) return std::nullopt;
    RowLook look;
    const bool isWorking = working_.contains(path);
    // Working outranks saved. save() puts a path in both sets, so the row has a spinner while
    // artwork is looked up, and the tick is what remains once the path leaves working_.
    look.mark = isWorking ? Mark::spinner : saved_.contains(path) ? Mark::tick : Mark::none;
    // A named item keeps its mark but gets no field, buttons, message or candidates.
    if (r->isNamed) return look;
    look.controls = true;
    look.buttonsEnabled = actionable(draft(path));
    if (auto e = saveErrors_.find(path); e != saveErrors_.end()) look.line = e->second;
    if (searching_ == path) {
        // The message of the current search replaces an earlier save error, as a row has one line
        // for both.
        if (candidateError_) look.line = candidateError_;
        for (const auto& c : candidates_) {
            auto figure = confidenceText(c);
            look.candidates.push_back(c.title + (figure ? " " + *figure : std::string()));
        }
    }
    return look;
}

// ---- Operations ----

void AttentionView::load() {
    auto store = mesh_.store();
    if (!store) {
        loadFailed_ = notOpen;
    } else if (auto listed = store->needingAttention(listLimit)) {
        // The old rows are kept in shownBefore_ so that syncList() can tell which rows changed.
        // When reading fails, rows_ stays as it was and only loadFailed_ is set.
        shownBefore_ = std::exchange(rows_, std::move(*listed));
        index_.clear();
        loadFailed_.reset();
    } else {
        loadFailed_ = listed.error().shown();
    }
    // An existing list is adjusted in place so that fields keep their text and focus. A failure,
    // an empty result or the lack of a list needs the content replaced.
    if (list_ && !loadFailed_ && !rows_.empty())
        syncList();
    else
        rebuildContent();
}

// Makes the completion callback that save() and pick() hand to the mesh. Success or not, it takes
// the path out of working_ and reloads; the tick is added here only for pick(), because save() has
// already recorded it.
std::function<void(bool)> AttentionView::finishing(const std::string& path, bool tickOnSuccess) {
    return [this, life = std::weak_ptr<bool>(life_), path, tickOnSuccess](bool ok) {
        // The callback holds a weak reference, so it does not prolong the life of the flag. It
        // gives up both when the flag is gone and when it reads false.
        if (auto alive = life.lock(); !alive || !*alive) return;
        if (ok && tickOnSuccess) saved_.insert(path);
        working_.erase(path);
        load();
    };
}

void AttentionView::save(const std::string& path) {
    const auto* r = row(path);
    if (!r) return;
    // Reads drafts_ directly and not through draft(): a row whose field was never edited has no
    // name to save, even though the field shows its display title.
    auto it = drafts_.find(path);
    std::string text = trimmed(it == drafts_.end() ? std::string() : it->second);
    auto store = mesh_.store();
    if (text.empty() || sameText(text, r->displayTitle) || !store) return;
    // Copied now because the load() below replaces rows_ and leaves r pointing at a destroyed
    // element.
    const MediaKind kind = r->kind;
    if (auto stored = store->setManualTitle(path, text); !stored) {
        // Nothing was named: the row says why and no artwork is looked up.
        saveErrors_[path] = stored.error().shown();
        refreshRow(path);
        return;
    }
    saveErrors_.erase(path);
    // Both sets are filled before load() and before the artwork request, so the redrawn row
    // already shows the spinner and the completion callback finds the path to take out.
    saved_.insert(path);
    working_.insert(path);
    load();
    mesh_.illustrate(path, text, kind, finishing(path, false));
}

void AttentionView::find(const std::string& path) {
    const auto* r = row(path);
    if (!r) return;
    // Unlike save(), this uses draft(), so the display title can be looked up without editing it
    // first.
    std::string query = trimmed(draft(path));
    if (query.empty()) return;
    // Only one row at a time can hold search results. The previous row is remembered so it can be
    // redrawn without its candidates once searching_ points to the new one.
    std::optional<std::string> before = searching_;
    searching_ = path;
    candidates_.clear();
    candidateError_.reset();
    working_.insert(path);
    if (before && *before != path) refreshRow(*before);
    refreshRow(path);
    mesh_.findCandidates(query, r->kind,
                         [this, life = std::weak_ptr<bool>(life_), path, query](MeshCoordinator::Candidates result) {
                             if (auto alive = life.lock(); !alive || !*alive) return;
                             // Done before the check for a newer search, so the spinner of this
                             // row goes even when its answer is dropped.
                             working_.erase(path);
                             // If another row was searched meanwhile, or a candidate was picked,
                             // candidates_ no longer belongs to this path and must not be
                             // overwritten.
                             if (searching_ != path) return refreshRow(path);
                             if (!result) {
                                 candidateError_ = result.error().text();
                             } else {
                                 candidates_ = std::move(*result);
                                 candidateError_.reset();
                                 // An empty answer is not an error of the engine, but it uses the
                                 // same line so the user sees that the search has ended and for
                                 // which wording.
                                 if (candidates_.empty()) candidateError_ = nothingFor(query);
                             }
                             refreshRow(path);
                         });
}

void AttentionView::pick(const Enricher::Candidate& candidate, const std::string& path) {
    const auto* r = row(path);
    if (!r) return;
    const MediaKind kind = r->kind;
    // Ending the search hides the candidates at once and makes a late answer for this row fail the
    // searching_ check in find().
    searching_.reset();
    candidates_.clear();
    working_.insert(path);
    refreshRow(path);
    // The tick only once the engine filed it.
    mesh_.applyCandidate(candidate, path, kind, finishing(path, true));
}

// ---- Drawing ----

void AttentionView::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    restyle();
}

// Colours are set on the labels and symbols when they are made, so a change of palette rebuilds
// the whole widget tree and not just the style sheet. Typed drafts and row state survive because
// they are not stored in the widgets.
void AttentionView::restyle() {
    const Palette& p = palette();
    css_->load_from_data(".orlen-attention { background-color: " + p.background.cssHex() +
                         "; }\n"
                         ".orlen-attention .orlen-attention-footer { background-color: " +
                         p.surface.cssHex() +
                         "; }\n"
                         ".orlen-attention separator.orlen-attention-divider { background-color: " +
                         p.textSecondary.cssRGBA(0.18) +
                         "; min-height: 1px; }\n"
                         ".orlen-attention separator.orlen-attention-row-divider { background-color: " +
                         p.textSecondary.cssRGBA(0.12) +
                         "; min-height: 1px; }\n"
                         ".orlen-attention button.orlen-attention-candidate { background: " +
                         p.surface.cssHex() +
                         "; border-radius: 6px; border: none; box-shadow: none; padding: 0; min-height: 0; }\n"
                         ".orlen-attention scrolledwindow, .orlen-attention viewport { background: transparent; }\n");
    // The window must not keep the Done button about to go as its default.
    releaseDefault();
    while (auto* child = get_first_child()) remove(*child);
    // The idle builder would otherwise go on with a list that has just been removed. The maps and
    // list_ hold raw pointers to removed widgets, so they are reset before anything is built
    // again.
    building_.disconnect();
    widgets_.clear();
    cells_.clear();
    list_ = nullptr;

    header_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    margins(*header_, 20, 20, 18, 14);
    auto* heading = Gtk::make_managed<Gtk::Label>(title);
    TextStyles::apply(*heading, 19, Pango::Weight::SEMIBOLD, p.textPrimary);
    heading->set_xalign(0);
    header_->append(*heading);
    auto* line = label("Everything in your own library we could not name or illustrate, and what happened.",
                       TextStyle::callout, p.textSecondary);
    line->set_wrap(true);
    header_->append(*line);
    append(*header_);
    auto divider = [this] {
        auto* d = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
        d->add_css_class("orlen-attention-divider");
        append(*d);
    };
    divider();
    content_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    content_->set_vexpand(true);
    append(*content_);
    divider();

    footer_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    footer_->add_css_class("orlen-attention-footer");
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    margins(*inner, 20, 20, 13, 13);
    inner->set_hexpand(true);
    count_ = label(countText(), TextStyle::caption, p.textSecondary);
    count_->set_hexpand(true);
    count_->set_valign(Gtk::Align::CENTER);
    inner->append(*count_);
    done_ = Gtk::make_managed<Gtk::Button>("Done");
    done_->add_css_class("suggested-action");
    done_->signal_clicked().connect([this] {
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) window->close();
    });
    inner->append(*done_);
    footer_->append(*inner);
    append(*footer_);
    // releaseDefault() let go of the old button, so the new one is made the default here. During
    // construction there is no window yet, and the map handler does it later.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) window->set_default_widget(*done_);
    rebuildContent();
}

Gtk::Widget* AttentionView::message(const std::string& icon, const std::string& heading, const std::string& body) {
    const Palette& p = palette();
    auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 9);
    panel->set_halign(Gtk::Align::CENTER);
    panel->set_valign(Gtk::Align::CENTER);
    panel->set_vexpand(true);
    auto* symbol = Gtk::make_managed<SymbolView>(icon, 30, p.textSecondary);
    symbol->set_halign(Gtk::Align::CENTER);
    panel->append(*symbol);
    auto* h = label(heading, TextStyle::title3, p.textPrimary);
    h->set_xalign(0.5);
    panel->append(*h);
    auto* b = label(body, TextStyle::callout, p.textSecondary);
    b->set_xalign(0.5);
    b->set_justify(Gtk::Justification::CENTER);
    b->set_wrap(true);
    b->set_max_width_chars(52);
    b->set_size_request(-1, -1);
    panel->append(*b);
    return panel;
}

void AttentionView::rebuildContent() {
    if (!content_) return;
    building_.disconnect();
    while (auto* child = content_->get_first_child()) content_->remove(*child);
    widgets_.clear();
    cells_.clear();
    list_ = nullptr;
    if (count_) count_->set_text(countText());
    // Checked before the empty case and before the list, because a failed load leaves the earlier
    // rows in rows_ and they would otherwise be shown as current.
    if (loadFailed_) {
        content_->append(*message("exclamationmark.triangle", "Could not read the library", *loadFailed_));
        return;
    }
    if (rows_.empty()) {
        content_->append(*message("checkmark.circle", "Nothing needs your eye",
                                  "Everything in your library has a name and a picture."));
        return;
    }
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Without horizontal scrolling the rows are held to the width of the view, which lets their
    // labels wrap.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_overlay_scrolling(false);
    scroller->set_vexpand(true);
    list_ = Gtk::make_managed<VisibleRowsBox>(scroller->get_vadjustment());
    scroller->set_child(*list_);
    content_->append(*scroller);
    // No row widgets exist at this point, so syncList() has nothing to move and goes straight to
    // building the first rows.
    syncList();
}

void AttentionView::syncList() {
    if (count_) count_->set_text(countText());
    if (!list_) return;
    // Rows that left the list go; the others stay as they are (a text field
    // keeps its text and focus), moved where the list now puts them, and are
    // filled again only when what they show changed.
    std::set<std::string> now;
    for (const auto& r : rows_) now.insert(r.path);
    // These pointers lead into shownBefore_, which is why it is cleared only after the loop that
    // uses them.
    std::map<std::string, const LibraryStore::Attention*> before;
    for (const auto& r : shownBefore_) before[r.path] = &r;
    // Compares the stored fields, then rules out rows with a spinner, a tick, a search or a save
    // error, since what those show does not come from the stored item alone. A row that was not
    // listed before counts as changed.
    auto unchanged = [&](const LibraryStore::Attention& r) {
        auto it = before.find(r.path);
        if (it == before.end()) return false;
        const auto& b = *it->second;
        return b.kind == r.kind && b.displayTitle == r.displayTitle && b.filename == r.filename && b.note == r.note &&
               b.isNamed == r.isNamed && !working_.contains(r.path) && !saved_.contains(r.path) &&
               searching_ != r.path && !saveErrors_.contains(r.path);
    };
    for (auto it = widgets_.begin(); it != widgets_.end();) {
        if (now.contains(it->first)) {
            ++it;
            continue;
        }
        // The root is read before the map entry is erased, and cells_ goes last because it owns
        // the RowWidgets that the entry points to.
        Gtk::Widget* root = it->second->root;
        it = widgets_.erase(it);
        list_->remove(*root);
        cells_.erase(root);
    }
    // Made rows form the start of the list; a row new to that stretch is made
    // here, later ones by the builder.
    std::size_t made = 0;
    // Finds the end of the stretch that must be complete. With widgets for A and C and new rows A,
    // X, C, D, made becomes 3: X is created between A and C, and D is left to buildMore(). Without
    // this the made rows would have gaps, and buildMore() takes their number as the next index.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (widgets_.contains(rows_[i].path)) made = i + 1;
    Gtk::Widget* previous = nullptr;
    for (std::size_t i = 0; i < made; ++i) {
        const std::string& path = rows_[i].path;
        RowWidgets* w = nullptr;
        if (auto it = widgets_.find(path); it != widgets_.end()) {
            w = it->second;
            if (!unchanged(rows_[i])) {
                fillRow(*w);
                refreshRow(path);
            }
            // A row already behind the right neighbour is not touched; for the first row both
            // sides are null.
            if (w->root->get_prev_sibling() != previous) {
                if (previous)
                    list_->reorder_child_after(*w->root, *previous);
                else
                    list_->reorder_child_at_start(*w->root);
            }
        } else {
            w = &makeRow(path);
            if (previous)
                list_->insert_child_after(*w->root, *previous);
            else
                list_->insert_child_at_start(*w->root);
        }
        previous = w->root;
    }
    shownBefore_.clear();
    // The first rows are made at once so the list does not appear empty. The comparison also keeps
    // the unsigned subtraction from wrapping.
    if (madeRows() < firstRows) buildMore(firstRows - madeRows());
    // The rest is built in batches at idle priority, so input and drawing come first in a long
    // list. A builder that is already running is left alone, as it reads rows_ afresh on each
    // turn, and it stops when its function returns false.
    if (madeRows() < rows_.size() && !building_.connected())
        building_ = Glib::signal_idle().connect(
            [this] {
                buildMore(batchRows);
                return madeRows() < rows_.size();
            },
            Glib::PRIORITY_DEFAULT_IDLE);
}

std::size_t AttentionView::madeRows() const { return widgets_.size(); }

// Reads the order from the widgets and not from rows_, so it reports what the list really holds.
// Children without an entry in cells_ are skipped.
std::vector<std::string> AttentionView::shownOrder() const {
    std::vector<std::string> out;
    if (!list_) return out;
    for (const auto* child = list_->get_first_child(); child; child = child->get_next_sibling())
        if (auto it = cells_.find(const_cast<Gtk::Widget*>(child)); it != cells_.end()) out.push_back(it->second->path);
    return out;
}

std::vector<std::string> AttentionView::drawnRows() const {
    std::vector<std::string> out;
    if (!list_) return out;
    for (const auto* child : list_->drawn())
        if (auto it = cells_.find(const_cast<Gtk::Widget*>(child)); it != cells_.end()) out.push_back(it->second->path);
    return out;
}

// Without a list there is only a message panel, which has no rows left to build.
bool AttentionView::complete() const { return !list_ || widgets_.size() >= rows_.size(); }

// Continues after the made rows, so it depends on them being the start of rows_ and on paths being
// distinct, because widgets_ has one entry per path. With 12 of 14 rows made and a count of 5, it
// makes rows 12 and 13 and stops.
void AttentionView::buildMore(std::size_t count) {
    if (!list_) return;
    for (std::size_t i = widgets_.size(); i < rows_.size() && count > 0; ++i, --count)
        list_->append(*makeRow(rows_[i].path).root);
}

// Builds and fills a row but does not put it in the list; the caller places its root. The signal
// handlers keep the raw pointer w, which stays valid when the unique_ptr moves into cells_ because
// the object itself does not move.
AttentionView::RowWidgets& AttentionView::makeRow(const std::string& path) {
    const Palette& p = palette();
    auto cell = std::make_unique<RowWidgets>();
    RowWidgets* w = cell.get();
    auto* root = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 13);
    margins(*box, 20, 20, 13, 13);
    w->box = box;
    w->kindHolder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    w->kindHolder->set_size_request(20, -1);
    w->kindHolder->set_valign(Gtk::Align::START);
    w->kindHolder->set_margin_top(3);
    box->append(*w->kindHolder);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    column->set_hexpand(true);
    w->name = label("", TextStyle::callout, p.textPrimary, Pango::Weight::MEDIUM);
    w->name->set_wrap(true);
    w->name->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    w->name->set_lines(2);
    w->name->set_ellipsize(Pango::EllipsizeMode::END);
    column->append(*w->name);
    w->note = label("", TextStyle::caption, p.textSecondary);
    w->note->set_wrap(true);
    w->note->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    column->append(*w->note);

    w->controls = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    w->controls->set_margin_top(2);
    w->entry = Gtk::make_managed<Gtk::Entry>();
    w->entry->set_placeholder_text("What is it?");
    w->entry->set_hexpand(true);
    // Only edits by the user become drafts; fillRow() raises filling around its own change of the
    // text.
    w->entry->signal_changed().connect([this, w] {
        if (!w->filling && !w->path.empty()) setDraft(w->path, w->entry->get_text());
    });
    w->entry->signal_activate().connect([this, w] {
        // Enter does not go through the button, so it needs its own check that there is text to
        // look up.
        if (!w->path.empty() && actionable(draft(w->path))) find(w->path);
    });
    w->find = Gtk::make_managed<Gtk::Button>("Look it up");
    w->find->signal_clicked().connect([this, w] {
        if (!w->path.empty()) find(w->path);
    });
    w->save = Gtk::make_managed<Gtk::Button>("Use this name");
    w->save->signal_clicked().connect([this, w] {
        if (!w->path.empty()) save(w->path);
    });
    w->controls->append(*w->entry);
    w->controls->append(*w->find);
    w->controls->append(*w->save);
    column->append(*w->controls);
    w->results = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    column->append(*w->results);
    box->append(*column);

    w->mark = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    w->mark->set_valign(Gtk::Align::START);
    w->mark->set_margin_top(3);
    w->mark->set_size_request(16, 16);
    box->append(*w->mark);
    root->append(*box);
    auto* d = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    d->add_css_class("orlen-attention-row-divider");
    d->set_margin_start(20);
    root->append(*d);
    w->root = root;
    w->path = path;
    // Both maps are filled before refreshRow(), which finds the widgets by path and would
    // otherwise return without drawing anything.
    cells_[root] = std::move(cell);
    widgets_[path] = w;
    fillRow(*w);
    refreshRow(path);
    return *w;
}

void AttentionView::fillRow(RowWidgets& w) {
    const auto* item = row(w.path);
    if (!item) return;
    const Palette& p = palette();
    // The symbol is replaced only when the kind differs from the one last drawn.
    if (w.kind != item->kind) {
        while (auto* child = w.kindHolder->get_first_child()) w.kindHolder->remove(*child);
        w.kindHolder->append(*Gtk::make_managed<SymbolView>(item->kind == MediaKind::video ? "film" : "music.note", 15,
                                                           p.textSecondary));
        w.kind = item->kind;
    }
    w.name->set_text(item->filename);
    w.note->set_text(item->note);
    const std::string text = draft(w.path);
    // The text is set only when it differs, because setting it would disturb the cursor of a field
    // in use. Without the filling flag the changed signal would store the display title as a
    // draft, and the field would then stop following later titles from the store.
    if (w.entry->get_text().raw() != text) {
        w.filling = true;
        w.entry->set_text(text);
        w.filling = false;
    }
}

void AttentionView::refreshButtons(const std::string& path) {
    auto it = widgets_.find(path);
    if (it == widgets_.end()) return;
    bool on = actionable(draft(path));
    it->second->find->set_sensitive(on);
    it->second->save->set_sensitive(on);
}

// Redraws the parts of a row that depend on state: controls, buttons, results and mark. It does
// nothing when the row is not built yet, since makeRow() calls it then, or when the item has left
// rows_.
void AttentionView::refreshRow(const std::string& path) {
    auto it = widgets_.find(path);
    auto shown = look(path);
    if (it == widgets_.end() || !shown) return;
    RowWidgets& w = *it->second;
    const Palette& p = palette();
    w.controls->set_visible(shown->controls);
    refreshButtons(path);

    while (auto* child = w.results->get_first_child()) w.results->remove(*child);
    // These point to the buttons just removed, so the list is emptied with them.
    w.candidates.clear();
    // An empty results box is hidden so that it does not take up the column's spacing.
    w.results->set_visible(shown->controls && (shown->line || !shown->candidates.empty()));
    if (shown->controls) {
        if (shown->line) {
            auto* l = label(*shown->line, TextStyle::caption, p.textSecondary);
            l->set_wrap(true);
            l->set_margin_top(2);
            w.results->append(*l);
        }
        // The buttons are made from candidates_ and not from the strings in the look, because
        // pick() needs the whole candidate.
        if (searching_ == path)
            for (const auto& c : candidates_) {
                auto* button = Gtk::make_managed<Gtk::Button>();
                button->set_has_frame(false);
                button->add_css_class("orlen-attention-candidate");
                button->set_tooltip_text("Use " + c.title + " and take its artwork");
                auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
                margins(*face, 9, 9, 5, 5);
                auto* arrow = Gtk::make_managed<SymbolView>("arrow.turn.down.right", 10, p.textSecondary);
                face->append(*arrow);
                auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
                texts->set_hexpand(true);
                auto* t = label(c.title, TextStyle::callout, p.textPrimary);
                t->set_ellipsize(Pango::EllipsizeMode::END);
                texts->append(*t);
                auto* d = label(c.detail, TextStyle::caption, p.textSecondary);
                d->set_ellipsize(Pango::EllipsizeMode::END);
                texts->append(*d);
                face->append(*texts);
                if (auto figure = confidenceText(c)) face->append(*label(*figure, TextStyle::caption2, p.textSecondary));
                button->set_child(*face);
                // The handler captures the candidate by value, as pick() empties candidates_
                // before it passes the candidate on.
                button->signal_clicked().connect([this, c, path] { pick(c, path); });
                w.results->append(*button);
                w.candidates.push_back(button);
            }
    }

    while (auto* child = w.mark->get_first_child()) w.mark->remove(*child);
    if (shown->mark == Mark::spinner) {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->set_size_request(16, 16);
        // A GTK spinner does not animate until it is started.
        spinner->start();
        w.mark->append(*spinner);
    } else if (shown->mark == Mark::tick) {
        auto* tick = Gtk::make_managed<SymbolView>("checkmark.circle.fill", 16, p.online);
        tick->set_tooltip_text("Saved");
        // The tick is only a drawing, so it is given a label for screen readers. The -1 ends the
        // variable list of properties.
        gtk_accessible_update_property(GTK_ACCESSIBLE(tick->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Saved", -1);
        w.mark->append(*tick);
    }
}

// Null until the row is built, which for rows far down the list happens in a later idle batch. The
// pointer lapses when the row is removed or the view is restyled.
Gtk::Entry* AttentionView::entry(const std::string& path) {
    auto it = widgets_.find(path);
    return it == widgets_.end() ? nullptr : it->second->entry;
}
Gtk::Button* AttentionView::findButton(const std::string& path) {
    auto it = widgets_.find(path);
    return it == widgets_.end() ? nullptr : it->second->find;
}
Gtk::Button* AttentionView::saveButton(const std::string& path) {
    auto it = widgets_.find(path);
    return it == widgets_.end() ? nullptr : it->second->save;
}
// The pointers hold only until the next refreshRow() for this path, which replaces the buttons.
std::vector<Gtk::Button*> AttentionView::candidateButtons(const std::string& path) {
    auto it = widgets_.find(path);
    return it == widgets_.end() ? std::vector<Gtk::Button*>{} : it->second->candidates;
}

}  // namespace orlen
