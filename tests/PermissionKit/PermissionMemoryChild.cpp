// A second process of the permission memory's tests, so that the record's
// and the log's locks meet a real other holder:
//   write <home> <count> <id>       writes the record <count> times, <id> read true;
//                                   says how many writes went through
//   append <home> <count> <tag>     appends <count> decision lines, then waits for them
//   append-exit <home>              appends one line, flushes, and exits at once
//   hold <file>                     takes an exclusive lock on <file>, says "held", waits forever
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MemoryFixture.hpp"

using namespace memoryfixture;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "hold") {
        int fd = ::open(argv[2], O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
        std::printf("held\n");
        std::fflush(stdout);
        for (;;) ::pause();
    }
    const std::filesystem::path home = argv[2];
    const auto store = home / "store";
    if (mode == "write" && argc == 5) {
        Memory m(copyAt(installed, home), store);
        const std::string id = argv[4];
        const std::vector<qx::QXPermission> list = {permission(id, [] { return true; }),
                                                    permission(id + "-never", [] { return false; })};
        // A write that found the other process holding the lock for half a
        // second skips; one that went through must carry both ids on.
        int written = 0;
        for (int i = 0, n = std::atoi(argv[3]); i < n; ++i) {
            const auto outcome = m.state.write(list, {});
            if (outcome == qx::QXPermissionState::WriteOutcome::written) ++written;
            else if (outcome != qx::QXPermissionState::WriteOutcome::busy) return 1;
        }
        std::printf("%d written\n", written);
        return written > 0 ? 0 : 1;
    }
    if (mode == "append" && argc == 5) {
        Memory m(copyAt(installed, home), store);
        for (int i = 0, n = std::atoi(argv[3]); i < n; ++i)
            m.log.append(std::string(argv[4]) + " " + std::to_string(i), {{"accessibility", false}});
        return m.log.flush(30) ? 0 : 1;
    }
    if (mode == "append-exit") {
        // Nothing runs after the exit: no destructor drains the queue.
        auto* m = new Memory(copyAt(installed, home), store);
        m->log.append("quitting", {});
        m->log.flush(1.0);
        std::_Exit(0);
    }
    return 2;
}
