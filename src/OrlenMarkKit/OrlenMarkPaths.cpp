#include "OrlenMarkKit/OrlenMarkPaths.hpp"

namespace orlen {

namespace {

using qx::QXPath;
using qx::QXPoint;

// Builds a path of moves, lines and quadratic curves; a quadratic curve is
// kept as the cubic that traces exactly the same curve.
class Pen {
public:
    Pen& move(double x, double y) {
        path_.moveTo({x, y});
        at_ = {x, y};
        return *this;
    }
    Pen& line(double x, double y) {
        path_.lineTo({x, y});
        at_ = {x, y};
        return *this;
    }
    Pen& quad(double x, double y, double cx, double cy) {
        const QXPoint end{x, y}, c{cx, cy};
        const QXPoint c1{at_.x + 2.0 / 3.0 * (c.x - at_.x), at_.y + 2.0 / 3.0 * (c.y - at_.y)};
        const QXPoint c2{end.x + 2.0 / 3.0 * (c.x - end.x), end.y + 2.0 / 3.0 * (c.y - end.y)};
        path_.curveTo(c1, c2, end);
        at_ = end;
        return *this;
    }
    QXPath path() const { return path_; }

private:
    QXPath path_;
    QXPoint at_{};
};

QXPath segment(double x0, double y0, double x1, double y1) { return Pen().move(x0, y0).line(x1, y1).path(); }

std::vector<OrlenMarkStroke> buildStrokes() {
    std::vector<OrlenMarkStroke> out;
    out.reserve(61);
    auto thread = [&](const char* role, double width, double x0, double y0, double x1, double y1) {
        out.push_back({segment(x0, y0, x1, y1), width, false, role});
    };

    // The base layer: the screen, then the threads.
    QXPath frame;
    frame.addRoundedRect({241.5, 200.5, 540, 386}, 27.5, true);
    out.push_back({frame, 15, false, "frame"});
    thread("v0", 27, 348, 210, 348, 577);
    thread("v1", 27, 416.5, 210, 416.5, 577);
    thread("v4", 27, 675, 210, 675, 577);
    thread("v3", 27, 607, 210, 607, 345);
    thread("v3", 27, 607, 441, 607, 577);
    thread("vT", 27, 472, 266, 472, 519);
    thread("v2", 27, 512, 210, 512, 266);
    thread("v2", 27, 512, 519, 512, 577);
    thread("h0", 27, 500, 266, 772, 266);
    thread("h1", 27, 251, 330, 472, 330);
    thread("h1", 27, 575, 330, 772, 330);
    thread("h2", 27, 251, 393, 472, 393);
    thread("h2", 27, 680, 393, 772, 393);
    thread("h3", 27, 251, 456, 472, 456);
    thread("h3", 27, 575, 456, 772, 456);
    thread("h4", 27, 500, 519, 772, 519);

    // The play thread: along the top thread's line from the screen's inner
    // left edge, down to the triangle's blunt point, back along the bottom one.
    const QXPath play = Pen()
                            .move(251, 266)
                            .line(469, 266)
                            .quad(508.8, 278.9, 491, 266)
                            .line(661.1, 389.5)
                            .quad(661.1, 396.5, 666, 393)
                            .line(508.8, 506.1)
                            .quad(469, 519, 491, 519)
                            .line(251, 519)
                            .path();
    out.push_back({play, 35, true, "play"});
    out.push_back({play, 27, false, "play"});

    // The crossings: each redraws one thread over one crossing, a halo 43
    // long cutting the gap and the thread 47 long covering the halo's ends.
    struct Crossing {
        const char* role;
        bool vertical;
        double x, y;
    };
    static constexpr Crossing crossings[] = {
        {"v0", true, 348, 266},    {"v0", true, 348, 393},    {"v0", true, 348, 519},
        {"v1", true, 416.5, 330},  {"v1", true, 416.5, 456},  {"vT", true, 472, 330},
        {"vT", true, 472, 393},    {"vT", true, 472, 456},    {"v3", true, 607, 266},
        {"v3", true, 607, 456},    {"v3", true, 607, 519},    {"v4", true, 675, 266},
        {"v4", true, 675, 519},    {"h1", false, 348, 330},   {"h1", false, 675, 330},
        {"h3", false, 348, 456},   {"h3", false, 675, 456},   {"h2", false, 416.5, 393},
        {"h2", false, 675, 393},
    };
    for (const Crossing& c : crossings) {
        for (const auto& [reach, width, halo] : {std::tuple{21.5, 35.0, true}, std::tuple{23.5, 27.0, false}}) {
            QXPath p = c.vertical ? segment(c.x, c.y - reach, c.x, c.y + reach)
                                  : segment(c.x - reach, c.y, c.x + reach, c.y);
            out.push_back({p, width, halo, c.role});
        }
    }

    // The triangle's right part once more, over everything so far.
    out.push_back({Pen().move(513.7, 282.4).line(661.1, 389.5).quad(661.1, 396.5, 666, 393).line(513.7, 502.6).path(),
                   35, true, "play"});
    out.push_back({Pen().move(511.2, 280.7).line(661.1, 389.5).quad(661.1, 396.5, 666, 393).line(511.2, 504.3).path(),
                   27, false, "play"});

    // The stand: neck, then foot.
    thread("stand", 15, 512, 594, 512, 649);
    thread("stand", 13, 374, 649, 649, 649);
    return out;
}

// The five capitals, stroked 9 wide. Stems run the full cap height (709 to
// 791) with butt ends; bars at the top and the bottom sit 4.5 inside, so their
// outer edges meet the cap height and the baseline. The word is clipped to
// that height, which trims the pointed joins of the N flat.
std::vector<OrlenMarkWordStroke> buildWordStrokes() {
    // O: an octagon from the middle of its left side round and a little past
    // that start, so the stroke has no seam.
    QXPath o = Pen()
                   .move(240, 750)
                   .line(240, 731.5)
                   .line(258, 713.5)
                   .line(295.5, 713.5)
                   .line(313.5, 731.5)
                   .line(313.5, 768.5)
                   .line(295.5, 786.5)
                   .line(258, 786.5)
                   .line(240, 768.5)
                   .line(240, 740)
                   .path();
    // R: the stem, the bowl, then the leg.
    QXPath r = Pen()
                   .move(379, 791)
                   .line(379, 713.5)
                   .line(420, 713.5)
                   .line(437.5, 731)
                   .line(437.5, 738)
                   .line(420, 755.5)
                   .line(379, 755.5)
                   .move(410, 755.5)
                   .line(437, 791)
                   .path();
    QXPath l = Pen().move(504, 709).line(504, 786.5).line(557.5, 786.5).path();
    QXPath e = Pen()
                   .move(676.5, 713.5)
                   .line(619, 713.5)
                   .line(619, 786.5)
                   .line(676.5, 786.5)
                   .move(619, 750)
                   .line(668, 750)
                   .path();
    QXPath n = Pen().move(738, 791).line(738, 709).line(803, 791).line(803, 709).path();
    return {{o, 9, "word0"}, {r, 9, "word1"}, {l, 9, "word2"}, {e, 9, "word3"}, {n, 9, "word4"}};
}

}  // namespace

const std::vector<OrlenMarkStroke>& OrlenMarkPaths::strokes() {
    static const std::vector<OrlenMarkStroke> table = buildStrokes();
    return table;
}

const std::vector<OrlenMarkWordStroke>& OrlenMarkPaths::wordStrokes() {
    static const std::vector<OrlenMarkWordStroke> table = buildWordStrokes();
    return table;
}

const std::map<std::string, OrlenMarkPalette, std::less<>>& OrlenMarkPaths::palettes() {
    static const std::map<std::string, OrlenMarkPalette, std::less<>> table{
        {"C1-white", {}},
        {"C9-brellin", {{"play", 0xFF00F1}, {"vT", 0xFF00F1}}},
        {"V5-ember", {{"play", 0xC8A872}, {"vT", 0xC8A872}}},
    };
    return table;
}

const OrlenMarkPalette* OrlenMarkPaths::palette(std::string_view name) {
    const auto& table = palettes();
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

}  // namespace orlen
