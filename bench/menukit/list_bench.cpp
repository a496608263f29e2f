// The option list: one keystroke in the search box of a 2,000-option list
// (filter, layout, draw) beside Gtk::DropDown's own search on the same strings,
// and a 300-option picker from activation to its first presented frame.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <giomm/liststore.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/init.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/text.h>
#include <gtkmm/window.h>

#include "QXMenuKit/QXMenuPicker.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "support/BenchStats.hpp"
#include "support/FramePaints.hpp"
#include "support/ProgramDrawing.hpp"

using Clock = std::chrono::steady_clock;

namespace {

using orlen::bench::spin;
using orlen::bench::toNextFrame;
using orlen::bench::toShownFrame;


// Builds each string from two words and the index: i = 10 gives words[2], words[1] and 10, so
// "stone river 10". The index keeps the strings distinct. The first word cycles with i % 8, so in
// 2,000 names each word starts exactly 250 of them.
std::vector<std::string> names(int count) {
    static const char* words[] = {"north", "river", "stone", "amber", "cedar", "delta", "ember", "frost"};
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i));
    return out;
}

// Milliseconds of the work one edit makes for `widget`, without waiting for
// the frame clock: `act` (the filter), a layout at the widget's width and a
// drawing of it into pixels.
double workMs(GtkWidget* widget, const std::function<void()>& act) {
    // The size is read before the edit, so the layout and the drawing below keep the widget's old
    // width and height even if the edit changes what it would ask for.
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    auto start = Clock::now();
    act();
    int min = 0, nat = 0;
    // GTK expects a widget to be measured before it is allocated. The results in min and nat go
    // unused; the call is there for its cost and for that order.
    gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, &min, &nat, nullptr, nullptr);
    GtkAllocation a{0, 0, width, height};
    gtk_widget_size_allocate(widget, &a, -1);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // Records the widget's drawing as render nodes at the same size, without a window frame being
    // involved.
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    // This call consumes the snapshot, so there is no separate unref for it. It returns null when
    // nothing was drawn, hence the two checks on node below.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // Cairo rasterises the nodes on the CPU into the image surface, so the figure includes real
    // pixel work but not the window's own renderer.
    if (node) gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (node) gsk_render_node_unref(node);
    g_object_unref(paintable);
    const double ms = orlen::bench::elapsedMs(start, Clock::now());
    // The allocation above was made outside the frame clock's layout phase. Queuing a resize,
    // after the time is taken, lets the next regular frame lay the widget out properly again.
    gtk_widget_queue_resize(widget);
    return ms;
}

// Depth-first search that tests w itself before its children and returns the first match, or null.
// The check accepts subclasses of type as well.
GtkWidget* findOfType(GtkWidget* w, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* t = findOfType(c, type)) return t;
    return nullptr;
}
GtkWidget* findText(GtkWidget* w) { return findOfType(w, GTK_TYPE_TEXT); }

// How many of `strings` begin with `query`, ignoring case (ASCII queries):
// what the drop-down's search shows.
unsigned matching(const std::vector<std::string>& strings, const std::string& query) {
    // Cuts each string to the query's length and lowers that part only, so the query itself must
    // be in lower case. "am" matches the 250 names that start with "amber"; a string shorter than
    // the query cannot match, and an empty query matches all of them.
    unsigned n = 0;
    for (const auto& s : strings) {
        std::string lower = s.substr(0, query.size());
        // std::tolower is undefined for negative values other than EOF, which a plain char can
        // hold, hence the cast to unsigned char.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        n += lower == query;
    }
    return n;
}


}  // namespace

