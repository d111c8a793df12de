/*
 * Tells which host family a VST3 application context belongs to, from two things any context
 * offers: the shared object holding its function table, named through dladdr, and the interfaces
 * it answers. of matches that object's file name against Ardour's core library, Qtractor's program
 * and Carla's files, then checks for JUCE's hosting by querying two handler interfaces. Every flag
 * stays false for a null context or a table dladdr can't name.
 */
#include "vst3/HostFamily.h"

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wold-style-cast", "-Wunused-parameter", "-Wextra-semi", "-Wsign-conversion",
                                     "-Wcast-align", "-Wconversion", "-Wfloat-equal", "-Wpedantic")
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>
#include <dlfcn.h>

namespace vesk
{
namespace
{
const char* fileNameOf (const char* path) noexcept
{
    // With no slash the whole path is the name.
    const char* slash = std::strrchr (path, '/');
    return slash != nullptr ? slash + 1 : path;
}
} // namespace

HostFamily HostFamily::of (Steinberg::FUnknown* hostContext)
{
    HostFamily family;
    if (hostContext == nullptr)
        return family;

    const void* table = nullptr;
    // The object's first pointer-sized word points to its function table; memcpy reads it without
    // an aliasing cast.
    std::memcpy (&table, static_cast<const void*> (hostContext), sizeof table);
    Dl_info info{};
    if (table != nullptr && ::dladdr (table, &info) != 0 && info.dli_fname != nullptr)
    {
        family.builtFromArdour = isArdoursCoreLibrary (info.dli_fname);
        family.builtOnQtractor = isQtractor (info.dli_fname);
        family.builtOnCarla = isCarla (info.dli_fname);
    }

    // JUCE's hosting makes one object its application context, its component handler and its unit handler.
    const auto answers = [hostContext] (const Steinberg::TUID iid)
    {
        Steinberg::FUnknown* found = nullptr;
        if (hostContext->queryInterface (iid, reinterpret_cast<void**> (&found)) != Steinberg::kResultOk ||
            found == nullptr)
            return false;
        // queryInterface added a reference to what it found; only whether it answered matters, so
        // that reference is given back at once.
        found->release();
        return true;
    };
    // An Ardour context never counts as JUCE's hosting, and since && stops early, it is not even
    // queried.
    family.builtOnJuceHosting = !family.builtFromArdour && answers (Steinberg::Vst::IComponentHandler_iid) &&
                                answers (Steinberg::Vst::IUnitHandler_iid);
    return family;
}

bool HostFamily::isArdoursCoreLibrary (const char* path) noexcept
{
    if (path == nullptr)
        return false;
    const char* name = fileNameOf (path);
    // libardour.so.3, libardour-8.so and the like; not Ardour's other libraries (libardouralsautil.so).
    constexpr const char core[] = "libardour";
    if (std::strncmp (name, core, sizeof (core) - 1) != 0)
        return false;
    // The character right after the prefix: "libardour.so.3" gives '.' and "libardour-8.so" gives
    // '-', but "libardouralsautil.so" gives 'a' and does not match.
    const char next = name[sizeof (core) - 1];
    return next == '.' || next == '-' || (next >= '0' && next <= '9');
}

bool HostFamily::isQtractor (const char* path) noexcept
{
    return path != nullptr && std::strcmp (fileNameOf (path), "qtractor") == 0;
}

bool HostFamily::isCarla (const char* path) noexcept
{
    if (path == nullptr)
        return false;
    // libcarla_standalone2.so, carla-bridge-native, the carla.lv2 and carla.vst plug-ins' carla.so.
    const char* name = fileNameOf (path);
    // Two prefixes are needed, since "libcarla_standalone2.so" does not begin with "carla"; any
    // name that begins with "carla" matches.
    return std::strncmp (name, "libcarla", 8) == 0 || std::strncmp (name, "carla", 5) == 0;
}
} // namespace vesk
