/* Linked into every program of the sanitizer tree (-DORLEN_SANITIZE=ON).
 *
 * The leak check does not count what the shared libraries allocate while they
 * are loaded with the program, before the program's own first constructor.
 * That memory is the libraries' own start-up state, and one piece of it is
 * dropped by its library on purpose: GLib's quark table starts as a 16 KB
 * block made by GLib's constructor, and when the process has made its
 * 2,048th quark GLib moves the table to a larger block and leaves the first
 * one unfreed (so that lookups need no lock). Its stack ends in g_malloc
 * inside GLib's constructor, which no suppression can name without also
 * naming every g_malloc. The check is off for the main thread from the
 * program's pre-initialisation (before any library's constructor) and back
 * on at the program's first constructor.
 *
 * That constructor also loads Mesa's DRI driver (ORLEN_GL_DRIVER, the
 * software renderer the toolkit's OpenGL uses on the suite's virtual display)
 * for good. The driver keeps a one-time set-up in memory it reaches from its
 * own data, but the toolkit unloads it when the display closes, before the
 * leak check: that memory was then reported as a leak whose stack names no
 * module. Kept loaded, the driver's data is scanned like any library's. Mesa
 * opens the same file later under one of its names and the loader hands back
 * this copy.
 *
 * The same driver compiles shaders with LLVM, which hands each compiled
 * object's unwinding tables to the C++ runtime's unwinder (__register_frame).
 * GCC 12's unwinder sorts a newly registered object's tables at the next
 * unwind, allocating while it holds its own lock; a program that records whole
 * allocation stacks (fast_unwind_on_malloc=0) unwinds inside that allocation,
 * asks for the same lock and waits for good (seen in a player drawing its
 * first frame). The programs of this tree take the registrations and keep
 * nothing: no exception passes through shader code, and a stack taken below
 * it ends at its frame, as one taken in any code without tables does. The
 * programs export both names (CMakeLists.txt), so LLVM's calls come here. */
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

void __register_frame(void *tables);
void __deregister_frame(void *tables);
void __register_frame(void *tables) { (void)tables; }
void __deregister_frame(void *tables) { (void)tables; }

static void offWhileLibrariesLoad(void) { __lsan_disable(); }

__attribute__((used, section(".preinit_array"))) static void (*const orlen_lsan_off)(void) = offWhileLibrariesLoad;

__attribute__((constructor(101))) static void onForTheProgram(void) {
    __lsan_enable();
#ifdef ORLEN_GL_DRIVER
    if (ORLEN_GL_DRIVER[0]) dlopen(ORLEN_GL_DRIVER, RTLD_LAZY | RTLD_NODELETE);
#endif
}
