#include "Television/ScreenUnmirror.hpp"

#include <algorithm>

#include <gdk/gdk.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "Shell/DisplayRoster.hpp"

namespace orlen {

std::optional<bool> ScreenUnmirror::x11(const std::string& connector) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display) || connector.empty()) return std::nullopt;
    Display* d = gdk_x11_display_get_xdisplay(display);
    const Window root = DefaultRootWindow(d);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
    if (!res) return std::nullopt;
    std::optional<bool> result;
    RROutput output = None;
    XRROutputInfo* info = nullptr;
    for (int i = 0; i < res->noutput && !info; ++i) {
        XRROutputInfo* o = XRRGetOutputInfo(d, res, res->outputs[i]);
        if (o && DisplayRoster::kernelConnector(std::string(o->name, o->nameLen)) == connector) {
            output = res->outputs[i];
            info = o;
        } else if (o) {
            XRRFreeOutputInfo(o);
        }
    }
    if (info && info->nmode > 0) {
        // Right of everything shown now; a CRTC this output can use that
        // drives nothing else.
        int right = 0, bottom = 0;
        RRCrtc free = None;
        for (int i = 0; i < res->ncrtc; ++i) {
            XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, res->crtcs[i]);
            if (!c) continue;
            if (c->noutput > 0 && !std::count(c->outputs, c->outputs + c->noutput, output)) {
                right = std::max(right, c->x + static_cast<int>(c->width));
                bottom = std::max(bottom, c->y + static_cast<int>(c->height));
            } else if (free == None && std::count(info->crtcs, info->crtcs + info->ncrtc, res->crtcs[i]) &&
                       (c->noutput == 0 || (c->noutput == 1 && c->outputs[0] == output))) {
                free = res->crtcs[i];
            }
            XRRFreeCrtcInfo(c);
        }
        const RRMode mode = info->modes[0];
        unsigned width = 0, height = 0;
        for (int m = 0; m < res->nmode; ++m)
            if (res->modes[m].id == mode) {
                width = res->modes[m].width;
                height = res->modes[m].height;
            }
        if (free != None && width && height) {
            int minW, minH, maxW, maxH;
            XRRGetScreenSizeRange(d, root, &minW, &minH, &maxW, &maxH);
            const int w = right + static_cast<int>(width), h = std::max(bottom, static_cast<int>(height));
            if (w <= maxW && h <= maxH) {
                XGrabServer(d);
                if (w > DisplayWidth(d, DefaultScreen(d)) || h > DisplayHeight(d, DefaultScreen(d)))
                    XRRSetScreenSize(d, root, std::max(w, DisplayWidth(d, DefaultScreen(d))),
                                     std::max(h, DisplayHeight(d, DefaultScreen(d))),
                                     DisplayWidthMM(d, DefaultScreen(d)), DisplayHeightMM(d, DefaultScreen(d)));
                RROutput outputs[] = {output};
                result = XRRSetCrtcConfig(d, res, free, CurrentTime, right, 0, mode, RR_Rotate_0, outputs, 1) ==
                         RRSetConfigSuccess;
                XUngrabServer(d);
                XSync(d, False);
            } else {
                result = false;
            }
        } else {
            result = false;
        }
    }
    if (info) XRRFreeOutputInfo(info);
    XRRFreeScreenResources(res);
    return result;
}

}  // namespace orlen
