// Ending mirroring through GNOME's display configuration service: the layout
// asked for from the service's current state, and the whole move against a
// python-dbusmock stand-in on a bus of the test's own, which records the
// layouts it is asked for.
#include <gtest/gtest.h>

#include "OrlenApp/Television/ScreenUnmirror.hpp"
#include "support/MockBus.hpp"

namespace orlen {
namespace {

using test::MockBus;

// Checks how a mirrored television is given a place of its own, first as a pure calculation and
// then over D-Bus. The calculation cases turn text into a state variant, hand it to `mutterPlan`
// and flatten the resulting request with `summary`, so that a layout compares as one string. The
// bus cases let `mutter` talk to the mock service and read the recorded requests back through the
// same `summary`. A case that wants an answer from the service has to call `serve` before
// `mutter`.
constexpr const char* kMutter = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kMutterPath = "/org/gnome/Mutter/DisplayConfig";
// The text in `state` has untyped numbers and empty `{}`, so the parser needs this type to settle
// them. `serve` declares the same signature without the outer brackets; the two have to change
// together.
constexpr const char* kStateType = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})";

// The laptop's panel, a television on HDMI-1 and a monitor on DP-2, each
// with its preferred and current mode; `logical` is the layout now.
bus::VariantPtr state(int layoutMode, const std::string& logical) {
    // The panel and the television both run 1280x720 while they prefer something larger. The
    // expected plans keep the panel at its current mode but move the television to its preferred
    // 3840x2160 at scale 2, so a mix-up of current and preferred modes shows in the result.
    const std::string text =
        "(7, [(('eDP-1', 'BOE', 'a', '0'), [('2560x1600', 2560, 1600, 60.0, 2.0, [1.0, 2.0], {'is-preferred': <true>}),"
        " ('1280x720', 1280, 720, 60.0, 1.0, [1.0], {'is-current': <true>})], {}),"
        " (('HDMI-1', 'SNY', 'b', '1'), [('3840x2160', 3840, 2160, 60.0, 2.0, [1.0, 2.0], {'is-preferred': <true>}),"
        " ('1280x720', 1280, 720, 60.0, 1.0, [1.0], {'is-current': <true>})], {}),"
        " (('DP-2', 'DEL', 'c', '2'), [('1920x1080', 1920, 1080, 60.0, 1.0, [1.0], {'is-preferred': <true>, "
        "'is-current': <true>})], {})], " +
        logical + ", {'layout-mode': <uint32 " + std::to_string(layoutMode) + ">})";
    GError* raw = nullptr;
    bus::VariantPtr v(g_variant_parse(G_VARIANT_TYPE(kStateType), text.c_str(), nullptr, nullptr, &raw));
    bus::ErrorPtr error(raw);
    EXPECT_FALSE(error) << (error ? error->message : "");
    return bus::VariantPtr(v ? g_variant_ref_sink(v.release()) : nullptr);
}

// "serial method | x,y,scale,transform,P/-,connector:mode; ..."
std::string summary(GVariant* parameters) {
    if (!parameters) return "none";
    guint32 serial = 0, method = 0;
    GVariantIter* lms = nullptr;
    g_variant_get(parameters, "(uua(iiduba(ssa{sv}))@a{sv})", &serial, &method, &lms, nullptr);
    std::string out = std::to_string(serial) + " " + std::to_string(method) + " |";
    gint32 x, y;
    double scale;
    guint32 transform;
    gboolean primary;
    GVariantIter* specs = nullptr;
    bool first = true;
    // `g_variant_iter_next` allocates a new `specs` iterator for each logical monitor and, unlike
    // `g_variant_iter_loop`, does not free it, hence the free at the end of the body.
    while (g_variant_iter_next(lms, "(iiduba(ssa{sv}))", &x, &y, &scale, &transform, &primary, &specs)) {
        // The scale is cut to a whole number: 2.0 prints as 2, and 1.5 would print as 1, so this
        // form suits cases with whole scales.
        out += std::string(first ? " " : "; ") + std::to_string(x) + "," + std::to_string(y) + "," +
               std::to_string(int(scale)) + "," + std::to_string(transform) + "," + (primary ? "P" : "-");
        first = false;
        const gchar *connector = nullptr, *mode = nullptr;
        while (g_variant_iter_next(specs, "(&s&s@a{sv})", &connector, &mode, nullptr))
            out += std::string(",") + connector + ":" + mode;
        g_variant_iter_free(specs);
    }
    g_variant_iter_free(lms);
    return out;
}

const char* kPanelRow = "('eDP-1', 'BOE', 'a', '0')";
const char* kTvRow = "('HDMI-1', 'SNY', 'b', '1')";
const char* kDell = "('DP-2', 'DEL', 'c', '2')";

