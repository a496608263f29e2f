/*
 * Renders a widget tree to pixels, judges the picture and writes it as a PNG. write drives the
 * rest: renderFrame stages the tree and alternates main-loop runs with height measurements until
 * the height holds still, png encodes the capture, and placeholderFraction gives the share that
 * the gate compares with its limit. The encoder assembles the PNG chunks itself and spreads
 * compression over at most four threads, which share the bitmap for reading and a vector with one
 * result slot per band.
 */
#include "MainWindow/OffscreenShot.hpp"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <algorithm>
#include <thread>
#include <vector>

#include <zlib.h>

#include <gtkmm.h>

#include "Platform/AtomicFile.hpp"
#include "Platform/FileSystem.hpp"
#include "MainWindow/OffscreenStage.hpp"

namespace orlen {

namespace {

// Runs the main loop for `seconds`.
void runLoop(double seconds) {
    bool done = false;
    // The callback returns false, so the timer fires once. It may hold `done` by reference because
    // the loop below does not end before it has run. Even a settle time of 0 waits one
    // millisecond.
    auto timer = Glib::signal_timeout().connect(
        [&done] {
            done = true;
            return false;
        },
        unsigned(std::max(1.0, seconds * 1000)));
    auto context = Glib::MainContext::get_default();
    while (!done) context->iteration(true);
}

}  // namespace

bool OffscreenShot::isPlaceholder(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return r > 248 && g >= 198 && g <= 210 && b <= 6;
}

double OffscreenShot::placeholderFraction(const Bitmap& bm) {
    // An unreadable bitmap counts as all placeholder, so the gate refuses it instead of passing a
    // picture nobody could check.
    if (bm.data.empty() || bm.bitsPerSample != 8 || bm.samplesPerPixel < 3 || bm.planar || bm.width <= 0 ||
        bm.height <= 0)
        return 1.0;
    if (bm.bytesPerRow * std::size_t(bm.height) > bm.data.size()) return 1.0;
    std::size_t count = 0;
    for (int y = 0; y < bm.height; ++y)
        for (int x = 0; x < bm.width; ++x) {
            // Rows advance by bytesPerRow, which may include padding, and only the first three
            // samples of a pixel are looked at.
            const std::uint8_t* p = &bm.data[std::size_t(y) * bm.bytesPerRow + std::size_t(x) * bm.samplesPerPixel];
            if (isPlaceholder(p[0], p[1], p[2])) ++count;
        }
    return double(count) / (double(bm.width) * double(bm.height));
}

std::optional<std::string> OffscreenShot::png(const Bitmap& bm) {
    if (bm.width <= 0 || bm.height <= 0 || bm.samplesPerPixel != 4 || bm.bitsPerSample != 8 || bm.planar)
        return std::nullopt;
    if (bm.bytesPerRow < std::size_t(bm.width) * 4 || bm.data.size() < bm.bytesPerRow * std::size_t(bm.height))
        return std::nullopt;
    // Straight RGBA as it is, each row with the "sub" filter (a flat run of
    // one colour becomes zeros) and zlib's fastest level: a review picture is
    // written once and read by eye, so a few percent of size is not worth
    // the encoder trying every filter on every row.
    if (bm.width > 0x7fffffff / 4 || bm.height > 0x7fffffff) return std::nullopt;
    std::string out("\x89PNG\r\n\x1a\n", 8);
    auto bigEndian = [](std::string& to, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) to.push_back(char((v >> shift) & 0xFF));
    };
    // The length field counts the data alone, while the CRC covers type and data, so `start` is
    // taken after the length is written. An empty IEND thus has length 0 and a CRC over its four
    // letters.
    auto chunk = [&](const char* type, const std::string& data) {
        bigEndian(out, std::uint32_t(data.size()));
        const std::size_t start = out.size();
        out.append(type, 4);
        out += data;
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.data() + start),
                                uInt(out.size() - start));
        bigEndian(out, std::uint32_t(crc));
    };
    std::string header;
    bigEndian(header, std::uint32_t(bm.width));
    bigEndian(header, std::uint32_t(bm.height));
    // The explicit length 5 is needed because the literal holds zero bytes, at which a plain C
    // string would end.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    chunk("IHDR", header);

    // The rows in bands compressed side by side, each band a raw deflate
    // stream ended on a byte boundary (the last one finished), joined under
    // one zlib header with the checksum combined from the bands'.
    const std::size_t rowBytes = std::size_t(bm.width) * 4;
    // hardware_concurrency may return 0 when it cannot tell; the clamp makes that one band.
    const int most = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    // Both divisions round up. With four threads, 10 rows give bands of 3, 3, 3 and 1, while 5
    // rows give perBand 2 and just three bands of 2, 2 and 1.
    const int perBand = (bm.height + most - 1) / most;
    const int bands = (bm.height + perBand - 1) / perBand;  // none of them empty
    // `adler` starts at 1, the Adler-32 of no data, and `length` counts bytes before compression,
    // which combining the checksums needs. `ok` stays false if the compressor cannot be set up.
    struct Band {
        std::string deflated;
        uLong adler = 1;
        uLong length = 0;
        bool ok = false;
    };
    std::vector<Band> parts(static_cast<std::size_t>(bands));
    // Runs on several threads at once. Each call writes only its own slot, and `parts` must not be
    // resized while they run.
    auto compress = [&](int index) {
        Band& band = parts[std::size_t(index)];
        const int from = index * perBand, to = std::min(bm.height, from + perBand);
        z_stream z{};
        // Negative window bits ask for raw deflate without header or trailer, so the bands can be
        // joined end to end.
        if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
        std::vector<unsigned char> row(rowBytes + 1);
        // Sized for the whole band up front, since the loop never grows it; input left over after
        // a deflate call therefore counts as failure.
        band.deflated.resize(deflateBound(&z, uLong((rowBytes + 1) * std::size_t(std::max(to - from, 0)))) + 16);
        z.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
        z.avail_out = uInt(band.deflated.size());
        const bool last = index + 1 == bands;
        bool failed = false;
        for (int y = from; y < to && !failed; ++y) {
            const std::uint8_t* in = &bm.data[std::size_t(y) * bm.bytesPerRow];
            // This filter refers only to pixels in the same row, so a band needs nothing from the
            // band above it.
            row[0] = 1;  // sub
            for (std::size_t i = 0; i < 4 && i < rowBytes; ++i) row[1 + i] = in[i];
            // The difference wraps modulo 256: 10 after 250 is stored as 16, and the decoder's
            // addition wraps back to 10.
            for (std::size_t i = 4; i < rowBytes; ++i) row[1 + i] = static_cast<unsigned char>(in[i] - in[i - 4]);
            // The checksum covers the filtered row with its leading filter byte, because that is
            // what the decoder gets when it inflates the stream.
            band.adler = adler32(band.adler, row.data(), uInt(row.size()));
            band.length += uLong(row.size());
            z.next_in = row.data();
            z.avail_in = uInt(row.size());
            // Only the last row of the last band finishes the stream. Other bands end with a sync
            // flush, which aligns to a byte without marking a final block; a finish there would
            // make a decoder stop early.
            const int flush = y + 1 < to ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
            const int status = deflate(&z, flush);
            failed = status == Z_STREAM_ERROR || z.avail_in != 0 || (flush == Z_FINISH && status != Z_STREAM_END);
        }
        // g++ 12 misreads the standard library's inlined vector growth here as
        // freeing or writing outside its buffer (a known false alarm; the code is sound).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
        band.deflated.resize(band.deflated.size() - z.avail_out);
#pragma GCC diagnostic pop
        deflateEnd(&z);
        band.ok = !failed;
    };
    std::vector<std::thread> helpers;
    // The calling thread takes band 0 itself, so four bands need three helpers.
    for (int i = 1; i < bands; ++i) helpers.emplace_back(compress, i);
    compress(0);
    // All helpers are joined before any result is read or an early return is taken, as they use
    // this function's locals by reference.
    for (auto& helper : helpers) helper.join();
    std::string compressed("\x78\x01", 2);  // deflate, 32 KiB window, fastest
    uLong adler = 1;
    for (const Band& band : parts) {
        if (!band.ok) return std::nullopt;
        compressed += band.deflated;
        // Bands must be combined in row order, each with its own uncompressed length, to give the
        // checksum of the whole.
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
    }
    bigEndian(compressed, std::uint32_t(adler));
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return out;
}

