// The program of the install tests' application folders: a real ELF file
// that appends one line to the file $QXU_TEST_APP_RECORD (its pid, its
// arguments and its QX_ environment variables, tab-separated), then stays up
// for the seconds its first argument gives (600 when it gives none).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
    if (const char* record = std::getenv("QXU_TEST_APP_RECORD")) {
        std::string line = std::to_string(::getpid());
        for (int i = 1; i < argc; ++i) line += std::string("\targ=") + argv[i];
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "QX_", 3) == 0) line += std::string("\tenv=") + *e;
        line += "\n";
        int fd = ::open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }
    unsigned seconds = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 600;
    // The installed app stays up until the swap helper ends it: its life, not a wait of the test.
    while (seconds > 0) seconds = ::sleep(seconds);
    return 0;
}
