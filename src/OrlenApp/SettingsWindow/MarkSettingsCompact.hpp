#pragma once
// The Settings pane of "Appearance": the program's look (follow the desktop,
// light or dark), the logo mark the windows and the sidebar show, and the
// colour of the mark's play thread, which also travels to the account.
//
// It owns no setting: each control shows its preference live ("orlen.appearance",
// "orlen.mark", "orlen.mark.play", absent reading "auto", the shipped mark and
// "gold") and a click writes the key first, then asks the owner to apply or
// send it. A stored value no option has shows no choice and is left as it is
// until a click. Opening the pane writes and applies nothing. Main thread only.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/button.h>

#include "Core/Setting.hpp"
#include "Home/OrlenMarkChoice.hpp"
#include "OrlenMarkKit/OrlenPlayColor.hpp"
#include "Platform/Defaults.hpp"
#include "Settings/DensityForm.hpp"

namespace orlen {

class MarkTile;
class PlayColorGrid;
class SegmentedChoice;
class SettingsValue;
class SymbolView;

class MarkSettingsCompact : public DensityForm {
public:
    struct Copy {
        static constexpr const char* appearance = "Appearance";
        static constexpr const char* mark = "Mark";
        static constexpr const char* playThread = "Play thread";
        static constexpr const char* look = "Look";
        static constexpr const char* lookHelp = "Auto follows the desktop's light or dark setting.";
        static constexpr const char* markHelp = "The window icon and the sidebar change together.";
        static constexpr const char* chosen = "Chosen";
        // The look's options: title and stored value.
        static const std::vector<std::pair<std::string, std::string>>& looks();
        // A mark's row label and tooltip.
        static std::string label(OrlenMarkChoice choice);
        static std::string tooltip(OrlenMarkChoice choice);
    };

    // What the pane's clicks ask of the program, after the key is written.
    class Brand {
    public:
        virtual ~Brand() = default;
        // Every window takes the stored look.
        virtual void applyLook() = 0;
        // The windows take the stored mark's icon.
        virtual void applyMarkChoice() = 0;
        // Stamps the stored play colour and sends it to the account, not waiting.
        virtual void pushPlayColor(const std::string& raw) = 0;
    };

    struct Services {
        Brand& brand;
        // Where the mark pictures lie.
        MarkFiles files;
    };

    MarkSettingsCompact(const SettingsContext& context, Services services);
    ~MarkSettingsCompact() override;

    SegmentedChoice& look() { return *look_; }
    Gtk::Button& markRow(OrlenMarkChoice choice);
    // Whether a mark's row shows the check, and its preview.
    bool checked(OrlenMarkChoice choice) const;
    MarkTile& preview(OrlenMarkChoice choice);
    PlayColorGrid& colors() { return *colors_; }
    // The text beside "Chosen".
    std::string chosenText() const;

private:
    struct MarkRow {
        Gtk::Button* button = nullptr;
        MarkTile* preview = nullptr;
        SymbolView* check = nullptr;
        SymbolView* circle = nullptr;
    };

    Gtk::Widget* markRowFor(OrlenMarkChoice choice);
    std::string stored(const char* key, const std::string& fallback) const;
    std::string stored(const Setting<std::string>& setting) const { return stored(setting.key(), setting.fallback()); }
    void redraw();

    const SettingsContext context_;
    Services services_;
    SegmentedChoice* look_ = nullptr;
    std::array<MarkRow, 3> marks_{};
    PlayColorGrid* colors_ = nullptr;
    SettingsValue* chosen_ = nullptr;
    std::vector<Defaults::Token> observed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