// Writes one logical monitor as variant text, for instance `(0, 0, 1.000000, uint32 0, true,
// [...], {})`. Two entries in `monitors` mean that those two mirror each other.
std::string lm(int x, int y, double scale, int transform, bool primary, std::vector<const char*> monitors) {
    std::string out = "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(scale) + ", uint32 " +
                      std::to_string(transform) + ", " + (primary ? "true" : "false") + ", [";
    for (std::size_t i = 0; i < monitors.size(); ++i) out += (i ? ", " : "") + std::string(monitors[i]);
    return out + "], {})";
}

TEST(ScreenUnmirror, TheTelevisionGetsALogicalMonitorOfItsOwnForThisSession) {
    // The television goes to the right edge of the others. In the physical case the turned
    // 1920x1080 monitor at 1280 is 1080 wide, giving 1280 + 1080 = 2360. In the scaled logical
    // case the first monitor spans 1920 / 2 = 960, and the panel placed there ends at 960 + 1280 =
    // 2240. `HDMI-A-1` and `HDMI-1` both have to find the service's `HDMI-1`.
    struct Case {
        const char* what;
        int layoutMode;
        std::string logical;
        const char* connector;
        // Starts with the serial 7 taken from the state, then method 1, which Mutter treats as a
        // temporary configuration.
        std::string want;
    } cases[] = {
        {"mirrored on the primary, logical layout", 1, "[" + lm(0, 0, 1, 0, true, {kPanelRow, kTvRow}) + "]", "HDMI-A-1",
         "7 1 | 0,0,1,0,P,eDP-1:1280x720; 1280,0,2,0,-,HDMI-1:3840x2160"},
        {"physical layout: sizes unscaled, a turned monitor counts its height", 2,
         "[" + lm(0, 0, 2, 0, true, {kPanelRow, kTvRow}) + ", " + lm(1280, 0, 1, 1, false, {kDell}) + "]", "HDMI-A-1",
         "7 1 | 0,0,2,0,P,eDP-1:1280x720; 1280,0,1,1,-,DP-2:1920x1080; 2360,0,2,0,-,HDMI-1:3840x2160"},
        {"logical layout: a scaled monitor counts its logical width", 1,
         "[" + lm(0, 0, 2, 0, true, {kDell}) + ", " + lm(960, 0, 1, 0, false, {kPanelRow, kTvRow}) + "]", "HDMI-1",
         "7 1 | 0,0,2,0,P,DP-2:1920x1080; 960,0,1,0,-,eDP-1:1280x720; 2240,0,2,0,-,HDMI-1:3840x2160"},
        {"not shown at all: placed right of the others", 1, "[" + lm(0, 0, 1, 0, true, {kPanelRow}) + "]", "HDMI-A-1",
         "7 1 | 0,0,1,0,P,eDP-1:1280x720; 1280,0,2,0,-,HDMI-1:3840x2160"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = state(c.layoutMode, c.logical);
        ASSERT_TRUE(s);
        const auto plan = ScreenUnmirror::mutterPlan(s.get(), c.connector);
        EXPECT_TRUE(plan.known);
        EXPECT_FALSE(plan.alone);
        EXPECT_EQ(summary(plan.parameters.get()), c.want);
    }

    // Already its own, unknown to the compositor, or a reply of another shape:
    // nothing to ask.
    auto own = state(1, "[" + lm(0, 0, 1, 0, true, {kPanelRow}) + ", " + lm(1280, 0, 1, 0, false, {kTvRow}) + "]");
    // `known` and `alone` tell apart the two plans without a request: a television that already
    // has its own logical monitor, and a connector missing from the state.
    const auto alone = ScreenUnmirror::mutterPlan(own.get(), "HDMI-A-1");
    EXPECT_TRUE(alone.known && alone.alone && !alone.parameters);
    const auto unknown = ScreenUnmirror::mutterPlan(own.get(), "DP-9");
    EXPECT_FALSE(unknown.known || unknown.parameters);
    bus::VariantPtr other(g_variant_ref_sink(g_variant_new("(u)", 7u)));
    EXPECT_FALSE(ScreenUnmirror::mutterPlan(other.get(), "HDMI-A-1").known);
}

// GetCurrentState as the mirrored laptop and television above; the layouts
// asked for are recorded by the mock.
constexpr const char* kCurrentState = R"(ret = (dbus.UInt32(7),
 [(('eDP-1', 'BOE', 'a', '0'), [('2560x1600', 2560, 1600, 60.0, 2.0, [1.0, 2.0], {'is-preferred': True}),
   ('1280x720', 1280, 720, 60.0, 1.0, [1.0], {'is-current': True})], {}),
  (('HDMI-1', 'SNY', 'b', '1'), [('3840x2160', 3840, 2160, 60.0, 2.0, [1.0, 2.0], {'is-preferred': True}),
   ('1280x720', 1280, 720, 60.0, 1.0, [1.0], {'is-current': True})], {})],
 [(0, 0, 1.0, dbus.UInt32(0), True, [('eDP-1', 'BOE', 'a', '0'), ('HDMI-1', 'SNY', 'b', '1')], {})],
 {'layout-mode': dbus.UInt32(1)}))";

