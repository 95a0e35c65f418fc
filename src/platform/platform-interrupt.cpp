// The record of interrupts, the same on both systems: the handlers of
// platform-posix.cpp and platform-win32.cpp note into it, the run reads it.
#include "platform/platform.h"

#include <atomic>

namespace platform {
namespace {

// The name of the first interrupt, null while none has come. A lock-free
// atomic may be touched from a signal handler and from the thread Windows
// runs its console handler in alike.
std::atomic<const char*> first_interrupt{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

}  // namespace

bool interrupted() { return first_interrupt.load() != nullptr; }

const char* interrupt_name() {
    const char* name = first_interrupt.load();
    return name != nullptr ? name : "";
}

bool detail::note_interrupt(const char* name) {
    const char* none = nullptr;
    return first_interrupt.compare_exchange_strong(none, name);
}

void detail::forget_interrupts() { first_interrupt.store(nullptr); }

}  // namespace platform
