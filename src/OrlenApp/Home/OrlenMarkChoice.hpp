#pragma once
// The user's logo mark: one of three, stored by its raw value in "orlen.mark".
// It decides the mark the views draw and, while the program runs, the icon
// its windows carry. A one-time move takes an old "c1-white" choice to the
// shipped mark. Main thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gdkmm/texture.h>

namespace orlen {

class Defaults;

// Where the program's mark pictures and icons lie: share/orlen-player (the
// "Marks" folder holds the mark pictures) beside share/icons.
struct MarkFiles {
    std::filesystem::path dataFolder;
    std::filesystem::path marks() const { return dataFolder / "Marks"; }
    std::filesystem::path icons() const { return dataFolder.parent_path() / "icons"; }
};

class OrlenMarkChoice {
public:
    enum class Case { v5Ember, c1White, c3Teal };

    // Stored as HomeSettings::mark (and markMigratedToV5).
    // The desktop entry's icon, and the icon of the teal mark.
    static constexpr const char* iconName = "orlen-player";
    static constexpr const char* tealIconName = "orlen-player-c3-teal";

    constexpr OrlenMarkChoice(Case c) : case_(c) {}
    Case value() const { return case_; }
    bool operator==(const OrlenMarkChoice&) const = default;

    static const std::vector<OrlenMarkChoice>& all();
    // Exact raw values only: "V5-EMBER" is none.
    static std::optional<OrlenMarkChoice> fromRaw(std::string_view raw);
    std::string_view rawValue() const;
    // The mark kit's shipped palette, lower-cased, as a choice; else v5Ember.
    static OrlenMarkChoice shipped();
    // The stored choice; absent or unknown gives the shipped one.
    static OrlenMarkChoice stored(const Defaults& defaults);
    // The vector art's palette name for this choice.
    std::string_view palette() const;

    // The picture of the teal mark ("Marks/mark-c3-teal.png"); none for the
    // others and when the file is missing or unreadable.
    std::optional<std::filesystem::path> rasterPath(const MarkFiles& files) const;
    Glib::RefPtr<Gdk::Texture> rasterIcon(const MarkFiles& files) const;
    // The icon name the windows carry for this choice: the teal icon when its
    // picture is there, else the program's own.
    std::string windowIconName(const MarkFiles& files) const;

    // Gives the windows the stored choice's icon (their default icon name),
    // after making the program's icon folder known to the icon theme.
    static void apply(const Defaults& defaults, const MarkFiles& files);
    // The once-only move: sets "orlen.mark.migratedToV5", then turns a stored
    // "c1-white" into the shipped mark. Nothing after the first run.
    static void migrateToShippedOnce(Defaults& defaults);

private:
    Case case_;
};

}  // namespace orlen
