// Every thread the plug-in's library starts has ended before the host can unmap the library.
//
// The framework detaches its threads, and a stopped thread counts as stopped once it has cleared
// its handle, while it still runs the last instructions of its entry function here. A host that
// closes the library at that moment (lilv when the last instance goes, suil with a UI) leaves the
// thread in unmapped code, and the host crashes later in whatever it is doing. So the plug-in's
// link sends the framework's pthread_detach here (-Wl,--wrap=pthread_detach): its threads stay
// joinable, each is joined once it has ended, and the library's destructor joins the last ones.

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace
{
// How long the destructor waits for threads that are still ending. Only a host that closes the
// library with an instance still alive, whose threads then never end, waits this long.
constexpr long joinTimeoutNs = 500'000'000;

std::mutex undetachedLock;
// Never destroyed: the destructor below may run after the library's static objects have gone.
std::vector<pthread_t>& undetached = *new std::vector<pthread_t>();

/** Joins the threads that have ended, so that a long session keeps only the running ones. */
void joinEnded()
{
    for (auto it = undetached.begin(); it != undetached.end();)
        it = pthread_tryjoin_np (*it, nullptr) == 0 ? undetached.erase (it) : it + 1;
}
} // namespace

extern "C" int __real_pthread_detach (pthread_t thread);

extern "C" int __wrap_pthread_detach (pthread_t thread)
{
    const std::scoped_lock lock (undetachedLock);
    joinEnded();
    undetached.push_back (thread);
    return 0;
}

__attribute__ ((destructor)) static void joinThreadsBeforeUnmapping()
{
    const std::scoped_lock lock (undetachedLock);
    timespec deadline {};
    clock_gettime (CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += joinTimeoutNs;
    deadline.tv_sec += deadline.tv_nsec / 1'000'000'000;
    deadline.tv_nsec %= 1'000'000'000;

    for (auto thread : undetached)
        if (pthread_timedjoin_np (thread, nullptr, &deadline) != 0)
            __real_pthread_detach (thread); // still running: nothing more can be done for it

    undetached.clear();
}
