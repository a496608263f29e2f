/*
 * Walks a folder tree and collects its media files with kind, size and modification time. The
 * visitor tests an entry in a fixed order: bundle name, extension, regular file, UTF-8 path,
 * AppleDouble header. The name tests come first, so the status is asked only for names with a
 * media extension, and content is read only for names beginning with "._". The result lives
 * outside the try block, so an exception keeps the items gathered so far.
 */
#include "MediaLibrary/Scanner.hpp"

#include <string>

#include "Core/Ascii.hpp"
#include "I18n/Utf8.hpp"
#include "Platform/DirectoryWalk.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {

// The first bytes of an AppleDouble file (the resource fork and Finder data
// that macOS writes beside a file on a drive without extended attributes).
constexpr std::string_view appleDoubleMagic{"\x00\x05\x16\x07", 4};

bool isBundleNotToEnter(std::string_view name) {
    std::string_view ext = PathText::extension(name);
    // The longest listed extension, "migratedphotolibrary", has 20 letters; a longer one cannot
    // match and is not copied.
    if (ext.empty() || ext.size() > 20) return false;
    std::string lower = Ascii::lower(ext);
    return lower == "app" || Scanner::appleLibraryExtensions().contains(lower);
}

}  // namespace

const std::unordered_set<std::string_view>& Scanner::appleLibraryExtensions() {
    static const std::unordered_set<std::string_view> set{"musiclibrary", "tvlibrary",     "photoslibrary",
                                                          "photolibrary", "migratedphotolibrary",
                                                          "imovielibrary", "aplibrary",    "theater"};
    return set;
}

Scanner::Result Scanner::scanCounting(const std::filesystem::path& root) const {
    Result result;
    try {
        std::filesystem::path start = root;
        if (start.is_relative()) start = std::filesystem::absolute(start);
        std::string text = start.string();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        start = text;
        DirectoryWalk::walk(start, [&](const DirectoryWalk::Entry& entry) {
            // The test looks at the name alone, so a plain file named like a bundle is not listed
            // either.
            if (isBundleNotToEnter(entry.name())) return DirectoryWalk::Step::doNotEnter;
            std::optional<MediaKind> kind = MediaKinds::classify(entry.name());
            if (!kind) return DirectoryWalk::Step::carryOn;
            const auto& status = entry.status();
            if (!status || status->type != FileStatus::Type::regular) return DirectoryWalk::Step::carryOn;
            // The whole path is tested, so a folder name that is not UTF-8 leaves out, and counts,
            // the media files below it.
            if (!unicode::isValidUTF8(entry.path())) {
                ++result.notUTF8;
                return DirectoryWalk::Step::carryOn;
            }
            if (entry.name().starts_with("._") && status->size >= appleDoubleMagic.size()) {
                auto head = entry.readHead(appleDoubleMagic.size());
                // A "._" file with other content, or one whose head cannot be read, is listed like
                // any other.
                if (head && *head == appleDoubleMagic) return DirectoryWalk::Step::carryOn;
            }
            result.items.push_back(MediaItem{entry.path(), *kind, static_cast<std::int64_t>(status->size),
                                             status->modified});
            return DirectoryWalk::Step::carryOn;
        });
        if (result.notUTF8 > 0) {
            Log::tagged("ORLEN_LIBRARY: ", std::to_string(result.notUTF8) + " files under " + start.string() +
                                               " have names that are not UTF-8 and were left out");
        }
    } catch (...) {
        // Out of memory or a failure of the standard library: what was found
        // so far stands.
    }
    return result;
}

}  // namespace orlen