int main(int argc, char** argv) {
    // One round runs all ten queries, so the default of 20 rounds gives 200 samples for each
    // keystroke figure.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) return 1;
    // No Gtk::Application is created here to set gtkmm up, so this must come before the first
    // gtkmm widget.
    Gtk::init_gtkmm_internals();
    const auto strings = names(2000);
    // Each query is typed into an emptied field, so "am" is not measured as a step on from "a".
    // Each one matches the start of a single word, and so 250 of the 2,000 names.
    const char* queries[] = {"a", "am", "amb", "r", "ri", "riv", "e", "em", "s", "st"};

    // The kit's list in a window.
    std::vector<qx::QXMenuOption<int>> options;
    for (int i = 0; i < 2000; ++i) options.emplace_back(strings[i], i);
    Gtk::Window kitWindow;
    auto* list = Gtk::make_managed<qx::QXMenuList<int>>(options, std::nullopt, "Names", false, 12,
                                                        [](const int&) {}, [] {}, orlen::Clock::system());
    kitWindow.set_child(*list);
    kitWindow.set_default_size(320, 456);
    kitWindow.present();
    spin([&] { return list->get_mapped(); });
    std::vector<double> kit, kitWork;
    for (int i = 0; i < rounds; ++i)
        for (const char* q : queries) {
            // The same edit is timed twice from an empty field: here up to a frame, then by workMs
            // without the wait for the frame clock.
            kit.push_back(toNextFrame(GTK_WIDGET(list->gobj()), [&] { list->searchField()->set_text(q); }));
            list->searchField()->set_text("");
            // Lets the main loop run dry, so that work left over from clearing the field is not
            // charged to the next sample.
            spin([] { return !g_main_context_pending(nullptr); });
            kitWork.push_back(workMs(GTK_WIDGET(list->gobj()), [&] { list->searchField()->set_text(q); }));
            list->searchField()->set_text("");
            spin([] { return !g_main_context_pending(nullptr); });
        }

    // The toolkit's drop-down with search, opened.
    Gtk::Window peerWindow;
    std::vector<Glib::ustring> us(strings.begin(), strings.end());
    auto model = Gtk::StringList::create(us);
    Gtk::DropDown dropdown(model);
    gtk_drop_down_set_enable_search(dropdown.gobj(), TRUE);
    // The drop-down's search needs an expression that turns an item into text. The null argument
    // makes it read the "string" property of the item itself.
    GtkExpression* expr = gtk_property_expression_new(GTK_TYPE_STRING_OBJECT, nullptr, "string");
    gtk_drop_down_set_expression(dropdown.gobj(), expr);
    // The drop-down holds its own reference to the expression, so the one made here is dropped.
    gtk_expression_unref(expr);
    Gtk::Box box;
    box.append(dropdown);
    peerWindow.set_child(box);
    peerWindow.present();
    spin([&] { return dropdown.get_mapped(); });
    // Activation opens the popup. The search below repeats the walk until the entry's text widget
    // exists and is mapped, and leaves it in text for the code that follows.
    gtk_widget_activate(GTK_WIDGET(dropdown.gobj()));
    GtkWidget* text = nullptr;
    spin([&] { return (text = findText(GTK_WIDGET(dropdown.gobj()))) && gtk_widget_get_mapped(text); });
    std::vector<double> peer, peerWork, peerShown, peerShownNoDelay;
    // If the text, its popover or the popover's child is missing, the pointers stay null and the
    // measuring loops below are skipped.
    GtkWidget* popover = text ? gtk_widget_get_ancestor(text, GTK_TYPE_POPOVER) : nullptr;
    GtkWidget* content = popover ? gtk_popover_get_child(GTK_POPOVER(popover)) : nullptr;
    if (text && content)
        for (int i = 0; i < rounds; ++i)
            for (const char* q : queries) {
                peer.push_back(toNextFrame(text, [&] { gtk_editable_set_text(GTK_EDITABLE(text), q); }));
                gtk_editable_set_text(GTK_EDITABLE(text), "");
                spin([] { return !g_main_context_pending(nullptr); });
                // The work is timed on the popover's child, which holds the search entry as well
                // as the list.
                peerWork.push_back(workMs(content, [&] { gtk_editable_set_text(GTK_EDITABLE(text), q); }));
                gtk_editable_set_text(GTK_EDITABLE(text), "");
                spin([] { return !g_main_context_pending(nullptr); });
            }

    // The drop-down filters only once its search entry's delay has passed
    // (and the work and frame above end before that): the keystroke to the
    // first frame painted with the filtered list, with the entry's own delay
    // and with it set to nothing.
    GtkWidget* listView = content ? findOfType(content, GTK_TYPE_LIST_VIEW) : nullptr;
    GtkWidget* searchEntry = text ? gtk_widget_get_ancestor(text, GTK_TYPE_SEARCH_ENTRY) : nullptr;
    // Counts the rows in the model behind the list view, after filtering. It needs a non-null
    // listView, which the condition below ensures before any call.
    auto shownCount = [&] {
        return g_list_model_get_n_items(G_LIST_MODEL(gtk_list_view_get_model(GTK_LIST_VIEW(listView))));
    };
    if (text && listView)
        for (int delayed = 1; delayed >= 0; --delayed) {
            // The delay is not restored afterwards, so the pass with the entry's own delay has to
            // come first.
            if (!delayed && searchEntry) gtk_search_entry_set_search_delay(GTK_SEARCH_ENTRY(searchEntry), 0);
            // Without a search entry the second pass could not change the delay and would repeat
            // the first, so its vector is left empty.
            if (!delayed && !searchEntry) break;
            for (int i = 0; i < rounds; ++i)
                for (const char* q : queries) {
                    const unsigned want = matching(strings, q);
                    // If a query matched everything, the count would be right before the filter
                    // had run and the sample would mean nothing. Here each query wants 250 of
                    // 2,000, so none is skipped.
                    if (want == strings.size()) continue;
                    (delayed ? peerShown : peerShownNoDelay)
                        .push_back(toShownFrame(text, [&] { gtk_editable_set_text(GTK_EDITABLE(text), q); },
                                                [&] { return shownCount() == want; }));
                    gtk_editable_set_text(GTK_EDITABLE(text), "");
                    // Waits for the full count, not just an idle loop, because the entry's delay
                    // can still be running while nothing is pending. As each query wants 250 rows,
                    // a list still filtered by the last one would pass the next check at once.
                    spin([&] { return shownCount() == strings.size(); });
                }
        }
    // The kit's list filters as the text changes: the same figure for it.
    std::vector<double> kitShown;
    for (int i = 0; i < rounds; ++i)
        for (const char* q : queries) {
            // Here the sign that the filter has run is the list's own query, compared with the
            // text just set.
            kitShown.push_back(toShownFrame(GTK_WIDGET(list->gobj()), [&] { list->searchField()->set_text(q); },
                                            [&] { return list->query() == q; }));
            list->searchField()->set_text("");
            spin([] { return !g_main_context_pending(nullptr); });
        }

    // A 300-option picker from activation to its popup's first frame.
    std::optional<int> value = 150;
    // The option values are their indexes, so these are 0 to 299 and the current value, 150, lies
    // in the middle.
    std::vector<qx::QXMenuOption<int>> three(options.begin(), options.begin() + 300);
    qx::QXPopupPresenter presenter{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    // The picker reads and writes value through these two functions, which hold it by reference.
    qx::QXMenuPicker<int> picker("Names", {[&] { return value; }, [&](const int& v) { value = v; }}, three, 12,
                                 presenter);
    Gtk::Window pickerWindow;
    pickerWindow.set_child(picker);
    pickerWindow.set_default_size(400, 700);
    pickerWindow.present();
    spin([&] { return picker.get_mapped() && picker.get_width() > 0; });
    std::vector<double> open;
    // The first three openings are warm-up and are not recorded, which leaves `rounds` samples.
    for (int i = 0; i < rounds + 3; ++i) {
        bool painted = false;
        gulong handler = 0;
        GdkFrameClock* clock = nullptr;
        auto start = Clock::now();
        picker.toggle();
        spin([&] { return presenter.openSurface() && presenter.openSurface()->get_mapped(); });
        GtkWidget* p = presenter.openSurface()->gobj();
        // The popover is a native widget with a surface of its own, so the clock is taken from
        // that surface once it is mapped.
        clock = gdk_surface_get_frame_clock(gtk_native_get_surface(GTK_NATIVE(p)));
        handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* f) { *f = true; }), &painted);
        spin([&] { return painted; });
        // The handler writes to painted, a local of this pass, so it must be gone before the pass
        // ends.
        g_signal_handler_disconnect(clock, handler);
        if (i >= 3) open.push_back(orlen::bench::elapsedMs(start, Clock::now()));
        picker.toggle();
        // Finishes the work of closing before the next opening starts its clock.
        spin([] { return !g_main_context_pending(nullptr); });
    }

    std::printf("option_list_2000_keystroke_median %.2f ms\n", orlen::bench::median(kit));
    std::printf("option_list_2000_keystroke_p95 %.2f ms\n", orlen::bench::percentile(kit, 0.95));
    std::printf("option_list_2000_keystroke_work_median %.2f ms\n", orlen::bench::median(kitWork));
    std::printf("option_list_2000_keystroke_work_p95 %.2f ms\n", orlen::bench::percentile(kitWork, 0.95));
    std::printf("dropdown_search_2000_keystroke_work_median %.2f ms\n", orlen::bench::median(peerWork));
    std::printf("dropdown_search_2000_keystroke_work_p95 %.2f ms\n", orlen::bench::percentile(peerWork, 0.95));
    std::printf("dropdown_search_2000_keystroke_median %.2f ms\n", orlen::bench::median(peer));
    std::printf("dropdown_search_2000_keystroke_p95 %.2f ms\n", orlen::bench::percentile(peer, 0.95));
    // The drop-down's passes may not have run, so an empty vector is reported as such instead of
    // being given to median.
    auto line = [](const char* name, const std::vector<double>& v) {
        if (v.empty()) std::printf("%s NOT MEASURED\n", name);
        else std::printf("%s %.2f ms\n", name, orlen::bench::median(v));
    };
    line("option_list_2000_keystroke_to_filtered_frame_median", kitShown);
    line("dropdown_search_2000_keystroke_to_filtered_frame_median", peerShown);
    line("dropdown_search_nodelay_2000_keystroke_to_filtered_frame_median", peerShownNoDelay);
    std::printf("picker_300_first_frame_median %.2f ms\n", orlen::bench::median(open));
    std::printf("picker_300_first_frame_p95 %.2f ms\n", orlen::bench::percentile(open, 0.95));
    return 0;
}
