/*
 * Turns PulseAudio's asynchronous client API into blocking calls that list the sinks, name the
 * default one and change it. The three calls take the same path: the mutex, the loop's lock, a
 * Heartbeat, a ready context, then one operation whose callback fills a struct on the caller's
 * stack and sets its flag. Callbacks run on the loop's thread with the loop's lock held, so the
 * flag and the results need no guard of their own. Sorting a sink into a kind and reading a
 * monitor's name are plain string work that needs no server.
 */
#include "OrlenApp/Television/AudioOutputs.hpp"

#include <chrono>
#include <mutex>

#include <pulse/pulseaudio.h>

namespace orlen {

namespace {

// Counts for one wait, not for one call: a call that must connect first can wait up to 5 s for the
// connection and another 5 s for the answer.
constexpr auto kAnswerLimit = std::chrono::seconds(5);

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A missing list or key reads as an empty string, which matches none of the tests in kindOf.
std::string property(const pa_proplist* list, const char* key) {
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? value : "";
}

}  // namespace

// The threaded main loop and its context. Calls take the loop's lock, start
// an operation and wait for its callback or for the context to fail.
struct AudioOutputs::Connection {
    std::optional<std::string> server;
    // Null when the loop could not be made or its thread not started; the public calls then give
    // up before taking a lock.
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // The loop's lock is not enough for this: waiting on the loop releases it, and a second caller
    // could then get in and drop the context the first is still using.
    std::mutex calls;  // one caller at a time

    explicit Connection(std::optional<std::string> s) : server(std::move(s)) {
        loop = pa_threaded_mainloop_new();
        if (loop && pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
    }
    // The context has to go while the loop exists and its lock is held. Stopping joins the loop's
    // thread, so the lock must be released first or the two would wait for each other.
    ~Connection() {
        if (!loop) return;
        pa_threaded_mainloop_lock(loop);
        dropContext();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    void dropContext() {
        if (!context) return;
        // Cleared first, because disconnecting changes the state and would call stateChanged once
        // more.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    static void stateChanged(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<Connection*>(self)->loop, 0);
    }

    // Waits on the loop (its lock held) until `done` or the limit.
    template <typename Done>
    bool waitFor(Done&& done) {
        // The steady clock keeps the limit right when the wall time is changed during a wait.
        const auto end = std::chrono::steady_clock::now() + kAnswerLimit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            // A dead connection ends the wait at once instead of using up the limit, since no
            // answer can come over it any more.
            if (context) {
                auto state = pa_context_get_state(context);
                if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return false;
            }
            // Woken by every signal; a timer event wakes the loop at least every 100 ms.
            pa_threaded_mainloop_wait(loop);
        }
        return true;
    }

    // A ready context (the loop's lock held), connecting when needed.
    bool ready() {
        if (!loop) return false;
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY) return true;
        // A context that failed or ended cannot connect again, so it is thrown away and a new one
        // made. This is how a later call recovers after the server restarted.
        dropContext();
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orlen Player");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Orlen Player", props);
        pa_proplist_free(props);
        if (!context) return false;
        pa_context_set_state_callback(context, &Connection::stateChanged, this);
        // Without autospawn, a missing server makes the connection fail instead of starting one. A
        // null name lets the library pick the user's server.
        if (pa_context_connect(context, server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContext();
            return false;
        }
        // The failed states end the wait too, so readiness is checked again afterwards. After a
        // timeout the && stops before that second check, and the half-made context is dropped so
        // that the next call starts afresh.
        bool ok = waitFor([&] {
            auto state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
        }) && pa_context_get_state(context) == PA_CONTEXT_READY;
        if (!ok) dropContext();
        return ok;
    }

    // Runs `start` (which begins an operation whose callback sets `finished`),
    // then waits for it.
    template <typename Start>
    bool run(bool& finished, Start&& start) {
        pa_operation* op = start();
        if (!op) return false;
        bool ok = waitFor([&] { return finished; });
        // A cancelled operation no longer calls back. Without this, a late answer would write into
        // the caller's struct after its stack frame is gone.
        if (!ok) pa_operation_cancel(op);
        pa_operation_unref(op);
        return ok;
    }

