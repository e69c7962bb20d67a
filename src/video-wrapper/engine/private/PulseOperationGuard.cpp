/*
 * Defines two libpulse functions under their own names, answering null operations here and
 * forwarding real ones to libpulse's definitions. Each forwarder looks up its target once, on its
 * first call, and PulseOperationsGuarded checks once that a global lookup lands here.
 */
#include "PulseOperationGuard.h"

#include "Logger.h"

#include <dlfcn.h>

namespace {

// pa_operation_state: RUNNING 0, DONE 1, CANCELLED 2.
constexpr int KOperationCancelled = 2;

// libpulse's own function of that name; it is loaded whenever the backend calls in here.
void* PulseFunction(const char* name)
{
    void* library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    // Searching through this handle starts in libpulse itself; a global lookup could return the
    // wrappers below, which would then call themselves without end.
    return library ? dlsym(library, name) : nullptr;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int pa_operation_get_state(void* operation)
{
    using GetState = int (*)(void*);
    static const auto real = reinterpret_cast<GetState>(PulseFunction("pa_operation_get_state"));
    // Cancelled is a final state, so a caller looping while the operation is RUNNING stops, also
    // when libpulse's function was not found.
    if (!operation || !real)
        return KOperationCancelled;
    return real(operation);
}

__attribute__((visibility("default"))) void pa_operation_unref(void* operation)
{
    using Unref = void (*)(void*);
    static const auto real = reinterpret_cast<Unref>(PulseFunction("pa_operation_unref"));
    if (operation && real)
        real(operation);
}

} // extern "C"

namespace Varnesk {

bool PulseOperationsGuarded()
{
    static const bool guarded = [] {
        // Both names must resolve here; one alone counts as unguarded.
        const bool bound = dlsym(RTLD_DEFAULT, "pa_operation_get_state") == reinterpret_cast<void*>(&pa_operation_get_state)
            && dlsym(RTLD_DEFAULT, "pa_operation_unref") == reinterpret_cast<void*>(&pa_operation_unref);
        if (!bound)
            LOG_WARNING("The sound server's operation calls are not guarded: a server that goes away "
                        "during a pause may end the program.");
        return bound;
    }();
    return guarded;
}

} // namespace Varnesk
