#include "Platform/ThreadName.hpp"

#include <pthread.h>
#include <string>

namespace orlen {

void ThreadName::set(std::string_view name) {
    std::string shortName(name.size() > 15 ? name.substr(name.size() - 15) : name);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

}  // namespace orlen
