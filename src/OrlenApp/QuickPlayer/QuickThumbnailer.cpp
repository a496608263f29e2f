/*
 * Turns hover times into small film pictures, with the state split between the main loop and one
 * worker thread. image() looks a bucket up in Core's cache; on a miss it notes the delivery in
 * `waiting` and queues the bucket for Worker. Worker::run takes the newest bucket, has the grabber
 * seek, decode, scale and turn one frame, and posts the result back, where Core::answer makes the
 * texture, caches it and delivers it. The worker's mutex covers only the queue and the stop flag.
 * Core is touched on the main loop alone, and the worker holds it weakly, so results that come
 * after the thumbnailer has gone are dropped.
 */
#include "OrlenApp/QuickPlayer/QuickThumbnailer.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <gdk/gdk.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "Platform/FileStatus.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/ThreadName.hpp"

namespace orlen {

namespace {

// A quarter turn clockwise of an RGBA picture, `turns` times.
QuickPicture turned(QuickPicture picture, int turns) {
    // Brings any count, negative ones too, into 0 to 3: -1 becomes 3, since three turns clockwise
    // equal one the other way.
    turns = ((turns % 4) + 4) % 4;
    for (int t = 0; t < turns; ++t) {
        QuickPicture out;
        out.width = picture.height;
        out.height = picture.width;
        out.rgba.resize(picture.rgba.size());
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                // (x, y) goes to (height - 1 - y, x).
                const std::uint8_t* from = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
                // In a 3 x 2 picture the top left pixel (0, 0) lands at (1, 0), the top right of
                // the 2 x 3 result.
                std::uint8_t* to =
                    &out.rgba[(static_cast<std::size_t>(x) * out.width + (picture.height - 1 - y)) * 4];
                std::copy_n(from, 4, to);
            }
        picture = std::move(out);
    }
    return picture;
}

// libav's objects of one opened film.
class LibavGrabber final : public QuickFrameGrabber {
public:
    // Opens nothing yet; the first grab() does, so the opening runs on the worker thread.
    explicit LibavGrabber(std::filesystem::path file) : file_(std::move(file)) {}
    ~LibavGrabber() override { close(); }

