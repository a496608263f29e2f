#include "WindowChecks/CheckPicture.hpp"

#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

std::string CheckPicture::write(const std::optional<OffscreenShot::Bitmap>& bitmap, const std::string& path,
                                bool withSize) {
    if (!bitmap) return "FAIL " + path + " no bitmap";
    const auto data = OffscreenShot::png(*bitmap);
    if (!data) return "FAIL " + path + " no png";
    if (auto failure = AtomicFile::write(path, *data)) return "FAIL " + path + " " + *failure;
    std::string line = "wrote " + path;
    if (withSize) line += " " + std::to_string(bitmap->width) + "x" + std::to_string(bitmap->height);
    return line;
}

CheckPictureQueue::CheckPictureQueue() = default;

CheckPictureQueue::~CheckPictureQueue() { *alive_ = false; }

void CheckPictureQueue::write(std::optional<OffscreenShot::Bitmap> bitmap, std::string path, bool withSize,
                              std::function<void(std::string line)> done) {
    ++pending_;
    worker_.post([this, alive = alive_, bitmap = std::move(bitmap), path = std::move(path), withSize,
                  done = std::move(done)]() mutable {
        std::string line = CheckPicture::write(bitmap, path, withSize);
        MainQueue::post([this, alive = std::move(alive), line = std::move(line), done = std::move(done)]() mutable {
            if (!*alive) return;
            --pending_;
            done(std::move(line));
        });
    });
}

}  // namespace orlen
