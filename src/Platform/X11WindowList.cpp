/*
 * Keeps one xcb connection and its atoms between calls, and reads the window list and each
 * window's details afresh on every call. A broken connection is dropped and replaced at the start
 * of a call. Sending all detail requests before reading replies costs about one round trip instead
 * of several for each window. Each reply is checked by itself, so a window that closes meanwhile
 * loses only its own fields and stays in the result.
 */
#include "Platform/X11WindowList.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace orlen {

namespace {

// xcb allocates replies with malloc and leaves freeing them to the caller.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// Waits for a round trip, so it is called only when connecting. The 0 asks the server to create a
// missing atom; a failed request gives XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

// The atoms belong to one server session, so they live and go with the connection and are interned
// again after a reconnect.
struct X11WindowList::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t stacking = 0, pid = 0, state = 0, above = 0;
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
};

X11WindowList::X11WindowList(std::string display) : display_(std::move(display)) {}
X11WindowList::~X11WindowList() = default;

std::vector<X11WindowList::Window> X11WindowList::windows() {
    if (c_ && xcb_connection_has_error(c_->c)) c_.reset();
    if (!c_) {
        auto conn = std::make_unique<Connection>();
        int screen = 0;
        conn->c = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screen);
        // xcb_connect returns an object even when it fails, and that too must be disconnected;
        // Connection's destructor does so on this return.
        if (!conn->c || xcb_connection_has_error(conn->c)) return {};
        auto it = xcb_setup_roots_iterator(xcb_get_setup(conn->c));
        // The screen number comes from the display name: ":0.1" gives 1, so one step is made. A
        // number past the last screen leaves nothing to read and gives an empty list.
        for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) return {};
        conn->root = it.data->root;
        conn->stacking = internAtom(conn->c, "_NET_CLIENT_LIST_STACKING");
        conn->pid = internAtom(conn->c, "_NET_WM_PID");
        conn->state = internAtom(conn->c, "_NET_WM_STATE");
        conn->above = internAtom(conn->c, "_NET_WM_STATE_ABOVE");
        c_ = std::move(conn);
    }
    xcb_connection_t* c = c_->c;
    // The length counts 32-bit units, so at most 4096 windows are read.
    Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        c, xcb_get_property(c, 0, c_->root, c_->stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    // A property that is not set comes back with format 0 and no type, and ends here.
    if (!list || list->format != 32 || list->type != XCB_ATOM_WINDOW) return {};
    const int n = xcb_get_property_value_length(list.get()) / 4;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));

    struct Cookies {
        xcb_get_property_cookie_t pid, wmClass, state;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    std::vector<Cookies> cookies(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // With 3 windows, i = 0 takes ids[2], the topmost.
        const xcb_window_t w = ids[n - 1 - i];  // the list is bottom first
        cookies[size_t(i)] = {
            xcb_get_property(c, 0, w, c_->pid, XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            xcb_get_property(c, 0, w, c_->state, XCB_ATOM_ATOM, 0, 64),
            xcb_get_geometry(c, w),
            xcb_translate_coordinates(c, w, c_->root, 0, 0),
        };
    }
    std::vector<Window> out;
    out.reserve(size_t(n));
    // Replies are taken in the order of the requests, so `out` keeps the front-to-back order. With
    // a null error pointer, an error such as a closed window just gives a null reply.
    for (const auto& k : cookies) {
        Window win;
        Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, k.pid, nullptr));
        // Format and length are checked before the value is read as a 32-bit number; otherwise
        // `pid` stays empty.
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4)
            win.pid = int(*static_cast<const uint32_t*>(xcb_get_property_value(pid.get())));
        Reply<xcb_get_property_reply_t> cls(xcb_get_property_reply(c, k.wmClass, nullptr));
        if (cls && cls->format == 8) {
            const char* v = static_cast<const char*>(xcb_get_property_value(cls.get()));
            const size_t len = size_t(xcb_get_property_value_length(cls.get()));
            const std::string all(v, len);
            // WM_CLASS holds two strings, each ended by a zero byte: "xterm\0XTerm\0" splits at 5
            // into "xterm" and "XTerm". Without a zero byte the whole text is the instance and the
            // class stays empty.
            const size_t nul = all.find('\0');
            win.instance = all.substr(0, nul);
            if (nul != std::string::npos) {
                const std::string rest = all.substr(nul + 1);
                win.className = rest.substr(0, rest.find('\0'));
            }
        }
        Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, k.state, nullptr));
        if (state && state->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
            const int count = xcb_get_property_value_length(state.get()) / 4;
            for (int j = 0; j < count; ++j)
                if (atoms[j] == c_->above) win.above = true;
        }
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, k.geometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, k.origin, nullptr));
        // The position in the geometry reply is relative to the parent, which is often a window
        // manager's frame, so only the size is taken from it. The position is the window's own
        // corner (0, 0) translated to the root.
        if (geometry && origin) {
            win.x = origin->dst_x;
            win.y = origin->dst_y;
            win.width = geometry->width;
            win.height = geometry->height;
            win.hasFrame = true;
        }
        out.push_back(std::move(win));
    }
    return out;
}

}  // namespace orlen