    // Keeps the loop waking while a call waits, so that the limit is seen.
    struct Heartbeat {
        // Made and destroyed with the loop's lock held, as it adds and removes an event on the
        // loop that the other thread runs.
        Connection& c;
        pa_time_event* event = nullptr;
        static const struct timeval* soon() {
            // One buffer per thread, because the constructor runs on the caller's thread and beat
            // on the loop's. The pointer holds good until the same thread asks again.
            static thread_local struct timeval at;
            pa_gettimeofday(&at);
            pa_timeval_add(&at, 100 * PA_USEC_PER_MSEC);
            return &at;
        }
        static void beat(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
            auto* c = static_cast<Connection*>(self);
            pa_threaded_mainloop_signal(c->loop, 0);
            // A time event fires once, so it is set again for the next 100 ms.
            api->time_restart(e, soon());
        }
        explicit Heartbeat(Connection& conn) : c(conn) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(c.loop);
            event = api->time_new(api, soon(), &Heartbeat::beat, &c);
        }
        ~Heartbeat() {
            if (event) pa_threaded_mainloop_get_api(c.loop)->time_free(event);
        }
    };
};

AudioOutputs::AudioOutputs(std::optional<std::string> server)
    : connection_(std::make_unique<Connection>(std::move(server))) {}

// Defined here, where Connection is complete; the unique_ptr could not destroy it from the header.
AudioOutputs::~AudioOutputs() = default;

AudioOutputs::Kind AudioOutputs::kindOf(const Facts& f) {
    // The first match wins, so the order matters: a Bluetooth sink whose form factor is "internal"
    // is still bluetooth, not builtIn. The comparisons are case-sensitive.
    if (f.bus == "bluetooth" || contains(f.api, "bluez")) return Kind::bluetooth;
    if (f.sinkName.starts_with("raop") || f.api == "raop") return Kind::airPlay;
    const std::string& port = f.activePort;
    if (contains(port, "hdmi") || contains(f.profile, "hdmi") || contains(port, "displayport") ||
        contains(f.profile, "displayport")) {
        // The port outweighs the profile: port "hdmi-output-0" with a profile naming displayport
        // gives hdmi, while the same profile with an empty port gives displayPort.
        bool displayPort = contains(port, "displayport") || (contains(f.profile, "displayport") && !contains(port, "hdmi"));
        return displayPort ? Kind::displayPort : Kind::hdmi;
    }
    if (f.formFactor == "internal") return Kind::builtIn;
    if (f.deviceClass == "abstract") return Kind::virtualDevice;
    return Kind::other;
}

std::optional<std::string> AudioOutputs::monitorName(const std::string& description) {
    if (description.empty() || description.back() != ')') return std::nullopt;
    auto open = description.rfind('(');
    // Refuses empty brackets: "HDMI ()" has 7 characters and its bracket at 5, and 5 + 2 > 6.
    // "HDMI (TV)" has 9 with the bracket at 5, so 2 characters from position 6 are taken: "TV".
    if (open == std::string::npos || open + 2 > description.size() - 1) return std::nullopt;
    return description.substr(open + 1, description.size() - open - 2);
}

