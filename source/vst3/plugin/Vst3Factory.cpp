/*
 * Hands the host one shared factory that wraps the framework's own: class listing, class info and
 * the host context go straight to the framework's factory, but making the audio component or the
 * edit controller returns an object wrapped in ours. get() and release() share one mutex over one
 * static pointer. The first get builds the wrapper, whose starting reference belongs to the
 * caller; later gets add one each, and the last release clears the pointer before deleting.
 * createInstance finds the category of the class asked for and hands any other kind of class to
 * the framework untouched.
 */
#include "vst3/plugin/Vst3Factory.h"

#include "processor/BrennikProcessor.h"
#include "vst3/plugin/Vst3Component.h"
#include "vst3/plugin/Vst3EditController.h"

#include <cstring>
#include <mutex>

// The framework's own entry point, renamed as its VST3 client is built (CMakeLists.txt).
extern "C" Steinberg::IPluginFactory* PLUGIN_API juceGetPluginFactory();

namespace vesk
{
using namespace Steinberg;

namespace
{
// Held by both get() and release(), so a get racing a final release never hands out a factory that
// is being deleted.
std::mutex factoryLock;
Vst3Factory* theFactory = nullptr;
} // namespace

IPluginFactory* Vst3Factory::get()
{
    const std::lock_guard<std::mutex> guard (factoryLock);
    if (theFactory != nullptr)
    {
        theFactory->addRef();
        return theFactory;
    }
    // A null framework factory leaves nothing cached, so a later get tries again.
    auto* framework = juceGetPluginFactory();
    if (framework == nullptr)
        return nullptr;
    // No addRef here: the references initializer already counts this caller's reference.
    theFactory = new Vst3Factory (framework);
    return theFactory;
}

// owned adopts the reference the framework's entry point returned. factory2 and factory3 stay null
// where the framework's factory lacks those interfaces, and every use below checks for that.
Vst3Factory::Vst3Factory (IPluginFactory* framework)
    : factory (owned (framework))
    , factory2 (ask<IPluginFactory2> (*framework))
    , factory3 (ask<IPluginFactory3> (*framework))
{
}

Vst3Factory::~Vst3Factory() = default;

tresult PLUGIN_API Vst3Factory::queryInterface (const TUID wanted, void** obj)
{
    // The second and third factory faces are offered only when the wrapped factory has them,
    // matching the kNotImplemented fallbacks below.
    if (FUnknownPrivate::iidEqual (wanted, FUnknown::iid) || FUnknownPrivate::iidEqual (wanted, IPluginFactory::iid))
        *obj = static_cast<IPluginFactory*> (this);
    else if (FUnknownPrivate::iidEqual (wanted, IPluginFactory2::iid) && factory2 != nullptr)
        *obj = static_cast<IPluginFactory2*> (this);
    else if (FUnknownPrivate::iidEqual (wanted, IPluginFactory3::iid) && factory3 != nullptr)
        *obj = static_cast<IPluginFactory3*> (this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Vst3Factory::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3Factory::release()
{
    const std::lock_guard<std::mutex> guard (factoryLock);
    // Dropping the count under the lock makes "reached zero" and "pointer cleared" one step as
    // get() sees it.
    const auto left = --references;
    if (left == 0)
    {
        theFactory = nullptr;
        delete this;
    }
    return left;
}

tresult PLUGIN_API Vst3Factory::getFactoryInfo (PFactoryInfo* info)
{
    return factory->getFactoryInfo (info);
}

int32 PLUGIN_API Vst3Factory::countClasses()
{
    return factory->countClasses();
}

tresult PLUGIN_API Vst3Factory::getClassInfo (int32 index, PClassInfo* info)
{
    return factory->getClassInfo (index, info);
}

tresult PLUGIN_API Vst3Factory::getClassInfo2 (int32 index, PClassInfo2* info)
{
    return factory2 != nullptr ? factory2->getClassInfo2 (index, info) : kNotImplemented;
}

tresult PLUGIN_API Vst3Factory::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
    return factory3 != nullptr ? factory3->getClassInfoUnicode (index, info) : kNotImplemented;
}

tresult PLUGIN_API Vst3Factory::setHostContext (FUnknown* context)
{
    return factory3 != nullptr ? factory3->setHostContext (context) : kNotImplemented;
}

tresult PLUGIN_API Vst3Factory::createInstance (FIDString cid, FIDString interfaceId, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || interfaceId == nullptr)
        return kInvalidArgument;

    std::string category;
    // The loop never breaks, so the last class with a matching cid decides the category. An
    // unknown cid leaves the category empty and falls through to the framework.
    for (int32 i = 0; i < factory->countClasses(); ++i)
        if (PClassInfo info{};
            factory->getClassInfo (i, &info) == kResultOk && std::memcmp (info.cid, cid, sizeof (TUID)) == 0)
            category = info.category;
    const bool isComponent = category == kVstAudioEffectClass;
    if (!isComponent && category != kVstComponentControllerClass)
        return factory->createInstance (cid, interfaceId, obj);

    // The framework makes the processor as it makes its component, on this thread.
    BrennikProcessor::takeMadeOnThisThread();
    FUnknown* made = nullptr;
    // The framework's object is asked only for FUnknown. The interface the host named is asked of
    // our wrapper at the end, so the host never gets a framework face directly. On failure *obj
    // stays null.
    if (factory->createInstance (cid, FUnknown::iid, reinterpret_cast<void**> (&made)) != kResultOk || made == nullptr)
        return kNoInterface;
    const IPtr<FUnknown> framework = owned (made);

    IPtr<FUnknown> ours;
    if (isComponent)
    {
        auto* processor = BrennikProcessor::takeMadeOnThisThread();
        if (processor == nullptr)
            return kNoInterface;
        ours = owned (static_cast<Vst::IComponent*> (new Vst3Component (*framework, *processor)));
    }
    else
        ours = owned (static_cast<Vst::IEditController*> (new Vst3EditController (*framework)));

    // ours drops its reference on return, so the new object outlives this call only through what
    // queryInterface put in obj.
    TUID wanted;
    std::memcpy (wanted, interfaceId, sizeof (TUID));
    return ours->queryInterface (wanted, obj);
}
} // namespace vesk

// Each call returns a reference that the caller must release.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return vesk::Vst3Factory::get();
}
