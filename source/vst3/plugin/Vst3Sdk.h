#pragma once

// The VST3 SDK's interfaces the module's objects speak, with the warnings our flags raise in its headers silenced.
#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wold-style-cast", "-Wunused-parameter", "-Wextra-semi", "-Wsign-conversion",
                                     "-Wcast-align", "-Wconversion", "-Wfloat-equal", "-Wpedantic",
                                     "-Woverloaded-virtual", "-Wunused-function", "-Wdeprecated-declarations",
                                     "-Wextra")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace vesk
{
// The interface an object answers for, or null.
template <typename Interface> Steinberg::IPtr<Interface> ask (Steinberg::FUnknown& from)
{
    Interface* found = nullptr;
    if (from.queryInterface (Interface::iid, reinterpret_cast<void**> (&found)) != Steinberg::kResultOk)
        return {};
    return Steinberg::owned (found);
}

// What queryInterface answers with one of an object's faces: the face, with a reference more, where the object has it.
template <typename Face> Steinberg::tresult answerWith (Face* face, bool has, void** obj)
{
    if (!has)
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    face->addRef();
    *obj = face;
    return Steinberg::kResultOk;
}
} // namespace vesk