class MutterBus : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        connection = bus::connect(mock.address(), error);
        ASSERT_TRUE(connection) << error;
    }
    // `applyCode` is Python that the mock runs on each ApplyMonitorsConfig call: an empty string
    // answers with success, a `raise` answers with a D-Bus error. The object has to exist before
    // methods can be added to it.
    void serve(const char* applyCode) {
        mock.startObject(kMutter, kMutterPath, kMutter);
        mock.call(kMutter, kMutterPath, test::kMock, "AddMethod",
                  g_variant_new("(sssss)", kMutter, "GetCurrentState", "",
                                "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}", kCurrentState));
        mock.call(kMutter, kMutterPath, test::kMock, "AddMethod",
                  g_variant_new("(sssss)", kMutter, "ApplyMonitorsConfig", "uua(iiduba(ssa{sv}))a{sv}", "", applyCode));
    }
    // The layouts asked for, each as `summary` shows it.
    std::vector<std::string> asked() {
        std::vector<std::string> out;
        auto r = mock.call(kMutter, kMutterPath, test::kMock, "GetMethodCalls", g_variant_new("(s)", "ApplyMonitorsConfig"));
        if (!r) return out;
        bus::VariantPtr calls(g_variant_get_child_value(r.get(), 0));
        for (gsize i = 0; i < g_variant_n_children(calls.get()); ++i) {
            bus::VariantPtr call(g_variant_get_child_value(calls.get(), i));
            bus::VariantPtr args(g_variant_get_child_value(call.get(), 1));
            GVariantBuilder b;
            g_variant_builder_init(&b, G_VARIANT_TYPE_TUPLE);
            for (gsize a = 0; a < g_variant_n_children(args.get()); ++a) {
                // The mock keeps each argument boxed in a variant. Unboxing them into one tuple
                // restores the shape of the original call, which `summary` can then unpack.
                bus::VariantPtr boxed(g_variant_get_child_value(args.get(), a));
                g_variant_builder_add_value(&b, g_variant_get_variant(boxed.get()));
            }
            bus::VariantPtr tuple(g_variant_ref_sink(g_variant_builder_end(&b)));
            // `summary` unpacks with a fixed format that must match the type; another shape is
            // reported by its type string instead.
            out.push_back(g_variant_is_of_type(tuple.get(), G_VARIANT_TYPE("(uua(iiduba(ssa{sv}))a{sv})"))
                              ? summary(tuple.get())
                              : std::string("of type ") + g_variant_get_type_string(tuple.get()));
        }
        return out;
    }

    // Declared before `connection`, so the connection is released before the bus goes away.
    MockBus mock;
    bus::GPtr<GDBusConnection> connection;
};

// `mutter` answers in three ways: true for an accepted layout, false for a refused one, and no
// value when there is nobody to ask or the connector is unknown.
TEST_F(MutterBus, AnAcceptedLayoutEndsMirroringForTheSessionOnly) {
    serve("");
    std::string why;
    EXPECT_EQ(ScreenUnmirror::mutter(connection.get(), "HDMI-A-1", &why), std::optional<bool>(true)) << why;
    EXPECT_EQ(asked(), std::vector<std::string>{"7 1 | 0,0,1,0,P,eDP-1:1280x720; 1280,0,2,0,-,HDMI-1:3840x2160"});
    // A connector the compositor does not drive: no way to ask, nothing asked.
    EXPECT_EQ(ScreenUnmirror::mutter(connection.get(), "DP-7"), std::nullopt);
    EXPECT_EQ(asked().size(), 1u);
}

TEST_F(MutterBus, ARefusedLayoutIsAFailureWithItsReason) {
    serve("raise dbus.exceptions.DBusException('Logical monitors not adjacent', "
          "name='org.freedesktop.DBus.Error.InvalidArgs')");
    std::string why;
    EXPECT_EQ(ScreenUnmirror::mutter(connection.get(), "HDMI-A-1", &why), std::optional<bool>(false));
    EXPECT_NE(why.find("Logical monitors not adjacent"), std::string::npos) << why;
}

TEST_F(MutterBus, NoCompositorOnTheBusIsNoWayToAsk) {
    // `serve` was not called, so the name has no owner on the bus; a null connection has to give
    // the same answer.
    EXPECT_EQ(ScreenUnmirror::mutter(connection.get(), "HDMI-A-1"), std::nullopt);
    EXPECT_EQ(ScreenUnmirror::mutter(nullptr, "HDMI-A-1"), std::nullopt);
}

}  // namespace
}  // namespace orlen
