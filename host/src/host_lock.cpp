/*
 * Holds the one host mutex, built thread-safely on first use.
 */
#include "host_lock.h"

namespace tessel {

std::recursive_mutex& HostMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace tessel
