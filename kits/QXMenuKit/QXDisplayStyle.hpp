#pragma once
// A style sheet installed on a display once for the display's life. The
// display itself keeps, by name, the sheets it carries: a second install of
// the same name adds nothing, and another display gets its own. Main loop only.
#include <functional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

namespace qx {

struct QXDisplayStyle {
    // Installs `css` on `display` under `name` at `priority` unless the
    // display carries that name already. Answers whether it installed now;
    // a null display installs nothing.
    static bool install(GdkDisplay* display, std::string_view name, std::string_view css,
                        int priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The same with a sheet `makeCss` writes, asked only when it is installed.
    static bool install(GdkDisplay* display, std::string_view name, const std::function<std::string()>& makeCss,
                        int priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Whether `display` carries the sheet named `name`.
    static bool carries(GdkDisplay* display, std::string_view name);
};

}  // namespace qx
