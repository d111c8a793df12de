#pragma once

#include "vst3/plugin/Vst3Sdk.h"

#include <atomic>

namespace vesk
{
// The module's factory, which the host gets from GetPluginFactory: the framework's, but the component and the edit
// controller it makes are handed out in ours (Vst3Component, Vst3EditController).
class Vst3Factory : public Steinberg::IPluginFactory3
{
public:
    // The one factory, with a reference for the caller.
    static Steinberg::IPluginFactory* get();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString cid, Steinberg::FIDString interfaceId,
                                                  void** obj) override;
    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override;

private:
    explicit Vst3Factory (Steinberg::IPluginFactory* framework);
    virtual ~Vst3Factory();

    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
    Steinberg::IPtr<Steinberg::IPluginFactory2> factory2;
    Steinberg::IPtr<Steinberg::IPluginFactory3> factory3;
    std::atomic<Steinberg::uint32> references{1};

    JUCE_DECLARE_NON_COPYABLE (Vst3Factory)
};
} // namespace vesk
