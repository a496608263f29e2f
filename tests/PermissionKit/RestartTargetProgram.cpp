// restart-target: what a restart's successor starts in the tests. It appends
// "<pid> <QX_BACKGROUND_LAUNCH or ->" to the file RESTART_TARGET_LOG names and
// stays up for 30 s (the test ends it).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

int main() {
    const char* log = std::getenv("RESTART_TARGET_LOG");
    const char* background = std::getenv("QX_BACKGROUND_LAUNCH");
    if (log) {
        std::ofstream out(log, std::ios::app);
        out << ::getpid() << " " << (background ? background : "-") << "\n";
    }
    // A running copy the test restarts: it stays up until the test ends it, not a wait of the test.
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
}
