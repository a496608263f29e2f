// The month grid's drawn film stack against the box of a fixed stack of
// poster views and a count label it stands for: for one to five films, two
// poster sizes and both directions it asks the same sizes, is placed the same
// as the button that held the box and draws the same pixels; it reads its
// count and names itself as the box's stack did; it has no children and
// presses as the day's button; and it shows each poster's picture once it
// comes, its placeholder when none does; and a placeholder is a picture the
// display keeps for its place within a pixel, drawn as its recording was.
#include <gtest/gtest.h>

#include <gtkmm/box.h>

#include "ComingSoonScreen/CSChipFace.hpp"
#include "ComingSoonScreen/CSDrawnFilmStack.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonViewFixture.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "Platform/HttpClient.hpp"
#include "support/FakeService.hpp"
#include "support/PatternPNG.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WidgetShot.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

class CSDrawnFilmStackTest : public ComingSoonViewFixture {
protected:
    static std::vector<ComingSoonFeed::FilmItem> films(int n) { return day(DayKey{2027, 1, 6}, 0, n).films; }
    // A widget's least and natural size along `o` for `forSize`.
    static std::pair<int, int> stackSizes(Gtk::Widget& w, Gtk::Orientation o, int forSize) {
        int minimum = 0, natural = 0, mb = -1, nb = -1;
        w.measure(o, forSize, minimum, natural, mb, nb);
        return {minimum, natural};
    }
};

TEST_F(CSDrawnFilmStackTest, AStackMeasuresPlacesAndDrawsAsTheBoxOfPostersAndCountDid) {
    views(false);
    const auto c = context();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    column->set_halign(Gtk::Align::START);
    struct Pair {
        std::string at;
        CSDrawnFilmStack* drawn;
        Gtk::Widget *drawnButton, *boxButton;
    };
    std::vector<Pair> pairs;
    for (double poster : {16.0, 20.0})
        for (int n : {1, 2, 3, 5})
            for (auto direction : {Gtk::TextDirection::LTR, Gtk::TextDirection::RTL}) {
                // The stack is the button; the box was held by one. Each at
                // the start of a row wider than it (a right-to-left row puts
                // it at the end).
                auto* drawn = Gtk::make_managed<CSDrawnFilmStack>(films(n), poster, c.palette, nullptr, [] {});
                Gtk::Widget* drawnButton = drawn;
                Gtk::Widget* boxButton = Gtk::make_managed<CSButton>(
                    CSShape::Look{}, CSKit::filmStack(films(n), c, poster, false), [] {});
                Pair pair{std::to_string(n) + " films of " + std::to_string(int(poster)) +
                              (direction == Gtk::TextDirection::RTL ? " rtl" : ""),
                          drawn, drawnButton, boxButton};
                for (auto* button : {drawnButton, boxButton}) {
                    button->set_halign(Gtk::Align::START);
                    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
                    row->set_size_request(160, -1);
                    row->append(*button);
                    eachWidget(*row, [direction](Gtk::Widget& part) { part.set_direction(direction); });
                    column->append(*row);
                }
                pairs.push_back(pair);
            }
    show(*column, 400, 900);
    for (const auto& pair : pairs) {
        for (auto o : {Gtk::Orientation::HORIZONTAL, Gtk::Orientation::VERTICAL})
            EXPECT_EQ(stackSizes(*pair.drawnButton, o, -1), stackSizes(*pair.boxButton, o, -1)) << pair.at;
        EXPECT_EQ(stackSizes(*pair.drawnButton, Gtk::Orientation::VERTICAL, 100),
                  stackSizes(*pair.boxButton, Gtk::Orientation::VERTICAL, 100))
            << pair.at;
        ASSERT_EQ(pair.drawnButton->get_width(), pair.boxButton->get_width()) << pair.at;
        ASSERT_EQ(pair.drawnButton->get_height(), pair.boxButton->get_height()) << pair.at;
        const auto drawn = test::widgetPixels(*pair.drawnButton), boxes = test::widgetPixels(*pair.boxButton);
        ASSERT_FALSE(drawn.empty()) << pair.at;
        ASSERT_EQ(drawn.size(), boxes.size()) << pair.at;
        EXPECT_TRUE(drawn == boxes) << pair.at << ": the stack draws other pixels";
    }
}

TEST_F(CSDrawnFilmStackTest, AStackReadsItsCountAndIsOneWidget) {
    views(false);
    const auto c = context();
    struct Case {
        int films;
        std::string text;
        std::size_t posters;
    };
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    std::vector<std::pair<Case, CSDrawnFilmStack*>> made;
    int presses = 0;
    for (const Case& k : {Case{1, "1 film", 1}, Case{3, "3 films", 3}, Case{7, "7 films", 3}}) {
        auto* s = Gtk::make_managed<CSDrawnFilmStack>(films(k.films), 16, c.palette, nullptr, [&presses] { ++presses; });
        column->append(*s);
        made.emplace_back(k, s);
    }
    show(*column, 300, 300);
    for (const auto& [k, s] : made) {
        EXPECT_EQ(s->text(), k.text);
        EXPECT_EQ(s->posters(), k.posters) << k.text;
        EXPECT_EQ(std::string(s->get_name()), "comingsoon-filmstack");
        EXPECT_EQ(labelTexts(*s), std::vector<std::string>{k.text});
        EXPECT_TRUE(s->settled()) << "no addresses: nothing to wait for";
        // The posters and the count are drawn: no children.
        EXPECT_EQ(s->get_first_child(), nullptr) << k.text;
    }
    // It is the day's button too.
    made.front().second->activate();
    EXPECT_EQ(presses, 1);
}