std::optional<OffscreenShot::Frame> OffscreenShot::renderFrame(Gtk::Widget& view, int width, bool dark,
                                                               double settle) {
    if (!gtk_is_initialized() && !gtk_init_check()) return std::nullopt;
    OffscreenStage stage(view, width, 0, dark);
    double height = stage.height();
    bool settled = false;
    // Heights are whole points, so the half-point test means unchanged. If 300 is followed by 340
    // and 340, the first pass resizes to 340 and the second one settles. When every pass finds a
    // new height, the frame is still captured at the last one, with `settled` false.
    for (int pass = 0; pass < settlePasses; ++pass) {
        runLoop(settle);
        const double again = stage.measureHeight();
        if (std::abs(again - height) < 0.5) {
            settled = true;
            break;
        }
        height = again;
        stage.setHeight(int(height));
        stage.layout();
    }
    // The whole allocation the host gave, margins included.
    auto image = stage.capture();
    if (!image) return std::nullopt;
    return Frame{std::move(*image), settled};
}

int OffscreenShot::write(Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                         const std::string& name, double settle) {
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    auto frame = renderFrame(view, width, dark, settle);
    std::optional<std::string> data;
    if (frame) data = png(frame->image);
    if (!frame || !data) {
        std::cerr << "snapshot: could not render " << name << "\n";
        return 2;
    }
    const auto& image = frame->image;
    const double h = image.pointHeight;
    const double f = placeholderFraction(image);
    // Decided before writing, because the verdict is part of the file name.
    const bool accepted = h >= floorPoints && frame->settled && f <= placeholderLimit;
    const auto path = dir / ((accepted ? "" : "rejected-") + name + ".png");
    if (auto failure = AtomicFile::write(path, *data)) {
        std::cerr << "snapshot: " << *failure << "\n";
        return 3;
    }
    // A picture that fails several tests reports one status: the floor comes first, then the
    // unsettled height, then the placeholder share. A settled frame 40 points tall with 5% yellow
    // returns 5.
    if (h < floorPoints) {
        std::cerr << format("snapshot: REJECTED %s: the frame is %dx%d px, under the %.0f-point floor: its height was "
                            "not measured, wrote %s\n",
                            name.c_str(), image.width, image.height, floorPoints, path.c_str());
        return 5;
    }
    if (frame->settled && accepted) {
        std::cout << format("wrote %s %dx%d placeholder %.2f%%", path.c_str(), image.width, image.height, f * 100)
                  << "\n";
        std::cout.flush();
        return 0;
    }
    // The floor has been passed and the height settled, so the placeholder share is the one reason
    // left.
    if (frame->settled) {
        std::cerr << format("snapshot: REJECTED %s: %.1f%% of the frame is placeholder yellow (limit %.0f%%), wrote "
                            "%s\n",
                            name.c_str(), f * 100, placeholderLimit * 100, path.c_str());
        return 4;
    }
    std::cerr << format("snapshot: REJECTED %s: its height was still changing after %d passes (%dx%d px when taken), "
                        "so it may be clipped, wrote %s\n",
                        name.c_str(), settlePasses, image.width, image.height, path.c_str());
    return 6;
}

}  // namespace orlen
