/*
 * Turns a symbol's name into a tinted picture on a GTK snapshot. The name leads to an SVG text in
 * a fixed table, the SVG is reduced to one coverage byte per pixel, and the coverage becomes the
 * alpha of a one-colour texture. Finished textures live in a process-wide cache that owns them, so
 * the drawing calls only borrow one and pass it to the snapshot before another is requested. The
 * table also serves lookups of names, SVG text and bare coverage, which leave the cache alone.
 * Neither the cache nor its eviction takes a lock, so drawing belongs on one thread.
 */
#include "QXMenuKit/QXSymbol.hpp"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXSymbolShapes.hpp"
#include "QXMenuKit/QXTextureNode.hpp"

namespace qx {

namespace {

// Wraps shapes that are mainly filled. SVG fills with black when no fill is given, so a body may
// leave the colour out, as envelope.fill does, while a stroke appears only where an element asks
// for one. The body has to be a string literal because the pieces are joined by literal
// concatenation, and attributes are in single quotes so that none needs escaping.
#define FILLED(body) "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>" body "</svg>"

// Wraps line drawings. Elements inherit no fill and a black, round-ended stroke two units wide, so
// a solid part must set its own fill, as the half disc in circle.lefthalf.filled does. The stroke
// is centred on the path and reaches one unit to each side: the ring of radius 9.5 around 12 in
// xmark.circle covers 1.5 to 22.5 and stays inside the 24 units. Round caps also make a dot of a
// tiny segment, such as the h.01 pieces in ellipsis.rectangle.
#define QX_SVG(body)                                                                                            \
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24' fill='none' "          \
    "stroke='#000' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'>" body "</svg>"

// The symbols the application's menus use, drawn on a 24-unit grid.
const std::map<std::string, std::string, std::less<>>& table() {
    // Built on the first call and not changed afterwards, so references and views into it last for
    // the rest of the run. The std::less<> comparator lets find take a std::string_view without
    // building a std::string. A map keeps one drawing per key, so a new symbol needs a name of its
    // own. Helpers such as QX_BACK and QX_SECONDS exist only between their definition and the
    // undef lines, so entries using them must stay within that stretch. Black in the drawings
    // merely marks what is covered; the visible colour is the caller's.
    static const std::map<std::string, std::string, std::less<>> symbols{
        {"gearshape", QX_SVG("<circle cx='12' cy='12' r='3'/>"
                             "<path d='M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1"
                             "M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1'/><circle cx='12' cy='12' r='6.5'/>")},
        {"trash", QX_SVG("<path d='M4 6.5h16M9.5 6.5V4h5v2.5M6 6.5l1 13.5h10l1-13.5M10 10.5v6M14 10.5v6'/>")},
        {"person.crop.circle", QX_SVG("<circle cx='12' cy='12' r='9.5'/><circle cx='12' cy='10' r='3.2'/>"
                                      "<path d='M6 18.5c1.5-2.6 3.6-3.8 6-3.8s4.5 1.2 6 3.8'/>")},
        {"rectangle.portrait.and.arrow.right",
         QX_SVG("<path d='M13 4H6v16h7M10 12h11M17.5 8.5 21 12l-3.5 3.5'/>")},
        {"captions.bubble", QX_SVG("<path d='M4 5h16v11h-9l-4 3.5V16H4z'/><path d='M8 11.5h3M13 11.5h3'/>")},
        {"speaker.wave.2", QX_SVG("<path d='M4 9.5h3.5L12 5.5v13l-4.5-4H4z'/>"
                                  "<path d='M15.5 9a4 4 0 0 1 0 6M18 6.5a7.5 7.5 0 0 1 0 11'/>")},
        {"checkmark", QX_SVG("<path d='M5 12.5l4.5 4.5L19 7.5'/>")},
        {"plus", QX_SVG("<path d='M12 5v14M5 12h14'/>")},
        {"xmark", QX_SVG("<path d='M6 6l12 12M18 6 6 18'/>")},
        {"camera.viewfinder", QX_SVG("<path d='M3.5 8V5.5a2 2 0 0 1 2-2H8M16 3.5h2.5a2 2 0 0 1 2 2V8M20.5 16v2.5a2 2 0 0 1-2 2H16M8 20.5H5.5a2 2 0 0 1-2-2V16'/>"
                                     "<path d='M7.5 10h2l1-1.5h3l1 1.5h2v5.5h-9z'/><circle cx='12' cy='12.6' r='1.6'/>")},
        {"iphone.gen3.radiowaves.left.and.right",
         QX_SVG("<rect x='8.5' y='4' width='7' height='16' rx='1.5'/><path d='M5.5 8.5a5 5 0 0 0 0 7M18.5 8.5a5 5 0 0 1 0 7M3 6.5a8.5 8.5 0 0 0 0 11M21 6.5a8.5 8.5 0 0 1 0 11'/>")},
        {"play.fill", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>"
                      "<path d='M7 4.5v15l12.5-7.5z' fill='#000'/></svg>"},
        {"arrow.clockwise", QX_SVG("<path d='M19 12a7 7 0 1 1-2.1-5'/><path d='M18 3.5v4h-4'/>")},
        {"star", QX_SVG("<path d='M12 3.5l2.6 5.4 5.9.8-4.3 4.1 1 5.8-5.2-2.8-5.2 2.8 1-5.8-4.3-4.1 5.9-.8z'/>")},
        {"link", QX_SVG("<path d='M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1'/>"
                        "<path d='M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1'/>")},
        {"square.and.arrow.up", QX_SVG("<path d='M8.5 9H6v11h12V9h-2.5M12 3v11M8.5 6.5 12 3l3.5 3.5'/>")},
        {"eye.slash", QX_SVG("<path d='M3 12s3.3-6 9-6 9 6 9 6-3.3 6-9 6-9-6-9-6z'/><circle cx='12' cy='12' r='2.5'/>"
                             "<path d='M4 4l16 16'/>")},
        {"list.bullet", QX_SVG("<path d='M9 6h11M9 12h11M9 18h11'/><circle cx='4.5' cy='6' r='.8'/>"
                               "<circle cx='4.5' cy='12' r='.8'/><circle cx='4.5' cy='18' r='.8'/>")},
        {"clock", QX_SVG("<circle cx='12' cy='12' r='9'/><path d='M12 7v5l3.5 2'/>")},
        {"film", QX_SVG("<rect x='4' y='3.5' width='16' height='17' rx='2'/>"
                        "<path d='M8 3.5v17M16 3.5v17M4 8h4M4 12h4M4 16h4M16 8h4M16 12h4M16 16h4'/>")},
        {"music.note", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>"
                       "<path d='M10 17.5V5.5l9-2v11.5' fill='none' stroke='#000' stroke-width='2' "
                       "stroke-linejoin='round'/><ellipse cx='7.2' cy='17.8' rx='3.2' ry='2.6' fill='#000'/>"
                       "<ellipse cx='16.2' cy='15.3' rx='3.2' ry='2.6' fill='#000'/></svg>"},
        {"tv", QX_SVG("<rect x='2.5' y='4.5' width='19' height='12.5' rx='2'/><path d='M8 20.5h8'/>")},
        {"cloud.fill", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>"
                       "<path fill='#000' d='M7 19h10.5a4.5 4.5 0 0 0 .6-8.96A6 6 0 0 0 6.6 9.1 5 5 0 0 0 7 19z'/>"
                       "</svg>"},
        // The sidebar's rows and its top line.
        {"house", QX_SVG("<path d='M3.5 11.5 12 4l8.5 7.5M6 9.5V20h4.5v-6h3v6H18V9.5'/>")},
        {"sidebar.leading", QX_SVG("<rect x='3' y='4.5' width='18' height='15' rx='2.5'/><path d='M9.5 4.5v15'/>"
                                   "<path d='M5.5 8h2M5.5 11h2'/>")},
        {"magnifyingglass", QX_SVG("<circle cx='10.5' cy='10.5' r='6'/><path d='M15 15l5.5 5.5'/>")},
        {"calendar", QX_SVG("<rect x='3.5' y='5' width='17' height='15' rx='2'/><path d='M3.5 9.5h17M8 3v4M16 3v4'/>")},
        {"square.stack.3d.up", QX_SVG("<path d='M12 3.5 20.5 8 12 12.5 3.5 8z'/><path d='M3.5 12 12 16.5 20.5 12'/>"
                                      "<path d='M3.5 16 12 20.5 20.5 16'/>")},
        // The Coming Soon layouts.
        {"rectangle.grid.1x2", QX_SVG("<rect x='4' y='4' width='16' height='7' rx='1.5'/>"
                                      "<rect x='4' y='13' width='16' height='7' rx='1.5'/>")},
        {"list.bullet.below.rectangle", QX_SVG("<rect x='3.5' y='3.5' width='17' height='7' rx='1.5'/>"
                                               "<path d='M9 14.5h11M9 19h11'/><circle cx='5' cy='14.5' r='.8'/>"
                                               "<circle cx='5' cy='19' r='.8'/>")},
        {"photo.on.rectangle.angled", QX_SVG("<path d='M7 4.5l12.5 2.2-2 11.3'/><rect x='3' y='8' width='13' height='12' rx='1.5'/>"
                                             "<path d='M3.5 17.5l3.5-3.5 3 3 2-2 3.5 3.5'/><circle cx='7.5' cy='11.5' r='1'/>")},
        {"chevron.right", QX_SVG("<path d='M9 5l7 7-7 7'/>")},
        {"chevron.down", QX_SVG("<path d='M5 9l7 7 7-7'/>")},
        {"clock.arrow.circlepath", QX_SVG("<path d='M4.5 12a7.5 7.5 0 1 0 2.2-5.3'/><path d='M4 4v4h4'/>"
                                          "<path d='M12 8v4.5l3 1.8'/>")},
        {"checkmark.circle.fill",
         "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>"
         "<path fill='#000' fill-rule='evenodd' d='M12 2.5a9.5 9.5 0 1 1 0 19 9.5 9.5 0 0 1 0-19zm4.6 6.1-1.4-1.3"
         "-4.6 5.3-2.1-2-1.3 1.4 3.6 3.4z'/></svg>"},
        // The Settings window's sections.
        {"sidebar.left", QX_SVG("<rect x='3' y='4.5' width='18' height='15' rx='2.5'/><path d='M9.5 4.5v15'/>")},
        {"circle.lefthalf.filled",
         QX_SVG("<circle cx='12' cy='12' r='8.5'/><path d='M12 3.5a8.5 8.5 0 0 0 0 17z' fill='#000'/>")},
        {"keyboard", QX_SVG("<rect x='2.5' y='6' width='19' height='12' rx='2'/>"
                            "<path d='M6 9.5h1M9.5 9.5h1M13.5 9.5h1M17 9.5h1M6 12.5h1M17 12.5h1M9.5 12.5h5M8 15.5h8'/>")},
        {"heart", QX_SVG("<path d='M12 20s-7.5-4.6-7.5-10.1A4.1 4.1 0 0 1 12 7.4a4.1 4.1 0 0 1 7.5 2.5C19.5 15.4 12 20 12 20z'/>")},
        {"sparkles.tv", QX_SVG("<rect x='3' y='6.5' width='18' height='11.5' rx='2'/><path d='M8 21h8'/>"
                               "<path d='M12 9.5l.9 2 2 .9-2 .9-.9 2-.9-2-2-.9 2-.9z'/><path d='M17 2.5v3M15.5 4h3'/>")},
        {"folder", QX_SVG("<path d='M3 6.5a1.5 1.5 0 0 1 1.5-1.5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9a1.5 1.5 0 0 1-1.5 1.5"
                          "h-15A1.5 1.5 0 0 1 3 18z'/>")},
        {"iphone.radiowaves.left.and.right",
         QX_SVG("<rect x='8.5' y='3.5' width='7' height='17' rx='1.5'/><path d='M11 17.5h2'/>"
                "<path d='M5.5 8.5a5 5 0 0 0 0 7M3 6a8.5 8.5 0 0 0 0 12M18.5 8.5a5 5 0 0 1 0 7M21 6a8.5 8.5 0 0 1 0 12'/>")},
        {"person.badge.key", QX_SVG("<circle cx='9' cy='8' r='3.5'/><path d='M2.5 20c0-3.8 2.9-6.2 6.5-6.2 1.4 0 2.7.4 3.7 1'/>"
                                    "<circle cx='17.5' cy='13.5' r='2.5'/><path d='M17.5 16v5M17.5 18.5h2'/>")},
        // The grant card's "type your password" key.
        {"qx-password", QX_SVG("<circle cx='8' cy='12' r='4.5'/><path d='M12.5 12H21M18 12v3.5M21 12v2.5'/>")},
        {"chart.bar.doc.horizontal", QX_SVG("<path d='M6 2.5h8.5L19 7v14.5H6z'/><path d='M14.5 2.5V7H19'/>"
                                            "<path d='M9 11h6M9 14.5h8M9 18h4'/>")},
        // The jump palette's and the top shelf's places.
        {"magnifyingglass", QX_SVG("<circle cx='10.5' cy='10.5' r='6'/><path d='M15 15l5 5'/>")},
        {"house", QX_SVG("<path d='M3.5 11.5 12 4l8.5 7.5'/><path d='M6 9.5V20h4.5v-5.5h3V20H18V9.5'/>")},
        {"books.vertical", QX_SVG("<path d='M4 4h4v16H4zM10 4h4v16h-4z'/><path d='M15.5 5.2l3.8-1 3 15.5-3.8 1z'/>")},
        {"books.vertical.fill",
         "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>"
         "<path fill='#000' d='M3 3.5h5v17H3zM9.5 3.5h5v17h-5zM15.2 4.6l4.4-1.2 3.6 16.3-4.4 1.2z'/></svg>"},
        {"play.tv", QX_SVG("<rect x='3' y='5' width='18' height='12.5' rx='2'/><path d='M8 21h8'/>"
                           "<path d='M10.5 8.7v5.1l4.3-2.55z' fill='#000'/>")},
        {"tv", QX_SVG("<rect x='3' y='5' width='18' height='12.5' rx='2'/><path d='M8 21h8'/>")},
        {"arrow.up.left.and.arrow.down.right", QX_SVG("<path d='M4 10V4h6M4 4l6.5 6.5M20 14v6h-6M20 20l-6.5-6.5'/>")},
        // The Apple TV remote's buttons, the remote wizard's and the library's attention sheet's status marks.
        {"power", QX_SVG("<path d='M12 3v8'/><path d='M7 6.2a7.5 7.5 0 1 0 10 0'/>")},
        // The permission wizard's row symbols and the guide's arrow.
        {"accessibility", QX_SVG("<circle cx='12' cy='12' r='9.5'/><circle cx='12' cy='7.2' r='1.3' fill='#000'/>"
                                 "<path d='M7 9.8l5 1 5-1M12 10.8v3.2M12 14l-2.6 4.2M12 14l2.6 4.2'/>")},
        {"lock.shield", QX_SVG("<path d='M12 2.8l7.5 2.8v5.6c0 4.6-3.1 8.3-7.5 10-4.4-1.7-7.5-5.4-7.5-10V5.6z'/>"
                               "<rect x='9' y='11' width='6' height='4.8' rx='1'/><path d='M10.2 11V9.6a1.8 1.8 0 0 1 3.6 0V11'/>")},
        {"arrow.right", QX_SVG("<path d='M4 12h15M13 6l6 6-6 6'/>")},
        {"bell.badge", QX_SVG("<path d='M6 16.5V11a6 6 0 0 1 8.6-5.4M18 10.5v6l1.5 1.5h-15L6 16.5'/>"
                              "<path d='M10 20.5a2 2 0 0 0 4 0'/><circle cx='18.5' cy='5.5' r='2.5' fill='#000'/>")},
        {"video", QX_SVG("<rect x='2.5' y='6.5' width='13' height='11' rx='2'/><path d='M15.5 10.5l6-3.5v10l-6-3.5'/>")},
        {"mic", QX_SVG("<rect x='9' y='3' width='6' height='11' rx='3'/><path d='M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21'/>")},
        {"camera.viewfinder", QX_SVG("<path d='M3 8V5a2 2 0 0 1 2-2h3M16 3h3a2 2 0 0 1 2 2v3M21 16v3a2 2 0 0 1-2 2h-3"
                                     "M8 21H5a2 2 0 0 1-2-2v-3'/><rect x='7' y='8.5' width='10' height='7.5' rx='1.5'/>"
                                     "<circle cx='12' cy='12.2' r='2'/>")},
        {"internaldrive", QX_SVG("<rect x='2.5' y='7' width='19' height='10' rx='2'/><path d='M6 13.5h5'/>"
                                 "<circle cx='17' cy='13.5' r='.8' fill='#000'/>")},
        {"gearshape.2", QX_SVG("<circle cx='9' cy='10' r='3'/><path d='M9 4v2M9 14v2M3 10h2M13 10h2M4.8 5.8l1.4 1.4"
                               "M11.8 12.8l1.4 1.4M4.8 14.2l1.4-1.4M11.8 7.2l1.4-1.4'/><circle cx='17' cy='17.5' r='2'/>"
                               "<path d='M17 13.5v1.5M17 20v1.5M13 17.5h1.5M19.5 17.5H21'/>")},
        {"location", QX_SVG("<path d='M20.5 3.5l-17 7 7.2 2.8 2.8 7.2z'/>")},
        {"dot.radiowaves.left.and.right",
         QX_SVG("<circle cx='12' cy='12' r='1.5' fill='#000'/><path d='M8.5 8.5a5 5 0 0 0 0 7M15.5 8.5a5 5 0 0 1 0 7"
                "M5.5 5.5a9.2 9.2 0 0 0 0 13M18.5 5.5a9.2 9.2 0 0 1 0 13'/>")},
        {"photo", QX_SVG("<rect x='3' y='4.5' width='18' height='15' rx='2'/><circle cx='8.5' cy='9.5' r='1.6'/>"
                         "<path d='M3.5 17l5-4.5 4 3.5 3-2.5 5 4'/>")},
        {"puzzlepiece.extension",
         QX_SVG("<path d='M4 8h4a2 2 0 1 1 4 0h4v4a2 2 0 1 1 0 4v4H4v-4a2 2 0 1 0 0-4z'/>")},
        {"chevron.left", QX_SVG("<path d='M15 5l-7 7 7 7'/>")},
        {"chevron.up", QX_SVG("<path d='M5 15l7-7 7 7'/>")},
        {"minus", QX_SVG("<path d='M5 12h14'/>")},
        {"playpause.fill", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>"
                           "<path fill='#000' d='M2 5v14l10-7zM14 5h3v14h-3zM19 5h3v14h-3z'/></svg>"},
        {"speaker.slash.fill", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>"
                               "<path fill='#000' d='M3 9h4l5-4.5v15L7 15H3z'/>"
                               "<path d='M15 9l6 6M21 9l-6 6' stroke='#000' stroke-width='2' "
                               "stroke-linecap='round'/></svg>"},
        {"checkmark.circle", QX_SVG("<circle cx='12' cy='12' r='9.5'/><path d='M7.8 12.3l2.9 2.8 5.5-6'/>")},
        {"circle", QX_SVG("<circle cx='12' cy='12' r='9.5'/>")},
        {"exclamationmark.triangle", QX_SVG("<path d='M12 3.5 2.5 20h19z'/><path d='M12 10v4.5M12 17.3v.2'/>")},
        {"hand.tap", QX_SVG("<circle cx='10' cy='6' r='3.2'/><path d='M10 6v8.5l-2-1.8a1.6 1.6 0 0 0-2.3 2.2"
                            "l3.8 5.1h8l1.3-6.2-5.8-1.3V6'/>")},
        {"arrow.turn.down.right", QX_SVG("<path d='M5 4v7a4 4 0 0 0 4 4h10'/><path d='M15 11l4 4-4 4'/>")},
        {"person.2", QX_SVG("<circle cx='9' cy='8' r='3.2'/><path d='M3 19.5c0-3.5 2.7-5.5 6-5.5s6 2 6 5.5'/>"
                            "<circle cx='16.5' cy='8.5' r='2.6'/><path d='M16.5 13.5c2.6 0 4.5 1.7 4.5 4.5'/>")},
        {"text.badge.questionmark", QX_SVG("<path d='M3 6h9M3 11h7M3 16h9'/>"
                                           "<path d='M15.5 9.5a2.5 2.5 0 1 1 3.4 2.3c-.8.4-1.4 1-1.4 1.9v.8'/>"
                                           "<path d='M17.5 18v.2'/>")},
        // The Quick Player's controls and messages.
#define QX_FILLED(body) "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>" body "</svg>"
#define QX_SPEAKER "<path fill='#000' d='M2.5 9h4l5-4.5v15l-5-4.5h-4z'/>"
#define QX_WAVE(d) "<path d='" d "' fill='none' stroke='#000' stroke-width='2' stroke-linecap='round'/>"
        {"speaker.wave.1.fill", QX_FILLED(QX_SPEAKER QX_WAVE("M14.5 9.5a3.5 3.5 0 0 1 0 5"))},
        {"speaker.wave.2.fill", QX_FILLED(QX_SPEAKER QX_WAVE("M14.5 9.5a3.5 3.5 0 0 1 0 5")
                                              QX_WAVE("M17 7a7 7 0 0 1 0 10"))},
        {"speaker.wave.3.fill", QX_FILLED(QX_SPEAKER QX_WAVE("M14.5 9.5a3.5 3.5 0 0 1 0 5")
                                              QX_WAVE("M17 7a7 7 0 0 1 0 10") QX_WAVE("M19.5 4.5a10.5 10.5 0 0 1 0 15"))},
        {"pause.fill", QX_FILLED("<path fill='#000' d='M6 4.5h4v15H6zM14 4.5h4v15h-4z'/>")},
        // The music transport's controls.
        {"speaker.fill", QX_FILLED(QX_SPEAKER)},
        {"backward.fill", QX_FILLED("<path fill='#000' d='M11.5 6v12L3 12zM21 6v12l-8.5-6z'/>")},
        {"forward.fill", QX_FILLED("<path fill='#000' d='M12.5 6v12L21 12zM3 6v12l8.5-6z'/>")},
        {"shuffle", QX_SVG("<path d='M3 7h3.5c4.5 0 6.5 10 11 10H21M3 17h3.5c1.8 0 3.1-1.6 4.2-3.6"
                           "M13.3 9.6C14.4 8.3 15.7 7 17.5 7H21M18.5 4.5 21 7l-2.5 2.5M18.5 14.5 21 17l-2.5 2.5'/>")},
        {"repeat", QX_SVG("<path d='M4 11.5V10a3 3 0 0 1 3-3h13M17 4l3 3-3 3M20 12.5V14a3 3 0 0 1-3 3H4M7 20l-3-3 3-3'/>")},
        {"repeat.1", QX_SVG("<path d='M4 11.5V10a3 3 0 0 1 3-3h13M17 4l3 3-3 3M20 12.5V14a3 3 0 0 1-3 3H4M7 20l-3-3 3-3'/>"
                            "<path d='M11 11l1.5-1v5' stroke-width='1.6'/>")},
#define QX_BACK "<path d='M5.2 8.5A8 8 0 1 1 4 12.5' fill='none' stroke='#000' stroke-width='1.8' stroke-linecap='round'/>" \
                "<path fill='#000' d='M3.2 4.2l2.9 5.6 4.6-4.1z'/>"
#define QX_AHEAD "<path d='M18.8 8.5A8 8 0 1 0 20 12.5' fill='none' stroke='#000' stroke-width='1.8' stroke-linecap='round'/>" \
                 "<path fill='#000' d='M20.8 4.2l-2.9 5.6-4.6-4.1z'/>"
#define QX_SECONDS(n) "<text x='12' y='16' font-family='sans-serif' font-weight='bold' font-size='8' " \
                      "text-anchor='middle' fill='#000'>" n "</text>"
        {"gobackward", QX_FILLED(QX_BACK)},
        {"goforward", QX_FILLED(QX_AHEAD)},
        {"gobackward.10", QX_FILLED(QX_BACK QX_SECONDS("10"))},
        {"gobackward.15", QX_FILLED(QX_BACK QX_SECONDS("15"))},
        {"gobackward.30", QX_FILLED(QX_BACK QX_SECONDS("30"))},
        {"gobackward.45", QX_FILLED(QX_BACK QX_SECONDS("45"))},
        {"gobackward.60", QX_FILLED(QX_BACK QX_SECONDS("60"))},
        {"gobackward.75", QX_FILLED(QX_BACK QX_SECONDS("75"))},
        {"gobackward.90", QX_FILLED(QX_BACK QX_SECONDS("90"))},
        {"goforward.10", QX_FILLED(QX_AHEAD QX_SECONDS("10"))},
        {"goforward.15", QX_FILLED(QX_AHEAD QX_SECONDS("15"))},
        {"goforward.30", QX_FILLED(QX_AHEAD QX_SECONDS("30"))},
        {"goforward.45", QX_FILLED(QX_AHEAD QX_SECONDS("45"))},
        {"goforward.60", QX_FILLED(QX_AHEAD QX_SECONDS("60"))},
        {"goforward.75", QX_FILLED(QX_AHEAD QX_SECONDS("75"))},
        {"goforward.90", QX_FILLED(QX_AHEAD QX_SECONDS("90"))},
        {"captions.bubble.fill", QX_FILLED("<path fill='#000' fill-rule='evenodd' d='M4 4.5h16a1.5 1.5 0 0 1 1.5 1.5v9.5"
                                           "a1.5 1.5 0 0 1-1.5 1.5h-8.5l-4.5 3.5V17H4a1.5 1.5 0 0 1-1.5-1.5V6A1.5 1.5 0 0 1 4 4.5z"
                                           "M6.5 10h4.5v1.8H6.5zM13 10h4.5v1.8H13zM6.5 13h11v1.8h-11z'/>")},
        {"arrow.down.right.and.arrow.up.left", QX_SVG("<path d='M10.5 4.5v6h-6M10.5 10.5 4 4M13.5 19.5v-6h6M13.5 13.5 20 20'/>")},
        {"pin", QX_SVG("<path d='M9 3.5h6M10 3.5v6l-3.5 4h11L14 9.5v-6M12 13.5V21'/>")},
        {"arrow.counterclockwise", QX_SVG("<path d='M5 12a7 7 0 1 0 2.1-5'/><path d='M6 3.5v4h4'/>")},
        {"film.stack", QX_SVG("<rect x='3' y='7' width='15' height='13' rx='2'/><path d='M6 4h15v13'/>"
                              "<path d='M3 11h15M3 16h15M7 7v13M14 7v13'/>")},
        {"tortoise.fill", QX_FILLED("<path fill='#000' d='M4 15a8 6.5 0 0 1 14 0zM18.5 13.5h2a1.5 1.5 0 0 0 0-3h-2z"
                                    "M6 15.5h3V19H6zM13 15.5h3V19h-3z'/>")},
        {"hare.fill", QX_FILLED("<path fill='#000' d='M5 18c0-4 3-7 7.5-7 .3-3 1.2-6.5 2.5-6.5s1 3.5.3 6.7"
                                "c2.2.8 4.7 2.8 4.7 5.3 0 .9-.6 1.5-1.5 1.5z'/><circle cx='4.5' cy='15.5' r='1.8' fill='#000'/>")},
        {"gauge.with.dots.needle.50percent", QX_SVG("<path d='M4 17a8.5 8.5 0 1 1 16 0'/><path d='M12 15V8.5'/>"
                                                    "<circle cx='6.5' cy='12' r='.4'/><circle cx='17.5' cy='12' r='.4'/>")},
#undef QX_FILLED
#undef QX_SPEAKER
#undef QX_WAVE
#undef QX_BACK
#undef QX_AHEAD
#undef QX_SECONDS
        {"appletvremote.gen4", QX_SVG("<rect x='7.5' y='2' width='9' height='20' rx='3'/>"
                                      "<circle cx='12' cy='7' r='2.6'/><path d='M10 13.5v.1M14 13.5v.1M14 17v.1'/>")},
        // The clamshell window's off-ramps and warning.
        {"tv.slash", QX_SVG("<path d='M6 4.5H19.5a2 2 0 0 1 2 2V15M19 17H4.5a2 2 0 0 1-2-2V6.5a2 2 0 0 1 1-1.7'/>"
                            "<path d='M8 20.5h8M3 2l18 18'/>")},
        {"xmark.circle", QX_SVG("<circle cx='12' cy='12' r='9.5'/><path d='M8.5 8.5l7 7M15.5 8.5l-7 7'/>")},
        {"battery.25", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>"
                       "<rect x='1.75' y='7.25' width='18' height='9.5' rx='2.2' fill='none' stroke='#000' "
                       "stroke-width='1.5'/><rect x='3.5' y='9' width='4' height='6' rx='0.8' fill='#000'/>"
                       "<path d='M21.5 10.5v3' stroke='#000' stroke-width='1.8' stroke-linecap='round'/></svg>"},
        {"arrow.counterclockwise", QX_SVG("<path d='M5 12a7 7 0 1 0 2.1-5'/><path d='M6 3.5v4h4'/>")},
        // The permission screen's callouts.
        {"hand.raised.fill", FILLED("<path fill='#000' d='M8 4.5a1.5 1.5 0 0 1 3 0V11h.6V3a1.5 1.5 0 0 1 3 0v8h.6V4.8a1.5 1.5 0 0 1 3 0"
                                    "v9.4c0 4.1-2.9 7.3-6.8 7.3-2.6 0-4.3-1.2-5.7-3.3l-2.6-4a1.4 1.4 0 0 1 2.3-1.6L8 14.7z'/>")},
        {"arrow.triangle.2.circlepath", QX_SVG("<path d='M19.5 12a7.5 7.5 0 0 1-13 5.1'/><path d='M4.5 12a7.5 7.5 0 0 1 13-5.1'/>"
                                               "<path d='M17.5 3v4h-4'/><path d='M6.5 21v-4h4'/>")},
        {"square.and.arrow.down.on.square", QX_SVG("<rect x='4' y='9' width='16' height='12' rx='2.5'/>"
                                                   "<path d='M12 2.5v10M8.5 9l3.5 3.5L15.5 9'/>")},
        {"exclamationmark.triangle.fill",
         "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>"
         "<path d='M10.3 3.6a2 2 0 0 1 3.4 0l8.4 14.6a2 2 0 0 1-1.7 3H3.6a2 2 0 0 1-1.7-3zM11 9.5v5h2v-5zm0 7v2h2v-2z' "
         "fill='#000' fill-rule='evenodd'/></svg>"},
        // The feedback composer's marks.
        {"lightbulb.fill", FILLED("<path fill='#000' d='M12 2.5a6.8 6.8 0 0 0-4.2 12.2c.8.6 1.2 1.4 1.2 2.3v.5h6V17"
                                  "c0-.9.4-1.7 1.2-2.3A6.8 6.8 0 0 0 12 2.5z'/><path fill='#000' d='M9 19h6v1a2 2 0 0 1"
                                  "-2 2h-2a2 2 0 0 1-2-2z'/>")},
        {"ladybug.fill", FILLED("<path fill='#000' d='M8.6 6.2a3.4 3.4 0 0 1 6.8 0z'/><path fill='#000' fill-rule='evenodd'"
                                " d='M12 7.4c4 0 7 3 7 7s-3 7.1-7 7.1-7-3.1-7-7.1 3-7 7-7zm-.7 1.4v11.2h1.4V8.8z"
                                "M8.6 11.3a1.3 1.3 0 1 0 0 2.6 1.3 1.3 0 0 0 0-2.6zm6.8 0a1.3 1.3 0 1 0 0 2.6 1.3 1.3 0 0 0"
                                " 0-2.6zM9 15.6a1.2 1.2 0 1 0 0 2.4 1.2 1.2 0 0 0 0-2.4zm6 0a1.2 1.2 0 1 0 0 2.4 1.2 1.2 0 0 0 0-2.4z'/>"
                                "<path d='M8 4 6.5 2.5M16 4l1.5-1.5M5 12H2.5M19 12h2.5' stroke='#000' stroke-width='1.6'"
                                " stroke-linecap='round'/>")},
        {"text.bubble.fill", FILLED("<path fill='#000' fill-rule='evenodd' d='M4.5 3.5h15a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2"
                                    "h-8l-5 4v-4h-2a2 2 0 0 1-2-2v-10a2 2 0 0 1 2-2zM7 7.8v1.6h10V7.8zm0 3.6V13h7v-1.6z'/>")},
        {"xmark.circle.fill", FILLED("<path fill='#000' fill-rule='evenodd' d='M12 2.5a9.5 9.5 0 1 1 0 19 9.5 9.5 0 0 1 0-19z"
                                     "M8.4 7.2 7.2 8.4l3.6 3.6-3.6 3.6 1.2 1.2 3.6-3.6 3.6 3.6 1.2-1.2-3.6-3.6 3.6-3.6"
                                     "-1.2-1.2-3.6 3.6z'/>")},
        {"envelope", QX_SVG("<rect x='3' y='5.5' width='18' height='13' rx='2'/><path d='M3.5 7l8.5 6.5L20.5 7'/>")},
        // The account kit's sign-in chooser tiles.
        {"envelope.fill", FILLED("<path d='M4.5 5h15A1.5 1.5 0 0 1 21 6.5v.6l-9 6.2-9-6.2v-.6A1.5 1.5 0 0 1 4.5 5z'/>"
                                 "<path d='M3 9.5l9 6.2 9-6.2v8A1.5 1.5 0 0 1 19.5 19h-15A1.5 1.5 0 0 1 3 17.5z'/>")},
        {"apple.logo",
         FILLED("<path d='M16.4 12.7c0-2.3 1.9-3.4 2-3.5-1.1-1.6-2.8-1.8-3.4-1.8-1.4-.1-2.8.9-3.5.9-.7 0-1.8-.8-3-.8"
                "-1.5 0-3 .9-3.8 2.3-1.6 2.8-.4 7 1.2 9.3.8 1.1 1.7 2.4 2.9 2.3 1.2 0 1.6-.7 3-.7s1.8.7 3 .7c1.3 0 2.1"
                "-1.1 2.8-2.3.9-1.3 1.3-2.6 1.3-2.6s-2.5-1-2.5-3.8z'/>"
                "<path d='M14.1 5.8c.6-.8 1.1-1.9 1-3-.9 0-2.1.6-2.7 1.4-.6.7-1.1 1.8-1 2.8 1 .1 2.1-.5 2.7-1.2z'/>")},
        {"person.badge.key.fill",
         FILLED("<circle cx='9' cy='7.5' r='4'/><path d='M2 20c0-4 3.1-6.8 7-6.8 1.3 0 2.5.3 3.5.8V20z'/>"
                "<circle cx='17.5' cy='12' r='3'/><path d='M16.6 14.5h1.8v1.8h1.6v1.6h-1.6V22h-1.8z'/>")},
        {"ellipsis.rectangle",
         QX_SVG("<rect x='2.5' y='6' width='19' height='12' rx='3'/>"
                "<path d='M8 12h.01M12 12h.01M16 12h.01' stroke-width='2.6'/>")},
        {"dollarsign.circle.fill",
         FILLED("<mask id='d'><rect width='24' height='24' fill='#fff'/><path d='M15 8.6c-.6-.9-1.7-1.4-3-1.4-1.7 0-3 .9"
                "-3 2.2 0 2.9 6 1.5 6 4.4 0 1.3-1.3 2.3-3 2.3-1.4 0-2.6-.6-3.1-1.6M12 5.5v13' stroke='#000'"
                " stroke-width='1.8' stroke-linecap='round' fill='none'/></mask>"
                "<circle cx='12' cy='12' r='9.5' fill='#000' mask='url(#d)'/>")},
        {"wifi.exclamationmark", QX_SVG("<path d='M2.5 9a14 14 0 0 1 15.5-2.6M5.5 12.3a9.5 9.5 0 0 1 9-2.3"
                                        "M8.7 15.6a5 5 0 0 1 4.3-1.2'/><circle cx='11' cy='19' r='1' fill='#000'/>"
                                        "<path d='M20 10.5v6M20 20v.2'/>")},
        {"checkmark.seal.fill", FILLED("<path fill='#000' fill-rule='evenodd' d='M12 1.8l2.4 1.9 3-.3.9 2.9 2.7 1.4"
                                       "-.9 2.9 1.2 2.8-2.4 1.8-.4 3-3 .5-1.9 2.4-2.6-1.4-2.6 1.4-1.9-2.4-3-.5-.4-3"
                                       "-2.4-1.8 1.2-2.8-.9-2.9 2.7-1.4.9-2.9 3 .3zm4.1 7.1-1.3-1.2-4.3 4.8-2-1.9"
                                       "-1.3 1.3 3.4 3.2z'/>")},
        {"doc.on.doc", QX_SVG("<rect x='8' y='7' width='12' height='14' rx='2'/>"
                              "<path d='M16 4.5A1.5 1.5 0 0 0 14.5 3H6a2 2 0 0 0-2 2v11.5A1.5 1.5 0 0 0 5.5 18'/>")},
        // The channels home's add button: the desktop theme's list-add icon, on its 16-unit grid.
        {"list-add", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16' width='16' height='16'>"
                     "<path d='m 7 1 v 6 h -6 v 2 h 6 v 6 h 2 v -6 h 6 v -2 h -6 v -6 z m 0 0'/></svg>"},
        {"photo.badge.exclamationmark",
         QX_SVG("<path d='M14 5H4.5a2 2 0 0 0-2 2v10.5a2 2 0 0 0 2 2h13a2 2 0 0 0 2-2V12'/>"
                "<path d='M3 17l5-5 4 4 2.5-2.5L19.5 18'/><circle cx='8' cy='9' r='1.3'/>"
                "<path d='M19.5 2.5v5M19.5 10.3v.2'/>")},
    };
    // Grids may differ between entries because each SVG states its own viewBox. In a 32-pixel
    // square, one unit of the 16-unit list-add drawing is 2 pixels, while one unit of a 24-unit
    // drawing is about 1.33, so stroke widths and coordinates cannot be copied from one grid to
    // the other unscaled.
    return symbols;
}


// Rasterised symbols by name, pixel size and colour.
std::map<std::string, GdkTexture*>& textures() {
    // The map is allocated once and never deleted, so no destructor runs for it at exit and it
    // does not depend on the order in which other statics are torn down. It owns one reference to
    // each texture it holds.
    static auto* cache = new std::map<std::string, GdkTexture*>();
    return *cache;
}

// The drawing's coverage through gdk-pixbuf's SVG loader, for drawings
// outside the shapes' subset (text, masks).
std::vector<std::uint8_t> loaderCoverage(const std::string& svg, int pixels, int& width, int& height) {
    // An empty vector is the failure signal. It is returned when the loader gives no pixbuf, for
    // instance where no SVG loader is installed, and the caller turns it into a drawing that is
    // skipped.
    std::vector<std::uint8_t> out;
    // The stream reads the string's own memory and is given no function to free it, so the text
    // must outlive the stream. It does here, because the stream is released before this function
    // returns.
    GInputStream* in = g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr);
    // The picture is scaled to fit a square of the wanted size with its proportions kept, so a
    // drawing that is not square would come back narrower or lower than asked. The error details
    // are dropped, and a null result is all the caller learns.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream_at_scale(in, pixels, pixels, TRUE, nullptr, nullptr);
    g_object_unref(in);
    if (!pixbuf) return out;
    // The real size is reported back because it can differ from the request. Both outputs are
    // written only once a pixbuf exists, so on failure they keep the values the caller gave them.
    width = gdk_pixbuf_get_width(pixbuf);
    height = gdk_pixbuf_get_height(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // Rows can carry padding at their end, so the row stride is read from the pixbuf and not
    // computed as width × channels.
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    // This read-only access avoids the copy that asking for writable pixels may cause. The pointer
    // belongs to the pixbuf and is good only as long as the pixbuf is.
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    out.resize(static_cast<size_t>(width) * height);
    // Only alpha is kept, the fourth byte of an RGBA pixel; colour is thrown away. With 4
    // channels, a stride of 128 and a width of 32, the pixel at x 5, y 2 is read from byte 2 × 128
    // + 5 × 4 + 3 = 279 and stored at 2 × 32 + 5 = 69. A picture without an alpha channel has no
    // fourth byte to read, so it counts as covered everywhere.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<size_t>(y) * width + x] = alpha ? src[y * stride + x * channels + 3] : 255;
    // Released only after the loop, since the source pointer leads into the pixbuf's memory.
    g_object_unref(pixbuf);
    return out;
}

// The drawing's coverage `pixels` square (width × height from the loader).
std::vector<std::uint8_t> coverageOf(const std::string& svg, int pixels, int& width, int& height) {
    // The built-in shape reader gets the first try, and gdk-pixbuf is used only when it reports
    // that it could not read the drawing. An entry with text, such as gobackward.10, or with a
    // mask, such as dollarsign.circle.fill, is of the kind that needs the second way.
    if (auto shapes = QXSymbolShapes::read(svg); shapes.ok()) {
        // Coverage from the shapes is a full square of the requested size, so both outputs are set
        // to it. The loader sets them itself, from the pixbuf it got.
        width = height = pixels;
        return shapes.shapes.coverage(pixels);
    }
    return loaderCoverage(svg, pixels, width, height);
}

// Answers a texture that the cache owns. The caller must not release it, and must not keep it past
// the next call without a reference of its own, because a later call can empty the cache.
GdkTexture* render(std::string_view name, const std::string& svg, int pixels, QXColor color) {
    // The key has to name everything that changes the pixels: symbol, pixel size and all four
    // colour components. A plus sign at 32 pixels starts its key with "plus@32/". If one of these
    // were left out, a symbol could come back in another's size or tint. The SVG text is not part
    // of the key, which works because the table ties each name to one fixed text.
    std::string key(name);
    key += "@" + std::to_string(pixels) + "/" + std::to_string(color.r) + "," + std::to_string(color.g) + "," +
           std::to_string(color.b) + "," + std::to_string(color.a);
    auto& cache = textures();
    // A hit returns the very same texture object as before, so repeated drawing neither rasterises
    // again nor allocates pixels.
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // Zero until coverageOf fills them in. They, and not the requested pixel count, describe the
    // layout of the coverage from here on.
    int w = 0, h = 0;
    const std::vector<std::uint8_t> cover = coverageOf(svg, pixels, w, h);
    // A failure is not remembered, so a symbol that cannot be rasterised is tried again at the
    // next draw.
    if (cover.empty()) return nullptr;
    GdkTexture* texture = QXSymbol::coverageTexture(cover, w, h, color);
    // Keeps the cache bounded, since each new size or colour adds an entry. When 256 textures are
    // held, all of them are dropped at once and the new one becomes the only entry. The new
    // texture is not in the map yet at this point, so it survives the clearing and can be
    // returned.
    if (cache.size() >= 256) {
        // Gives up the cache's reference alone. A render node that still shows one of these
        // textures holds its own reference, so pictures already recorded are not disturbed.
        for (auto& [k, t] : cache) g_object_unref(t);
        cache.clear();
    }
    // The reference that came with the new texture passes to the cache here, which is why nothing
    // is released on the way out.
    cache.emplace(key, texture);
    return texture;
}

}  // namespace

// Builds a texture in which each pixel has the same colour and only alpha varies with the
// coverage. It expects w × h coverage bytes, row after row without padding, and colour components
// between 0 and 1. The caller owns the result; render gives that ownership to the cache.
GdkTexture* QXSymbol::coverageTexture(const std::vector<std::uint8_t>& coverage, int w, int h, QXColor color) {
    GByteArray* out = g_byte_array_sized_new(static_cast<guint>(w * h * 4));
    // The call above only reserves memory and leaves the length at zero. Setting the size makes
    // the bytes count as content, so they are included when the array is turned into a GBytes. A
    // 32 × 32 picture takes 32 × 32 × 4 = 4096 bytes.
    g_byte_array_set_size(out, static_cast<guint>(w * h * 4));
    // Components are rounded and not cut off, so 0.5 becomes 127.5 and then 128. A component
    // outside 0 to 1 would not fit the byte it is stored in.
    const guint8 cr = static_cast<guint8>(std::lround(color.r * 255)), cg = static_cast<guint8>(std::lround(color.g * 255)),
                 cb = static_cast<guint8>(std::lround(color.b * 255));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels are packed four bytes apart with no gap between rows, which matches the
            // stride of w × 4 given to the texture below.
            guint8* o = out->data + (y * w + x) * 4;
            o[0] = cr;
            o[1] = cg;
            o[2] = cb;
            // Coverage is already on the 0 to 255 scale, so it is multiplied by the colour's alpha
            // alone. Coverage 128 at alpha 0.5 gives 64, and full coverage gives 127.5, rounded to
            // 128. The colour bytes are left undimmed because the texture format used below is the
            // straight one, not premultiplied.
            o[3] = static_cast<guint8>(std::lround(coverage[static_cast<size_t>(y) * w + x] * color.a));
        }
    // The buffer moves into the GBytes and the array itself is freed, so neither the array nor a
    // pointer to it may be used from here on.
    GBytes* bytes = g_byte_array_free_to_bytes(out);
    GdkTexture* texture = gdk_memory_texture_new(w, h, GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(w * 4));
    // The texture keeps its own reference to the bytes, so dropping this one leaves its pixels in
    // place.
    g_bytes_unref(bytes);
    return texture;
}

