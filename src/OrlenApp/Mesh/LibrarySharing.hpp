#pragma once
// The shared-folder picker: the user chooses one or more folders to share
// with the household; they join the coordinator's roots and it indexes and
// serves again.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Window;
}

namespace orlen {

class MeshCoordinator;

struct LibrarySharing {
    static constexpr const char* message = "Orlen indexes this folder for you and your family; nothing is copied or moved.";

    // The roots after choosing `chosen`: every path once (canonically
    // equivalent paths count as one, the first kept as written), in code-point
    // order of their NFC forms.
    static std::vector<std::string> unionOf(const std::vector<std::string>& current,
                                            const std::vector<std::string>& chosen);

    struct Outcome {
        std::vector<std::string> accepted;
        // A sentence for the user when some choice was refused.
        std::optional<std::string> notice;
    };
    // Sorts chosen paths into those that can be shared and a notice for the
    // rest (a path that is not UTF-8 cannot be listed to the household).
    static Outcome screen(const std::vector<std::string>& chosen);

    // Shows a non-modal folder chooser and returns at once. On "Share" the
    // coordinator's roots become the union and it rescans once; a refusal is
    // told through `notice`. Cancel changes nothing.
    static void addFolder(MeshCoordinator& mesh, Gtk::Window* parent = nullptr,
                          std::function<void(const std::string&)> notice = {});
    // Applies a confirmed choice (what the chooser's "Share" does).
    static void share(MeshCoordinator& mesh, const std::vector<std::string>& chosen,
                      const std::function<void(const std::string&)>& notice);
};

}  // namespace orlen
