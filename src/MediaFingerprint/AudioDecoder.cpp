/*
 * Turns an audio file into 16-bit samples with FFmpeg, or with mpg123 for a plain MP3 file. open
 * builds the chain from capped input through cursor, AVIO context and demuxer to the codec.
 * convertTo has to succeed next, because it chooses the decoding path and makes the resampler that
 * pass relies on. pass is then called until it gives end or failed. On the FFmpeg path stage_ goes
 * from reading through flushing to done; on the mpg123 path it goes straight from reading to done.
 */
#include "MediaFingerprint/AudioDecoder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "MediaFingerprint/CappedInput.hpp"
#include "MediaFingerprint/Mpg123Stream.hpp"

namespace orlen {

namespace decoding {

constexpr int ioBufferSize = 1 << 16;

struct FormatClose {
    // FFmpeg's free functions take the address of a pointer and null it; here that is the
    // deleter's own copy.
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ResamplerFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct IOFree {
    void operator()(AVIOContext* io) const {
        // FFmpeg may have replaced the buffer allocated in open, so the one the context holds now
        // is freed. It goes first, since avio_context_free leaves it alone and the pointer would
        // be lost with the context.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct LayoutReset {
    void operator()(AVChannelLayout* l) const {
        // uninit releases what the layout itself may have allocated, such as a custom channel map;
        // delete then frees the struct, which convertTo made with new.
        av_channel_layout_uninit(l);
        delete l;
    }
};

// The file as FFmpeg reads it: a cursor of the capped input.
int readInput(void* opaque, std::uint8_t* into, int size) {
    // FFmpeg wants errors as negative codes and does not take 0 for the end of the data, so a read
    // of 0 becomes AVERROR_EOF. The capped input also gives 0 once its budget is spent, so the
    // demuxer sees the cap as an ordinary end of file.
    int error = 0;
    const long n = static_cast<CappedInput::Cursor*>(opaque)->read(into, static_cast<std::size_t>(size), &error);
    if (n < 0) return AVERROR(error ? error : EIO);
    if (n == 0) return AVERROR_EOF;
    return static_cast<int>(n);
}

std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
    auto* cursor = static_cast<CappedInput::Cursor*>(opaque);
    // AVSEEK_FORCE is a flag that can be added to whence; left in, it would make both the
    // AVSEEK_SIZE test and the cursor's switch miss.
    whence &= ~AVSEEK_FORCE;
    // A question about the size, not a move: the position stays where it is.
    if (whence == AVSEEK_SIZE) return cursor->input().size();
    const std::int64_t to = cursor->seek(offset, whence);
    return to < 0 ? AVERROR(EINVAL) : to;
}

}  // namespace decoding

using namespace decoding;

// Members are destroyed in reverse order, and that order matters: the demuxer goes before the AVIO
// context it reads through, and that before the cursor and the input behind it. Keep a new member
// after everything it uses.
struct AudioDecoder::Parts {
    std::unique_ptr<CappedInput> input;
    // The AVIO context holds this cursor's address, which stays fixed because Parts lives on the
    // heap and only the pointer to it is moved.
    std::optional<CappedInput::Cursor> cursor;
    std::unique_ptr<AVIOContext, IOFree> io;
    std::unique_ptr<AVFormatContext, FormatClose> format;
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::unique_ptr<AVFrame, FrameFree> frame;
    std::unique_ptr<SwrContext, ResamplerFree> resampler;
    // MP3 decoded by mpg123 instead of FFmpeg's decoder: mono and at the
    // rate asked from mpg123's own synthesis, in a little over half the time
    // of FFmpeg's decoder with swresample (bench/fingerprint).
    std::unique_ptr<Mpg123Stream> mpeg;
    // Samples from mpg123 before resampling; kept between passes so that its storage is reused.
    std::vector<std::int16_t> decoded;
    int stream = -1;
};

AudioDecoder::AudioDecoder(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defined here because deleting Parts needs its complete type, which the header does not have.
AudioDecoder::~AudioDecoder() = default;

std::string AudioDecoder::errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) std::snprintf(text, sizeof text, "error %d", code);
    return text;
}

std::expected<std::unique_ptr<AudioDecoder>, std::string> AudioDecoder::open(const std::string& path) {
    auto parts = std::make_unique<Parts>();
    auto input = CappedInput::open(path);
    // The input reports a positive errno, while FFmpeg's codes are negative; AVERROR converts.
    if (!input) return std::unexpected(errorText(AVERROR(input.error())));
    parts->input = std::move(*input);
    parts->cursor.emplace(*parts->input);

    // The buffer has to come from av_malloc, since FFmpeg may free or replace it. Until
    // avio_alloc_context succeeds it belongs to this function, hence the av_free on failure.
    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    if (!buffer) return std::unexpected(errorText(AVERROR(ENOMEM)));
    AVIOContext* io = avio_alloc_context(buffer, ioBufferSize, 0, &*parts->cursor, readInput, nullptr, seekInput);
    if (!io) {
        av_free(buffer);
        return std::unexpected(errorText(AVERROR(ENOMEM)));
    }
    parts->io.reset(io);

    AVFormatContext* format = avformat_alloc_context();
    if (!format) return std::unexpected(errorText(AVERROR(ENOMEM)));
    format->pb = io;
    // Marks pb as supplied from outside, so that closing the format leaves it for IOFree to
    // release.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->probesize = probeBytes;
    format->format_probesize = static_cast<int>(probeBytes);
    format->max_analyze_duration = analyzeMicroseconds;
    // The path names the file for the format probe (its extension counts).
    int r = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (r < 0) return std::unexpected(errorText(r));  // the context was freed on failure
    parts->format.reset(format);
    if ((r = avformat_find_stream_info(format, nullptr)) < 0) return std::unexpected(errorText(r));

    const AVCodec* decoder = nullptr;
    // Gives the index of the audio stream FFmpeg rates best and fills in a decoder for it.
    r = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (r < 0) return std::unexpected(errorText(r));
    if (!decoder) return std::unexpected(errorText(AVERROR_DECODER_NOT_FOUND));
    parts->stream = r;
    // Lets the demuxer skip packets of the other streams, such as cover art. That is a hint to it,
    // so pass still checks each packet's stream index.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != parts->stream) format->streams[i]->discard = AVDISCARD_ALL;

    parts->codec.reset(avcodec_alloc_context3(decoder));
    if (!parts->codec) return std::unexpected(errorText(AVERROR(ENOMEM)));
    // The stream's parameters have to be in the context before avcodec_open2, as a decoder may
    // need the codec's extra data to start.
    if ((r = avcodec_parameters_to_context(parts->codec.get(), format->streams[parts->stream]->codecpar)) < 0)
        return std::unexpected(errorText(r));
    if ((r = avcodec_open2(parts->codec.get(), decoder, nullptr)) < 0) return std::unexpected(errorText(r));
    parts->packet.reset(av_packet_alloc());
    parts->frame.reset(av_frame_alloc());
    if (!parts->packet || !parts->frame) return std::unexpected(errorText(AVERROR(ENOMEM)));
    return std::unique_ptr<AudioDecoder>(new AudioDecoder(std::move(parts)));
}

int AudioDecoder::sampleRate() const { return parts_->codec->sample_rate; }
int AudioDecoder::channels() const { return parts_->codec->ch_layout.nb_channels; }
bool AudioDecoder::capped() const { return parts_->input->capped(); }

std::string AudioDecoder::description() const {
    char layout[128] = {};
    if (av_channel_layout_describe(&parts_->codec->ch_layout, layout, sizeof layout) < 0)
        std::snprintf(layout, sizeof layout, "%d channels", channels());
    return std::string(avcodec_get_name(parts_->codec->codec_id)) + ", " + std::to_string(sampleRate()) + " Hz, " +
           layout;
}

std::optional<double> AudioDecoder::duration() const {
    const AVStream* stream = parts_->format->streams[parts_->stream];
    // Counted in the stream's time base: 441000 units of 1/44100 s are 10 s. The container's own
    // duration, the fallback, is in microseconds, so there 10000000 is 10 s.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0)
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (parts_->format->duration != AV_NOPTS_VALUE && parts_->format->duration >= 0)
        return static_cast<double>(parts_->format->duration) / AV_TIME_BASE;
    return std::nullopt;
}

namespace {

// A converter to 16-bit at `rate` with `out`'s channels: interpolated
// coefficients and exact rate ratios on swresample's own filter (32 taps,
// 1024 phases; a 64-tap filter with 4096 phases cost 40% more time than
// fpcalc for the same fingerprint bits, bench/fingerprint). With `keepFirst`,
// the first of the input's channels as they are and the rest dropped.
SwrContext* makeResampler(const AVChannelLayout& out, int rate, const AVChannelLayout& in, AVSampleFormat format,
                          int inRate, bool keepFirst) {
    SwrContext* made = nullptr;
    // (FFmpeg 5.1 declares the layouts without const; neither is changed.)
    if (swr_alloc_set_opts2(&made, const_cast<AVChannelLayout*>(&out), AV_SAMPLE_FMT_S16, rate,
                            const_cast<AVChannelLayout*>(&in), format, inRate, 0, nullptr) < 0 ||
        !made)
        return nullptr;
    // Frees the context on each early return; release hands it to the caller once swr_init has
    // succeeded. Options and matrix have to be set before swr_init, which builds the filter from
    // them.
    std::unique_ptr<SwrContext, ResamplerFree> held(made);
    av_opt_set_int(made, "filter_size", 32, 0);
    // Given as a power of two: 10 means 1024 phases.
    av_opt_set_int(made, "phase_shift", 10, 0);
    av_opt_set_int(made, "linear_interp", 1, 0);
    av_opt_set_int(made, "exact_rational", 1, 0);
    if (keepFirst) {
        // One row for each output channel, one column for each input channel. Keeping 2 of 6 gives
        // 12 entries, with 1.0 at index 0 and at 1 * 6 + 1 = 7, so output 0 is input 0, output 1
        // is input 1, and the other four add nothing.
        std::vector<double> matrix(static_cast<std::size_t>(out.nb_channels) * in.nb_channels, 0.0);
        for (int c = 0; c < out.nb_channels; ++c) matrix[static_cast<std::size_t>(c) * in.nb_channels + c] = 1.0;
        if (swr_set_matrix(made, matrix.data(), in.nb_channels) < 0) return nullptr;
    }
    if (swr_init(made) < 0) return nullptr;
    return held.release();
}

}  // namespace

bool AudioDecoder::plainMp3() const {
    // Both tests are needed: MP3 audio inside another container has the same codec id, but its
    // file is not a bare MP3 stream and stays with FFmpeg.
    return parts_->codec->codec_id == AV_CODEC_ID_MP3 && std::string_view(parts_->format->iformat->name) == "mp3";
}

bool AudioDecoder::convertTo(int rate, int channels) {
    const AVChannelLayout& in = parts_->codec->ch_layout;
    // Channels are kept or dropped, never added: asking for 2 from a mono file is refused.
    if (rate <= 0 || channels < 1 || channels > 8 || in.nb_channels < channels) return false;
    // Clears what an earlier call chose, so that pass cannot follow an old path after a new
    // request.
    parts_->resampler.reset();
    parts_->mpeg.reset();

    // An MP3 file goes to mpg123, mono at the least rate it reaches that is
    // not below `rate`; FFmpeg decodes it when mpg123 refuses it.
    if (plainMp3()) {
        if (auto mpeg = Mpg123Stream::open(*parts_->input, rate)) {
            // When mpg123 delivers the asked rate itself, no resampler is made and mpegPass hands
            // its samples on directly. If it gives 12000 for 11025 asked, a mono resampler covers
            // the rest.
            if (mpeg->rate() != rate) {
                const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
                parts_->resampler.reset(makeResampler(mono, rate, mono, AV_SAMPLE_FMT_S16, mpeg->rate(), false));
                if (!parts_->resampler) return false;
            }
            parts_->mpeg = std::move(mpeg);
            outChannels_ = 1;
            return true;
        }
    }

    std::unique_ptr<AVChannelLayout, LayoutReset> out(new AVChannelLayout{});
    const bool reduce = in.nb_channels > channels;
    if (reduce) {
        // An unspecified layout states only a count, so no speaker positions suggest a downmix;
        // the matrix in makeResampler says which channels stay.
        out->order = AV_CHANNEL_ORDER_UNSPEC;
        out->nb_channels = channels;
    } else if (av_channel_layout_copy(out.get(), &in) < 0) {
        return false;
    }
    parts_->resampler.reset(
        makeResampler(*out, rate, in, parts_->codec->sample_fmt, parts_->codec->sample_rate, reduce));
    if (!parts_->resampler) return false;
    outChannels_ = channels;
    return true;
}

bool AudioDecoder::convertFrame(const std::uint8_t** data, int frames, std::vector<std::int16_t>& out,
                                std::string& error) {
    SwrContext* swr = parts_->resampler.get();
    // An upper bound on the samples per channel, counting those the converter still holds. No data
    // and 0 frames, as at the end of the stream, asks for just that remainder.
    const int room = swr_get_out_samples(swr, frames);
    if (room < 0) {
        error = errorText(room);
        return false;
    }
    if (room == 0) return true;
    const std::size_t start = out.size();
    // Appends after what is already in `out`, as one packet can give several frames. The vector
    // counts single values: room for 100 samples in stereo adds 200, and the resize after the
    // conversion trims them to those made.
    out.resize(start + static_cast<std::size_t>(room) * outChannels_);
    // Interleaved output has a single plane, so one pointer is enough.
    auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
    const int made = swr_convert(swr, &target, room, data, frames);
    if (made < 0) {
        out.resize(start);
        error = errorText(made);
        return false;
    }
    out.resize(start + static_cast<std::size_t>(made) * outChannels_);
    return true;
}

AudioDecoder::Pass AudioDecoder::drain(std::vector<std::int16_t>& out) {
    AVCodecContext* codec = parts_->codec.get();
    AVFrame* frame = parts_->frame.get();
    std::string error;
    // A packet can give several frames or none, so frames are taken until the decoder asks for
    // more input (EAGAIN) or is drained (EOF).
    while (true) {
        int r = avcodec_receive_frame(codec, frame);
        if (r == AVERROR(EAGAIN)) break;
        if (r == AVERROR_EOF) {
            // The decoder is drained: what the converter still holds comes out.
            if (!convertFrame(nullptr, 0, out, error)) return {Pass::Kind::failed, error};
            stage_ = Stage::done;
            break;
        }
        if (r < 0) break;  // a frame the decoder could not make: nothing from this read
        // Counted at the file's own rate, before the converter changes the number.
        decodedFrames_ += frame->nb_samples;
        // extended_data points to every channel's plane, while the frame's data array has room for
        // only 8.
        bool ok = convertFrame(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples, out, error);
        av_frame_unref(frame);
        if (!ok) return {Pass::Kind::failed, error};
    }
    // Samples win over the end: if this call also reached done, they are returned as audio and the
    // next pass gives end.
    if (!out.empty()) return {Pass::Kind::audio};
    return {stage_ == Stage::done ? Pass::Kind::end : Pass::Kind::empty};
}

AudioDecoder::Pass AudioDecoder::mpegPass(std::vector<std::int16_t>& out) {
    Mpg123Stream& mpeg = *parts_->mpeg;
    std::vector<std::int16_t>& decoded = parts_->decoded;
    std::string error;
    switch (mpeg.next(decoded)) {
        case Mpg123Stream::Step::empty: return {Pass::Kind::empty};
        case Mpg123Stream::Step::audio: {
            const int frames = static_cast<int>(decoded.size());
            // The samples are mono, so their number is the frame count; factor scales it back to
            // frames of the file. With a factor of 4, 1000 samples count as 4000.
            decodedFrames_ += static_cast<std::int64_t>(frames) * mpeg.factor();
            if (!parts_->resampler) {
                // Hands the samples over without copying; the caller's cleared vector stays behind
                // with its storage for the next read.
                out.swap(decoded);
                return {Pass::Kind::audio};
            }
            const auto* data = reinterpret_cast<const std::uint8_t*>(decoded.data());
            if (!convertFrame(&data, frames, out, error)) return {Pass::Kind::failed, error};
            return {out.empty() ? Pass::Kind::empty : Pass::Kind::audio};
        }
        case Mpg123Stream::Step::end: break;
    }
    if (mpeg.readError() != 0 && !parts_->input->capped()) readError_ = errorText(AVERROR(mpeg.readError()));
    stage_ = Stage::done;
    // What the converter still holds comes out.
    if (parts_->resampler && !convertFrame(nullptr, 0, out, error)) return {Pass::Kind::failed, error};
    return {out.empty() ? Pass::Kind::end : Pass::Kind::audio};
}

AudioDecoder::Pass AudioDecoder::pass(std::vector<std::int16_t>& out) {
    // drain and mpegPass tell audio from empty by whether `out` holds anything, so it has to start
    // empty.
    out.clear();
    if (stage_ == Stage::done) return {Pass::Kind::end};
    if (parts_->mpeg) return mpegPass(out);
    AVCodecContext* codec = parts_->codec.get();
    if (stage_ == Stage::flushing) return drain(out);
    AVPacket* packet = parts_->packet.get();
    int r = av_read_frame(parts_->format.get(), packet);
    // A read error ends the input just as the end of the file does: frames still in the decoder
    // are flushed and returned, and readError_ keeps the reason.
    if (r < 0) {
        if (r != AVERROR_EOF && !parts_->input->capped()) readError_ = errorText(r);
        stage_ = Stage::flushing;
        // A null packet switches the decoder to draining. It is sent once; in the flushing stage
        // later passes go directly to drain.
        avcodec_send_packet(codec, nullptr);
        return drain(out);
    }
    if (packet->stream_index != parts_->stream) {
        av_packet_unref(packet);
        return {Pass::Kind::empty};
    }
    r = avcodec_send_packet(codec, packet);
    // The decoder keeps its own reference to what it needs, so the packet can be released at once
    // and reused by the next read.
    av_packet_unref(packet);
    if (r < 0 && r != AVERROR(EAGAIN)) return {Pass::Kind::empty};  // a packet the decoder refused
    return drain(out);
}

}  // namespace orlen
