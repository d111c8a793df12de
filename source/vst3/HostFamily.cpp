#include "vst3/HostFamily.h"

#include <cstring>
#include <dlfcn.h>
#include <typeinfo>

namespace vesk
{
HostFamily HostFamily::of (Steinberg::FUnknown* hostContext)
{
    HostFamily family;
    if (hostContext == nullptr)
        return family;

    // The object's table of virtual functions lies in the shared object that holds the code of its class, and names the
    // class it was made as just before its first entry (where the host was built with type information).
    const auto* table = *reinterpret_cast<const void* const* const*> (hostContext);
    if (table == nullptr)
        return family;
    Dl_info info{};
    if (::dladdr (table, &info) != 0)
        family.builtFromArdour = isArdoursCoreLibrary (info.dli_fname);
    if (const auto* type = static_cast<const std::type_info*> (table[-1]))
    {
        family.builtOnJuceHosting = std::strcmp (type->name(), "N4juce15VST3HostContextE") == 0;
        family.builtOnQtractor = std::strstr (type->name(), "qtractorVst3PluginHost") != nullptr;
    }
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
