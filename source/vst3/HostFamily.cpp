#include "vst3/HostFamily.h"

#include <cstring>
#include <dlfcn.h>

namespace vesk
{
HostFamily HostFamily::of (Steinberg::FUnknown* hostContext)
{
    HostFamily family;
    if (hostContext == nullptr)
        return family;

    // The object's table of virtual functions lies in the shared object that holds the code of its class.
    Dl_info info{};
    const void* table = *reinterpret_cast<void* const*> (hostContext);
    if (table != nullptr && ::dladdr (table, &info) != 0)
        family.builtFromArdour = isArdoursCoreLibrary (info.dli_fname);
    return family;
}

bool HostFamily::isArdoursCoreLibrary (const char* path) noexcept
{
    if (path == nullptr)
        return false;
    const char* slash = std::strrchr (path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    // libardour.so.3, libardour-8.so and the like; not Ardour's other libraries (libardouralsautil.so).
    constexpr const char core[] = "libardour";
    if (std::strncmp (name, core, sizeof (core) - 1) != 0)
        return false;
    const char next = name[sizeof (core) - 1];
    return next == '.' || next == '-' || (next >= '0' && next <= '9');
}
} // namespace vesk