    std::optional<QuickPicture> grab(double seconds) override {
        // The path must still name the regular file that was opened.
        auto status = FileStatus::of(file_);
        if (!status || !status->isRegular()) {
            close();
            return std::nullopt;
        }
        // Another file now at the same path is not read through the old handle: the old film is
        // closed and the new one opened in the next step.
        if (format_ && !status->sameFile(identity_)) close();
        if (!format_ && !open(*status)) return std::nullopt;
        return decodeNear(seconds);
    }

private:
    // Leaves either a film ready for decodeNear() or, through fail(), everything closed with
    // `format_` null, so that the next grab() starts again from nothing.
    bool open(const FileStatus& status) {
        identity_ = status;
        if (avformat_open_input(&format_, file_.c_str(), nullptr, nullptr) < 0) {
            format_ = nullptr;
            return false;
        }
        if (avformat_find_stream_info(format_, nullptr) < 0) return fail();
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) return fail();
        AVStream* st = format_->streams[stream_];
        decoder_ = avcodec_alloc_context3(codec);
        if (!decoder_ || avcodec_parameters_to_context(decoder_, st->codecpar) < 0) return fail();
        // Frame threads would hold each picture back until as many frames
        // were read as there are threads; one picture wants the first frame.
        decoder_->thread_count = 0;
        decoder_->thread_type = FF_THREAD_SLICE;
        // No other frame is predicted from a non-reference frame, so dropping these saves decoding
        // without harming the frames that are kept.
        decoder_->skip_frame = AVDISCARD_NONREF;
        if (avcodec_open2(decoder_, codec, nullptr) < 0) return fail();
        // Packets of sound and other streams would only be read to be thrown away.
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
        turns_ = 0;
        size_t size = 0;
        // The display matrix is nine 32-bit integers; a shorter block is not read.
        if (const std::uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
            matrix && size >= 9 * sizeof(std::int32_t)) {
            // libav gives the angle counterclockwise, hence the minus: -90 makes one clockwise
            // turn, 180 makes -2, which turned() takes as 2. A matrix without a valid rotation
            // gives NaN and leaves 0 turns.
            double angle = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
            if (std::isfinite(angle)) turns_ = static_cast<int>(std::lround(-angle / 90.0));
        }
        aspect_ = 1;
        AVRational sar = av_guess_sample_aspect_ratio(format_, st, nullptr);
        if (sar.num > 0 && sar.den > 0) {
            double a = av_q2d(sar);
            // A pixel shape outside 0.1 to 10 is ignored and the pixels count as square, so a
            // freak header cannot squash the picture to a line.
            if (std::isfinite(a) && a >= 0.1 && a <= 10) aspect_ = a;
        }
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_) return fail();
        return true;
    }

    bool fail() {
        close();
        return false;
    }

    // Copes with a half-opened film and with being called twice, because each pointer is tested
    // first and null afterwards. A null `format_` is what tells grab() that nothing is open.
    void close() {
        if (scaler_) sws_freeContext(scaler_);
        scaler_ = nullptr;
        if (packet_) av_packet_free(&packet_);
        if (frame_) av_frame_free(&frame_);
        if (decoder_) avcodec_free_context(&decoder_);
        if (format_) avformat_close_input(&format_);
        format_ = nullptr;
        stream_ = -1;
    }

    // Needs an open film. Seeks to a point at or before the time, then decodes forward to the
    // first frame inside the tolerance.
    std::optional<QuickPicture> decodeNear(double seconds) {
        AVStream* st = format_->streams[stream_];
        double unit = av_q2d(st->time_base);
        if (!(unit > 0)) return std::nullopt;
        // Seconds become stream ticks: with a time base of 1/1000, 10 s is 10000, and a stream
        // that starts at tick 500 is sought at 10500.
        auto target = static_cast<std::int64_t>(seconds / unit);
        if (st->start_time != AV_NOPTS_VALUE) target += st->start_time;
        // The second try also accepts a frame that is not a key frame.
        if (av_seek_frame(format_, stream_, target, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(format_, stream_, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            return std::nullopt;
        // Drops frames left from the previous position and ends the draining state that a previous
        // read to the end of the file left behind; without it the decoder would take no new
        // packets.
        avcodec_flush_buffers(decoder_);
        double start = st->start_time != AV_NOPTS_VALUE ? static_cast<double>(st->start_time) * unit : 0;
        // At most this many packets are read for one picture (a film without
        // key frames near the time gives up rather than reading to its end).
        int budget = 3000;
        bool ended = false;
        while (budget-- > 0) {
            if (!ended) {
                int read = av_read_frame(format_, packet_);
                if (read < 0) {
                    ended = true;
                    // A null packet tells the decoder that no more input comes, so that it hands
                    // out the frames it still holds back.
                    avcodec_send_packet(decoder_, nullptr);
                } else {
                    if (packet_->stream_index == stream_) avcodec_send_packet(decoder_, packet_);
                    av_packet_unref(packet_);
                }
            }
            // Empties the decoder before the next packet is read; EAGAIN means that it wants more
            // input.
            for (;;) {
                int got = avcodec_receive_frame(decoder_, frame_);
                if (got == AVERROR(EAGAIN)) break;
                if (got < 0) return std::nullopt;  // the end, or a decoder failure
                std::int64_t pts = frame_->best_effort_timestamp;
                if (pts == AV_NOPTS_VALUE) pts = frame_->pts;
                // A frame without any timestamp counts as being at the time asked for, and so is
                // accepted.
                double at = pts == AV_NOPTS_VALUE ? seconds : static_cast<double>(pts) * unit - start;
                // For 10 s, frames before 8 s are skipped and the first one from 8 to 12 s is
                // taken. One past 12 s ends the search, since the frames after it come later
                // still.
                if (at < seconds - QuickThumbnailer::tolerance) {
                    av_frame_unref(frame_);
                    continue;
                }
                if (at > seconds + QuickThumbnailer::tolerance) {
                    av_frame_unref(frame_);
                    return std::nullopt;
                }
                // The pixels are copied out before the frame is released, as convert() reads them
                // from `frame_`.
                auto picture = convert();
                av_frame_unref(frame_);
                return picture;
            }
        }
        return std::nullopt;
    }

    std::optional<QuickPicture> convert() {
        int w = frame_->width, h = frame_->height;
        if (w <= 0 || h <= 0) return std::nullopt;
        double shownW = w * aspect_, shownH = h;
        double longest = std::max(shownW, shownH);
        // Shrinks but never enlarges: 1920 x 1080 with square pixels becomes 320 x 180. A 720 x
        // 576 frame with pixels 16:15 is shown 768 wide and becomes 320 x 240.
        double scale = std::min(1.0, QuickThumbnailer::maxSide / longest);
        // The lower bound keeps a very flat film from rounding to 0 pixels: 4000 x 2 gives 320 x
        // 1.
        int outW = std::clamp(static_cast<int>(std::lround(shownW * scale)), 1, QuickThumbnailer::maxSide);
        int outH = std::clamp(static_cast<int>(std::lround(shownH * scale)), 1, QuickThumbnailer::maxSide);
        // Reuses the scaler while sizes and format stay the same, and replaces it when they
        // change.
        scaler_ = sws_getCachedContext(scaler_, w, h, static_cast<AVPixelFormat>(frame_->format), outW, outH,
                                       AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler_) return std::nullopt;
        QuickPicture picture;
        picture.width = outW;
        picture.height = outH;
        picture.rgba.resize(static_cast<std::size_t>(outW) * outH * 4);
        std::uint8_t* planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {outW * 4, 0, 0, 0};
        if (sws_scale(scaler_, frame_->data, frame_->linesize, 0, h, planes, strides) <= 0) return std::nullopt;
        // Turning comes after scaling, when there are fewer pixels to move; the limit is a square,
        // so the turned picture still fits it.
        return turns_ ? turned(std::move(picture), turns_) : picture;
    }

    std::filesystem::path file_;
    FileStatus identity_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int stream_ = -1;
    int turns_ = 0;       // quarter turns clockwise
    double aspect_ = 1;   // the pixels' width over their height
};

}  // namespace

// What the main loop keeps: the pictures and the buckets being made.
struct QuickThumbnailer::Core {
    std::map<std::int64_t, Picture> cache;
    std::map<std::int64_t, Deliver> waiting;  // in flight, with the delivery that stands for them

    // Runs on the main loop for each bucket the worker finished or passed over. Without a picture
    // it delivers null and caches nothing, so a later hover asks again.
    void answer(std::int64_t bucket, std::optional<QuickPicture> made) {
        auto it = waiting.find(bucket);
        if (it == waiting.end()) return;
        Deliver deliver = std::move(it->second);
        // The entry goes before the delivery is called, so the callback may ask for the same
        // bucket again.
        waiting.erase(it);
        Picture picture;
        if (made) {
            picture = texture(*made);
            cache[bucket] = picture;
            // The 241st picture empties the cache, itself included; `picture` keeps its own
            // reference and is still delivered.
            if (cache.size() > cacheLimit) cache.clear();
        }
        if (deliver) deliver(picture);
    }
};

// The worker thread's side: the grabber and the requests not yet started.
struct QuickThumbnailer::Worker {
    std::unique_ptr<QuickFrameGrabber> grabber;
    // Guards `pending` and `stopping`, which both threads use.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::int64_t> pending;  // oldest first
    bool stopping = false;
    std::weak_ptr<Core> core;

    static void post(const std::weak_ptr<Core>& core, std::int64_t bucket, std::optional<QuickPicture> made) {
        MainQueue::post([core, bucket, made = std::move(made)]() mutable {
            // The weak pointer is locked on the main loop, not on the worker, so Core is used and
            // destroyed there.
            if (auto c = core.lock()) c->answer(bucket, std::move(made));
        });
    }

    // Holds its own share of Worker, which therefore outlives the thumbnailer until the loop ends.
    static void run(std::shared_ptr<Worker> self) {
        ThreadName::set("quick-thumbs");
        for (;;) {
            std::int64_t bucket;
            std::vector<std::int64_t> overtaken;
            {
                std::unique_lock guard(self->lock);
                self->wake.wait(guard, [&] { return self->stopping || !self->pending.empty(); });
                // Stopping wins over waiting requests, which are then left unanswered.
                if (self->stopping) break;
                // With 3, 7 and 9 pending, 9 is made, while 3 and 7 are answered with no picture,
                // which frees them to be asked for again.
                bucket = self->pending.back();
                overtaken.assign(self->pending.begin(), self->pending.end() - 1);
                self->pending.clear();
            }
            for (auto old : overtaken) post(self->core, old, std::nullopt);
            // Aims at the middle of the bucket: bucket 2 covers 8 to 12 s and asks for 10 s. The
            // lock is not held here, so image() need not wait for a decode.
            auto made = self->grabber->grab(static_cast<double>(bucket) * bucketSeconds + bucketSeconds / 2);
            post(self->core, bucket, std::move(made));
        }
        // The film is closed here, off the main loop.
        self->grabber.reset();
    }
};

std::unique_ptr<QuickFrameGrabber> QuickThumbnailer::libavGrabber(const std::filesystem::path& file) {
    return std::make_unique<LibavGrabber>(file);
}

// Any check that fails leaves `worker_` null, and image() then answers null to everything.
QuickThumbnailer::QuickThumbnailer(std::filesystem::path file, GrabberMaker make) : core_(std::make_shared<Core>()) {
    auto status = FileStatus::of(file);
    if (!readsKind(file) || !status || !status->isRegular() || !make) return;
    auto grabber = make(file);
    if (!grabber) return;
    worker_ = std::make_shared<Worker>();
    // The fields are set before the thread starts, so they need no lock.
    worker_->grabber = std::move(grabber);
    worker_->core = core_;
    std::thread(&Worker::run, worker_).detach();
}

QuickThumbnailer::~QuickThumbnailer() {
    if (!worker_) return;
    {
        std::lock_guard guard(worker_->lock);
        // Set under the lock, so that a worker between testing the flag and going to sleep cannot
        // miss the wake-up.
        worker_->stopping = true;
    }
    worker_->wake.notify_all();
}

bool QuickThumbnailer::readsKind(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    if (ext.empty()) return false;
    ext.erase(0, 1);
    // "Film.MOV" compares as "mov". The cast matters because tolower is undefined for negative
    // values.
    for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

std::optional<std::int64_t> QuickThumbnailer::bucket(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    // 0.25 is one over `bucketSeconds`, and the two must change together: 11.9 s gives 2.975,
    // hence bucket 2.
    double k = std::trunc(seconds * 0.25);
    // Keeps the cast below within the range of 64 bits.
    if (k > 1e15) return std::nullopt;
    return static_cast<std::int64_t>(k);
}

QuickThumbnailer::Picture QuickThumbnailer::texture(const QuickPicture& picture) {
    // The bytes are copied here and the texture holds its own reference to them, so `picture` may
    // go at once.
    GBytes* bytes = g_bytes_new(picture.rgba.data(), picture.rgba.size());
    GdkTexture* made = gdk_memory_texture_new(picture.width, picture.height, GDK_MEMORY_R8G8B8A8, bytes,
                                              static_cast<gsize>(picture.width) * 4);
    g_bytes_unref(bytes);
    return Glib::wrap(made);
}

void QuickThumbnailer::image(double seconds, Deliver deliver) {
    auto k = bucket(seconds);
    if (!worker_ || !k) {
        if (deliver) deliver(nullptr);
        return;
    }
    if (auto hit = core_->cache.find(*k); hit != core_->cache.end()) {
        if (deliver) deliver(hit->second);
        return;
    }
    // This bucket is already being made, and the new `deliver` is dropped uncalled.
    if (core_->waiting.count(*k)) return;
    core_->waiting.emplace(*k, std::move(deliver));
    {
        std::lock_guard guard(worker_->lock);
        worker_->pending.push_back(*k);
    }
    worker_->wake.notify_one();
}

std::size_t QuickThumbnailer::cached() const { return core_->cache.size(); }
std::size_t QuickThumbnailer::inFlight() const { return core_->waiting.size(); }

}  // namespace orlen
