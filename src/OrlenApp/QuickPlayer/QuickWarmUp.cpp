/*
 * Puts one question each to the VA-API driver and the PulseAudio server on a detached thread, then
 * marks in the timing log which of them answered. The answers themselves are dropped there; only
 * whether one came is used. Each query opens its own connection and closes it before returning, so
 * nothing is shared between them.
 */
#include "OrlenApp/QuickPlayer/QuickWarmUp.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <pulse/pulseaudio.h>
#include <va/va.h>
#include <va/va_drm.h>

#include "OrlenApp/QuickPlayer/QuickTiming.hpp"
#include "Platform/FileDescriptor.hpp"

namespace orlen::QuickWarmUp {

std::optional<std::string> firstRenderNode() {
    std::error_code error;
    std::vector<std::string> nodes;
    // With `error` given, a missing or unreadable folder makes an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        auto name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0) nodes.push_back(entry.path().string());
    }
    if (nodes.empty()) return std::nullopt;
    // Folders list their entries in no fixed order; sorting makes the choice repeatable,
    // renderD128 before renderD129.
    std::sort(nodes.begin(), nodes.end());
    return nodes.front();
}

std::optional<bool> vaapiDecodesH264(const std::string& node) {
    // Declared before the display, so the descriptor is still open when vaTerminate() runs.
    auto fd = FileDescriptor::openDevice(node);
    if (!fd) return std::nullopt;
    std::optional<bool> answer;
    if (VADisplay display = vaGetDisplayDRM(fd.get())) {
        // No messages from libva on the application's error stream.
        vaSetErrorCallback(display, nullptr, nullptr);
        vaSetInfoCallback(display, nullptr, nullptr);
        int major = 0, minor = 0;
        if (vaInitialize(display, &major, &minor) == VA_STATUS_SUCCESS) {
            std::vector<VAProfile> profiles(static_cast<std::size_t>(std::max(1, vaMaxNumProfiles(display))));
            int count = 0;
            if (vaQueryConfigProfiles(display, profiles.data(), &count) == VA_STATUS_SUCCESS) {
                // The array was sized for the most profiles possible; only the first `count` were
                // filled in.
                profiles.resize(static_cast<std::size_t>(std::max(0, count)));
                answer = std::any_of(profiles.begin(), profiles.end(), [](VAProfile p) {
                    return p == VAProfileH264Main || p == VAProfileH264High || p == VAProfileH264ConstrainedBaseline;
                });
            }
            vaTerminate(display);
        }
    }
    return answer;
}

namespace {
struct PulseQuery {
    // Set on any reply, even one without a sink name, so that the loop does not wait out its
    // deadline.
    bool done = false;
    std::optional<std::string> sink;
};
}  // namespace

std::optional<std::string> pulseDefaultSink() {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return std::nullopt;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Orlen Player warm-up");
    PulseQuery query;
    // Without autospawn, a server that is not running is not started just for this query.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        bool asked = false;
        while (!query.done && std::chrono::steady_clock::now() < until) {
            auto state = pa_context_get_state(context);
            // A failed or closed connection never becomes ready, so waiting on would only use up
            // the two seconds.
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && !asked) {
                asked = true;
                pa_operation* op = pa_context_get_server_info(
                    context,
                    [](pa_context*, const pa_server_info* info, void* data) {
                        auto* q = static_cast<PulseQuery*>(data);
                        if (info && info->default_sink_name) q->sink = info->default_sink_name;
                        q->done = true;
                    },
                    &query);
                // Letting go of the operation does not cancel it. Its callback runs inside the
                // dispatch below, while `query` is still alive.
                if (op) pa_operation_unref(op);
                else break;
            }
            // Never blocks for long: the deadline is checked every 50 ms.
            pa_mainloop_prepare(loop, 50 * 1000);
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
        pa_context_disconnect(context);
    }
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    return query.sink;
}

std::string doneLine(bool vaapi, bool pulse) {
    std::string parts;
    if (vaapi) parts = "VA-API";
    // Gives "VA-API, PulseAudio" when both answered, without a leading comma when only the second
    // did.
    if (pulse) parts += parts.empty() ? "PulseAudio" : ", PulseAudio";
    return "warm-up done (" + (parts.empty() ? std::string("nothing answered") : parts) + ")";
}

void start(std::shared_ptr<QuickTiming> timing) {
    std::thread([timing = std::move(timing)] {
        bool vaapi = false;
        // A driver that answers "no H.264" still counts as having answered.
        if (auto node = firstRenderNode()) vaapi = vaapiDecodesH264(*node).has_value();
        bool pulse = pulseDefaultSink().has_value();
        if (timing) timing->mark(doneLine(vaapi, pulse));
    }).detach();
}

}  // namespace orlen::QuickWarmUp
