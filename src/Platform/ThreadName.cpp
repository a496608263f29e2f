#include "Platform/ThreadName.hpp"

#include <pthread.h>
#include <string>
#include <unistd.h>

namespace orlen {

void ThreadName::set(std::string_view name) {
    // The main thread's name is the process's own (ps, and the swap helper's
    // scan for running copies, which matches it against the program file's
    // name): it is never changed.
    if (::gettid() == ::getpid()) return;
    std::string shortName(name.size() > 15 ? name.substr(name.size() - 15) : name);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

}  // namespace orlen