// Tells whether the table has an entry, not whether it can be rasterised here; draw can still
// answer false for a name that exists.
bool QXSymbol::exists(std::string_view name) { return table().find(name) != table().end(); }

std::vector<std::string> QXSymbol::names() {
    std::vector<std::string> out;
    // The map is walked in key order, so the names come out sorted and each appears once, whatever
    // order the entries were written in; accessibility comes first.
    for (const auto& [k, v] : table()) out.push_back(k);
    return out;
}

// The view points into the static table, so it needs no copy to stay good, and nothing has to be
// freed.
std::string_view QXSymbol::svg(std::string_view name) {
    auto it = table().find(name);
    // An unknown name gives an empty view. No entry in the table has an empty drawing, so
    // emptiness is enough to tell the two cases apart.
    return it == table().end() ? std::string_view() : std::string_view(it->second);
}

// Gives the untinted coverage, rasterised anew at each call because only finished textures are
// cached. Pixel counts of zero or less are refused before they can reach the rasterisers.
std::vector<std::uint8_t> QXSymbol::coverage(std::string_view name, int pixels) {
    auto it = table().find(name);
    if (it == table().end() || pixels <= 0) return {};
    // The size is asked for only because coverageOf reports it, and the caller does not get it.
    // For the square drawings in the table it is the requested number on both sides.
    int w = 0, h = 0;
    return coverageOf(it->second, pixels, w, h);
}

