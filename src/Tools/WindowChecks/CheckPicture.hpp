#pragma once
// One picture of an off-screen render written as PNG, and the report line it
// leaves: "wrote <path>" (with " <w>x<h>" in pixels when asked), or
// "FAIL <path> no bitmap", "FAIL <path> no png", "FAIL <path> <why the write
// failed>". The file is replaced whole or not at all.
//
// A render's pictures are encoded on a worker of their own while the render
// goes on waiting for its next step, so encoding never lengthens a run's
// fixed waits; each line comes back on the main loop, in the order asked.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MainWindow/OffscreenShot.hpp"
#include "Platform/SerialQueue.hpp"

namespace orlen {

struct CheckPicture {
    static std::string write(const std::optional<OffscreenShot::Bitmap>& bitmap, const std::string& path,
                             bool withSize);
};

class CheckPictureQueue {
public:
    CheckPictureQueue();
    ~CheckPictureQueue();
    CheckPictureQueue(const CheckPictureQueue&) = delete;
    CheckPictureQueue& operator=(const CheckPictureQueue&) = delete;

    // Writes `bitmap` as CheckPicture::write does, on the worker; `done` gets
    // the line on the main loop (never once the queue is gone).
    void write(std::optional<OffscreenShot::Bitmap> bitmap, std::string path, bool withSize,
               std::function<void(std::string line)> done);
    // Pictures asked for whose lines have not come back yet.
    int pending() const { return pending_; }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int pending_ = 0;
    SerialQueue worker_{"orlen.check-pictures"};
};

}  // namespace orlen
