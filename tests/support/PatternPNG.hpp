#pragma once
// A small patterned PNG made in memory: a poster or artwork the code under
// test decodes and keeps (flat pictures can be mistaken for placeholders).
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace orlen::test {

inline std::string patternPNG(int width = 64, int height = 96) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            guchar* q = pixels + y * stride + x * 3;
            q[0] = guchar(x * 4 ^ y), q[1] = guchar(y * 2), q[2] = guchar((x * y) & 0xFF);
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

}  // namespace orlen::test
