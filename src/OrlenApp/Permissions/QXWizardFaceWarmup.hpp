#pragma once
// The wizard's text faces loaded ahead of its first window. The first time
// a font map sets text at a size and weight it finds, opens and hints that
// face, several milliseconds each; the checklist's first frame needs ten of
// them. Started once the wizard is configured, a worker loads them into a
// font map of its own, in a context like the toolkit labels' (the display's
// font options, resolution and family); the window takes that map when it
// opens: the worker stops after the face it is on and the map is the
// window's from then on, with whatever faces it has by then. Start, take and
// stop on the main loop.
#include <glibmm/refptr.h>
#include <pangomm/fontdescription.h>
#include <pangomm/fontmap.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <span>
#include <thread>

namespace qx {

struct QXWizardFace {
    double size;
    Pango::Weight weight;
};

class QXWizardFaceWarmup {
public:
    // The faces the checklist's first frame sets its text in, first used first.
    static std::span<const QXWizardFace> checklistFaces();
    // Lays out one face's text in `context` on the worker; empty: the
    // screens' copy letters at that face.
    using Lay = std::function<void(PangoContext* context, const QXWizardFace& face)>;

    explicit QXWizardFaceWarmup(Lay lay = {});
    ~QXWizardFaceWarmup();
    QXWizardFaceWarmup(const QXWizardFaceWarmup&) = delete;
    QXWizardFaceWarmup& operator=(const QXWizardFaceWarmup&) = delete;

    // Starts the worker once; later calls do nothing. Without a display
    // nothing starts.
    void start();
    // The worker's font map once it has stopped (after the face it is on);
    // null when it never started. The same map on every call.
    Glib::RefPtr<Pango::FontMap> take();
    bool started() const { return worker_.joinable() || map_; }
    // Whether `take` has asked the worker to stop.
    bool stopping() const { return cancel_.load(); }
    // Faces laid out so far.
    std::size_t laid() const { return laid_.load(); }

private:
    void stop();

    Lay lay_;
    Glib::RefPtr<Pango::FontMap> map_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::atomic<std::size_t> laid_{0};
    bool started_ = false;
};

}  // namespace qx
