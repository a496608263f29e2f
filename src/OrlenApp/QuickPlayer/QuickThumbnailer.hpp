#pragma once
// The preview pictures of a film shown while the pointer hovers over the
// scrubber. A film is cut in 4-second buckets; bucket k shows a frame within
// 2 s of 4k + 2 s, turned as the film is meant to be seen and fitted into
// 320 x 320. One picture per bucket is made at a time, kept in a cache of at
// most 240 pictures that is emptied whole when it overflows.
//
// Only regular files of the kinds in `extensions` get a generator (a FIFO or a
// device named like a film would hold the decoder up for ever). The
// generator's worker thread keeps the film open between pictures and serves
// the newest request first: requests overtaken before they start get no
// picture, like any failed one, and are asked for again on the next hover.
// Pictures reach the caller on the main loop as textures, and nothing at all
// once the thumbnailer is gone. The worker is never joined: it ends by itself
// once its thumbnailer is gone and its current picture is done.
//
// Main thread only, but for the worker.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <gdkmm/texture.h>

namespace orlen {

// One picture as the worker makes it: RGBA, 8 bits each, rows packed.
struct QuickPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// What makes the pictures of one film (on the worker thread only).
class QuickFrameGrabber {
public:
    virtual ~QuickFrameGrabber() = default;
    // A frame within `tolerance` s of `seconds`, turned and fitted into
    // `maxSide` x `maxSide`; none when there is none or the file is gone.
    virtual std::optional<QuickPicture> grab(double seconds) = 0;
};

class QuickThumbnailer {
public:
    static constexpr std::array<std::string_view, 5> extensions{"mp4", "m4v", "mov", "3gp", "qt"};
    static constexpr double bucketSeconds = 4;
    static constexpr double tolerance = 2;
    static constexpr int maxSide = 320;
    static constexpr std::size_t cacheLimit = 240;

    using Picture = Glib::RefPtr<Gdk::Texture>;
    using Deliver = std::function<void(Picture)>;
    using GrabberMaker = std::function<std::unique_ptr<QuickFrameGrabber>(const std::filesystem::path&)>;

    // The grabber on libavformat, libavcodec and libswscale. It opens the file
    // at its first picture and answers none once the path no longer names the
    // file it opened.
    static std::unique_ptr<QuickFrameGrabber> libavGrabber(const std::filesystem::path& file);

    explicit QuickThumbnailer(std::filesystem::path file, GrabberMaker make = &QuickThumbnailer::libavGrabber);
    ~QuickThumbnailer();
    QuickThumbnailer(const QuickThumbnailer&) = delete;
    QuickThumbnailer& operator=(const QuickThumbnailer&) = delete;

    bool hasGenerator() const { return worker_ != nullptr; }

    // The picture for `seconds`: at once from the cache (or none without a
    // generator, or for a time before the start), later on the main loop when
    // it has to be made, or never when the same bucket is already being made
    // (its first request's delivery stands for it).
    void image(double seconds, Deliver deliver);

    std::size_t cached() const;
    std::size_t inFlight() const;

    // The bucket of a time; none for negative or non-finite times.
    static std::optional<std::int64_t> bucket(double seconds);
    // Whether the file's extension is one of `extensions`, in any case.
    static bool readsKind(const std::filesystem::path& file);
    // A texture of `picture` (main thread).
    static Picture texture(const QuickPicture& picture);

private:
    struct Core;
    struct Worker;
    std::shared_ptr<Core> core_;
    std::shared_ptr<Worker> worker_;
};

}  // namespace orlen