namespace {

// The symbol `name` framed `size` × `size` centred in `box`, and its drawing
// rasterised for that size in `color`; none for an unknown name.
GdkTexture* framed(std::string_view name, const QXRect& box, double size, QXColor color, graphene_rect_t& bounds) {
    // Does the work both draw overloads share. The returned texture is borrowed from the cache,
    // and bounds is written only after the name and size have passed the test below, so a caller
    // must look at the result before it uses the rectangle.
    auto it = table().find(name);
    // The negated comparison turns away NaN along with zero and negative sizes, so the pixel count
    // below is at least 1 for a positive raster scale.
    if (it == table().end() || !(size > 0)) return nullptr;
    // The raster is finer or coarser than the layout size by the shared path scale, and rounding
    // up keeps it from falling short. Were that factor 2, a size of 16 would be drawn from 32
    // pixels and a size of 16.2 from 33. The count is also part of the cache key, so sizes that
    // round to the same number share one texture.
    const int pixels = static_cast<int>(std::ceil(size * QXPaint::pathRasterScale));
    // The box only supplies the centre; its own width and height neither clip nor scale the
    // symbol. In a box centred at 50, a symbol of size 16 spans 42 to 58, and in a box smaller
    // than the symbol it sticks out evenly on both sides.
    bounds = GRAPHENE_RECT_INIT(static_cast<float>(box.midX() - size / 2), static_cast<float>(box.midY() - size / 2),
                                static_cast<float>(size), static_cast<float>(size));
    return render(name, it->second, pixels, color);
}

}  // namespace