TEST_F(CSDrawnFilmStackTest, APosterShowsItsPictureWhenItComesAndItsPlaceholderWhenNoneDoes) {
    views(false);
    test::FakeService images;
    images.route("/p/one.png", test::FakeReply{200, {{"Content-Type", "image/png"}}, test::patternPNG(64, 96)});
    images.route("/p/gone.png", test::FakeReply::withStatus(404));
    HttpClient http;
    ArtworkLoader artwork{http};
    auto films = this->films(3);
    films[0].posterURL = images.origin() + "/p/one.png";
    films[1].posterURL = images.origin() + "/p/gone.png";
    films[2].posterURL = std::nullopt;
    const auto c = context();
    auto* loaded = Gtk::make_managed<CSDrawnFilmStack>(films, 16, c.palette, &artwork, [] {});
    auto* plain = Gtk::make_managed<CSDrawnFilmStack>(this->films(3), 16, c.palette, nullptr, [] {});
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    column->append(*loaded);
    column->append(*plain);
    show(*column, 300, 300);
    ASSERT_TRUE(MainQueue::runUntil([&] { return loaded->settled(); }, test::waitCeiling));
    EXPECT_TRUE(loaded->showsPicture(0));
    EXPECT_FALSE(loaded->showsPicture(1)) << "a failed load keeps the placeholder";
    EXPECT_FALSE(loaded->showsPicture(2)) << "no address, no load";
    EXPECT_EQ(images.count(), 2u);
    // The picture is drawn: the stack no longer draws as placeholders alone.
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(loaded->gobj()), 2));
    EXPECT_FALSE(test::widgetPixels(*loaded) == test::widgetPixels(*plain));
}

TEST_F(CSDrawnFilmStackTest, APlaceholderIsTheDisplaysPictureForItsPlaceDrawnAsItsRecording) {
    views(false);
    const auto c = context();
    auto* owner = Gtk::make_managed<Gtk::Box>();
    show(*owner, 200, 100);
    Gtk::Box loose;  // in no window: its placeholders are recorded each time
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(owner->gobj()));
    ASSERT_NE(native, nullptr);
    GskRenderer* renderer = gtk_native_get_renderer(native);
    graphene_point_t origin{};
    const graphene_point_t zero{};
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(owner->gobj()), GTK_WIDGET(native), &zero, &origin));
    double nx = 0, ny = 0;
    gtk_native_get_surface_transform(native, &nx, &ny);
    origin.x += float(nx);
    origin.y += float(ny);
    constexpr int W = 48, H = 32;
    auto placeholder = [&](Gtk::Widget& who, float x, float y) {
        GtkSnapshot* s = gtk_snapshot_new();
        CSPoster::paintPlaceholder(who, s, x, y, 16, 24, c.palette);
        return CSChipFace::Node(gtk_snapshot_free_to_node(s));
    };
    // Drawn on the surface's pixels where the owner is, over a ground.
    auto pixels = [&](GskRenderNode* node) {
        GtkSnapshot* s = gtk_snapshot_new();
        gtk_snapshot_translate(s, &origin);
        const GdkRGBA ground = c.palette.surface.gdk(1);
        const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, float(W), float(H));
        gtk_snapshot_append_color(s, &ground, &all);
        if (node) gtk_snapshot_append_node(s, node);  // a place drawn with nothing: the ground alone
        CSChipFace::Node drawing(gtk_snapshot_free_to_node(s));
        const graphene_rect_t view = GRAPHENE_RECT_INIT(origin.x, origin.y, float(W), float(H));
        std::vector<guchar> out(std::size_t(4 * W * H));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, drawing.get(), &view);
        if (!texture) return std::vector<guchar>{};
        gdk_texture_download(texture, out.data(), std::size_t(4 * W));
        g_object_unref(texture);
        return out;
    };
    auto largest = [](const std::vector<guchar>& a, const std::vector<guchar>& b) {
        int d = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
        return d;
    };
    auto picture = [](GskRenderNode* node) {
        return node && gsk_render_node_get_node_type(node) == GSK_TEXTURE_NODE ? gsk_texture_node_get_texture(node)
                                                                                : nullptr;
    };
    // The stack's own places (0.55 of 16 apart) and others within pixels.
    for (const graphene_point_t& k : {graphene_point_t{0, 0}, graphene_point_t{0.25f, 0.5f},
                                      graphene_point_t{12.75f, 3}, graphene_point_t{8.8f, 0},
                                      graphene_point_t{17.6f, 0.3f}}) {
        const std::string at = std::to_string(k.x) + "," + std::to_string(k.y);
        auto kept = placeholder(*owner, k.x, k.y), recorded = placeholder(loose, k.x, k.y);
        ASSERT_NE(picture(kept.get()), nullptr) << at << ": a kept picture";
        EXPECT_EQ(picture(recorded.get()), nullptr) << at << ": out of a window, the recording";
        const auto shown = pixels(kept.get()), traced = pixels(recorded.get());
        ASSERT_FALSE(shown.empty()) << at;
        EXPECT_FALSE(shown == pixels(nullptr)) << at << ": it draws";
        // A level or three: the picture's own rounding, composited once more.
        EXPECT_LE(largest(shown, traced), 3) << at;
    }
    // One picture for each place within a pixel.
    auto first = placeholder(*owner, 0.25f, 0), again = placeholder(*owner, 3.25f, 1),
         other = placeholder(*owner, 0.5f, 0);
    EXPECT_EQ(picture(first.get()), picture(again.get()));
    EXPECT_NE(picture(first.get()), picture(other.get()));
}

}  // namespace
}  // namespace orlen