std::optional<std::vector<AudioOutputs::Device>> AudioOutputs::list() {
    Connection& c = *connection_;
    std::lock_guard calls(c.calls);
    if (!c.loop) return std::nullopt;
    pa_threaded_mainloop_lock(c.loop);
    // Lives on this stack frame, which is sound because run returns only after the last callback
    // or after cancelling the operation.
    struct Gather {
        Connection* c;
        std::vector<Device> devices;
        bool finished = false;
    } gather{&c, {}, false};
    bool ok = false;
    {
        // Starts before ready, so that the wait for the connection sees its limit too; the inner
        // scope ends it before the lock is released.
        Connection::Heartbeat beat(c);
        ok = c.ready() && c.run(gather.finished, [&] {
            return pa_context_get_sink_info_list(
                c.context,
                [](pa_context*, const pa_sink_info* info, int eol, void* self) {
                    auto* g = static_cast<Gather*>(self);
                    // Called once per sink with eol 0, then a last time without a sink; that last
                    // call finishes the wait.
                    if (eol != 0 || !info) {
                        g->finished = true;
                        pa_threaded_mainloop_signal(g->c->loop, 0);
                        return;
                    }
                    // The strings are copied because the server's data is valid only during this
                    // callback.
                    Facts facts;
                    facts.sinkName = info->name ? info->name : "";
                    facts.bus = property(info->proplist, PA_PROP_DEVICE_BUS);
                    facts.api = property(info->proplist, PA_PROP_DEVICE_API);
                    facts.formFactor = property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
                    facts.deviceClass = property(info->proplist, PA_PROP_DEVICE_CLASS);
                    facts.profile = property(info->proplist, PA_PROP_DEVICE_PROFILE_NAME);
                    if (info->active_port) {
                        facts.activePort = info->active_port->name ? info->active_port->name : "";
                        facts.portDescription = info->active_port->description ? info->active_port->description : "";
                    }
                    Device d;
                    d.uid = facts.sinkName;
                    d.kind = kindOf(facts);
                    std::string description = info->description ? info->description : facts.sinkName;
                    // Only a display port's brackets are read as a monitor's name. Other sinks,
                    // and ports without brackets, go by the sink's description, or by its name if
                    // it has none.
                    auto monitor = (d.kind == Kind::hdmi || d.kind == Kind::displayPort) ? monitorName(facts.portDescription)
                                                                                          : std::nullopt;
                    d.name = monitor.value_or(description);
                    g->devices.push_back(std::move(d));
                },
                &gather);
        });
    }
    pa_threaded_mainloop_unlock(c.loop);
    if (!ok) return std::nullopt;
    // Moved explicitly, since returning a member of a local would copy the vector.
    return std::move(gather.devices);
}

std::optional<std::string> AudioOutputs::defaultUid() {
    Connection& c = *connection_;
    std::lock_guard calls(c.calls);
    if (!c.loop) return std::nullopt;
    pa_threaded_mainloop_lock(c.loop);
    struct Answer {
        Connection* c;
        std::optional<std::string> name;
        bool finished = false;
    } answer{&c, std::nullopt, false};
    bool ok = false;
    {
        Connection::Heartbeat beat(c);
        ok = c.ready() && c.run(answer.finished, [&] {
            return pa_context_get_server_info(
                c.context,
                [](pa_context*, const pa_server_info* info, void* self) {
                    auto* a = static_cast<Answer*>(self);
                    // An empty or missing name leaves the answer unset, so the caller gets none
                    // both when no server answers and when the server names no default.
                    if (info && info->default_sink_name && *info->default_sink_name) a->name = info->default_sink_name;
                    a->finished = true;
                    pa_threaded_mainloop_signal(a->c->loop, 0);
                },
                &answer);
        });
    }
    pa_threaded_mainloop_unlock(c.loop);
    if (!ok) return std::nullopt;
    return answer.name;
}

// Takes the sink's name, as list gives it in uid. False covers no loop, no connection, no answer
// in time and a refusal by the server.
bool AudioOutputs::setDefault(const std::string& uid) {
    Connection& c = *connection_;
    std::lock_guard calls(c.calls);
    if (!c.loop) return false;
    pa_threaded_mainloop_lock(c.loop);
    struct Answer {
        Connection* c;
        bool success = false;
        bool finished = false;
    } answer{&c, false, false};
    bool ok = false;
    {
        Connection::Heartbeat beat(c);
        ok = c.ready() && c.run(answer.finished, [&] {
            return pa_context_set_default_sink(
                c.context, uid.c_str(),
                [](pa_context*, int success, void* self) {
                    auto* a = static_cast<Answer*>(self);
                    a->success = success != 0;
                    a->finished = true;
                    pa_threaded_mainloop_signal(a->c->loop, 0);
                },
                &answer);
        });
    }
    pa_threaded_mainloop_unlock(c.loop);
    return ok && answer.success;
}

}  // namespace orlen