// Places the cached texture straight into the snapshot, for callers that have no widget at hand.
// False means that nothing was appended, so the snapshot is as it was and the caller can draw
// something else instead.
bool QXSymbol::draw(Gtk::Snapshot& s, std::string_view name, const QXRect& box, double size, QXColor color) {
    graphene_rect_t bounds;
    GdkTexture* texture = framed(name, box, size, color, bounds);
    if (!texture) return false;
    // The snapshot takes its own reference to the texture, so a later emptying of the cache cannot
    // pull it out of the recorded picture. The texture is stretched from its raster size to the
    // bounds.
    gtk_snapshot_append_texture(s.gobj(), texture, &bounds);
    return true;
}

// Same lookup and placing as the overload without an owner, but the picture goes in as a node that
// textureNode makes for the given widget.
bool QXSymbol::draw(Gtk::Snapshot& s, const Gtk::Widget& owner, std::string_view name, const QXRect& box,
                    double size, QXColor color) {
    graphene_rect_t bounds;
    GdkTexture* texture = framed(name, box, size, color, bounds);
    if (!texture) return false;
    // The cast is there because textureNode takes a plain GtkWidget pointer, while the owner
    // arrives as const and so yields a const one.
    GskRenderNode* node = textureNode(const_cast<GtkWidget*>(owner.gobj()), texture, bounds);
    gtk_snapshot_append_node(s.gobj(), node);
    // Appending took a reference of its own, so the one that came with the new node has to be
    // given back here, or a node would be left over from each draw.
    gsk_render_node_unref(node);
    return true;
}

}  // namespace qx
