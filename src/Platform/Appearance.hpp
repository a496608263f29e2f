#pragma once
// How the desktop wants things drawn: the colour scheme (the user's own choice
// in "orlen.appearance", else the desktop's), increased contrast, reduced
// motion and the text scale. Observable on the main loop; a fake stands in for
// the desktop in tests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Published.hpp"

typedef struct _GObject GObject;

namespace orlen {

class Defaults;

enum class ColorScheme { light, dark };

// One reading of the four settings.
struct AppearanceTraits {
    ColorScheme colorScheme = ColorScheme::light;
    bool increasedContrast = false;
    bool reduceMotion = false;
    double textScale = 1.0;

    bool operator==(const AppearanceTraits&) const = default;
};

// The application's own look: follow the desktop, or always light or dark.
enum class AppearanceLook { automatic, light, dark };

// What the desktop has said so far; each value is absent until its source
// answered.
struct DesktopAppearance {
    // The settings portal (org.freedesktop.appearance and the GNOME interface
    // namespaces), or the same GNOME settings read directly.
    std::optional<std::uint32_t> colorScheme;  // 0 no preference, 1 prefer dark, 2 prefer light
    // org.gnome.desktop.interface color-scheme, in the same numbers; used when
    // the freedesktop value is absent.
    std::optional<std::uint32_t> gnomeColorScheme;
    std::optional<std::uint32_t> contrast;     // 0 no preference, 1 higher contrast
    std::optional<bool> highContrast;          // org.gnome.desktop.a11y.interface high-contrast
    std::optional<bool> enableAnimations;      // org.gnome.desktop.interface enable-animations
    std::optional<double> textScalingFactor;   // org.gnome.desktop.interface text-scaling-factor
    // The toolkit's own settings object, once attached; these win over the
    // desktop values above because the toolkit already folds them in.
    std::optional<bool> toolkitEnableAnimations;  // gtk-enable-animations
    std::optional<int> toolkitXftDpi;             // gtk-xft-dpi (1024 × dots per inch)

    bool operator==(const DesktopAppearance&) const = default;
};

class Appearance : public Observable {
public:
    ~Appearance() override;

    Published<ColorScheme> colorScheme{this, ColorScheme::light};
    Published<bool> increasedContrast{this, false};
    Published<bool> reduceMotion{this, false};
    Published<double> textScale{this, 1.0};

    AppearanceTraits traits() const;
    bool isDark() const { return colorScheme.get() == ColorScheme::dark; }

    // "auto", "light", "dark" (the stored raw values).
    static const char* raw(AppearanceLook look);
    // The look in force: the verification variable when it names a look
    // exactly, else the stored preference ("light", "dark"; anything else
    // follows the desktop).
    static AppearanceLook lookFrom(const std::optional<std::string>& verifyValue,
                                   const std::optional<std::string>& preference);
    // The four settings from the look and what the desktop said.
    static AppearanceTraits resolve(AppearanceLook look, const DesktopAppearance& desktop);

protected:
    Appearance() = default;
    // Stores the fields that differ; each change announces itself.
    void publish(const AppearanceTraits& traits);
};

// A settable appearance for tests and still renders.
class FakeAppearance final : public Appearance {
public:
    explicit FakeAppearance(AppearanceTraits initial = {});
    void set(const AppearanceTraits& traits) { publish(traits); }
};

// The live appearance: the preference, the settings portal on the session bus
// (read when the portal is running, followed as it changes), the GNOME
// settings when there is no portal, and the toolkit's settings once attached.
class SystemAppearance final : public Appearance {
public:
    struct Options {
        // The preference store holding "orlen.appearance"; none reads no preference.
        Defaults* defaults = nullptr;
        // ORLEN_VERIFY_APPEARANCE, when set.
        std::optional<std::string> verifyLook{};
        // Follow the settings portal on the session bus (or on `busAddress`).
        bool useBus = true;
        std::string busAddress{};
        // Read the GNOME settings schemas when the portal gives no answer.
        bool useGSettings = true;
    };

    explicit SystemAppearance(Options options);
    ~SystemAppearance() override;

    // Follows the toolkit's settings object (a GtkSettings): reads
    // gtk-enable-animations and gtk-xft-dpi now and on every change.
    // Attaching again replaces the earlier object.
    void attachToolkitSettings(GObject* settings);
    // Reads "orlen.appearance" from `defaults` now and on every change, in
    // place of the store it followed before (if any).
    void followPreferences(Defaults& defaults);

    const DesktopAppearance& desktop() const { return desktop_; }
    AppearanceLook look() const { return look_; }
    // Whether the portal answered at least once.
    bool portalAnswered() const { return portalAnswered_; }

    // Takes one setting as the portal names it (namespace, key, a GVariant*
    // value); answers whether it was one of the settings followed here.
    bool applySetting(const std::string& ns, const std::string& key, void* variant);

private:
    struct Bus;
    struct Schemas;
    struct Toolkit;

    void recompute();
    void watchPreference();
    void readPreference();
    void readGSettings();
    void readToolkit();
    void takeReadAll(void* reply);

    Options options_;
    DesktopAppearance desktop_;
    AppearanceLook look_ = AppearanceLook::automatic;
    bool portalAnswered_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<Bus> bus_;
    std::unique_ptr<Schemas> schemas_;
    std::unique_ptr<Toolkit> toolkit_;
    struct PreferenceWatch;
    std::unique_ptr<PreferenceWatch> preference_;
};

}  // namespace orlen
