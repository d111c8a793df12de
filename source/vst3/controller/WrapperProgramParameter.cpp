#include "vst3/controller/WrapperProgramParameter.h"

// The wrapper's own view of the SDK and of its shared half, as it includes them.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wconversion", "-Wsign-conversion", "-Wfloat-equal",
                                     "-Wzero-as-null-pointer-constant", "-Wold-style-cast", "-Wunused-parameter")
#include <juce_audio_processors/format_types/juce_LegacyAudioParameter.cpp>
// The cache of flagged values comes before what uses it.
#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <juce_audio_processors/format_types/juce_VST3Common.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace vesk
{
namespace
{
// The half of the plug-in that the wrapper's component and controller share (JuceAudioProcessor), member for member
// as JUCE 7.0.5 lays it out. It is only ever read, and only once find has seen it hold this processor.
struct WrapperHalf : public Steinberg::Vst::IUnitInfo
{
    juce::Array<Steinberg::Vst::ParamID> vstParamIDs;
    juce::CachedParamValues cachedParamValues;
    Steinberg::Vst::ParamID bypassParamID, programParamID;
    bool bypassIsRegularParameter;
    std::atomic<int> refCount;
    std::unique_ptr<juce::AudioProcessor> audioProcessor;
    juce::LegacyAudioParametersWrapper juceParameters;
    juce::HashMap<Steinberg::int32, juce::AudioProcessorParameter*> paramMap;
    std::unique_ptr<juce::AudioProcessorParameter> ownedBypassParameter, ownedProgramParameter;
};

// The wrapper's id of its shared half, and of its program parameter ('prst').
const Steinberg::FUID halfId (0x0101ABAB, 0xABCDEF01, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
constexpr Steinberg::Vst::ParamID programId = 0x70727374;
} // namespace

juce::AudioProcessorParameter* WrapperProgramParameter::find (Steinberg::Vst::IEditController& controller,
                                                              juce::AudioProcessor& processor)
{
    Steinberg::TUID iid;
    halfId.toTUID (iid);
    void* object = nullptr;
    if (controller.queryInterface (iid, &object) != Steinberg::kResultOk || object == nullptr)
        return nullptr;
    auto* half = static_cast<WrapperHalf*> (static_cast<Steinberg::Vst::IUnitInfo*> (object));

    juce::AudioProcessorParameter* found = nullptr;
    const auto& own = processor.getParameters();
    // Plain values first; the parameters' lists are read only once those say this is the layout meant.
    if (half->programParamID == programId && half->audioProcessor.get() == &processor &&
        half->juceParameters.getNumParameters() == own.size() + 2 && half->ownedProgramParameter != nullptr)
    {
        bool same = half->juceParameters.getParamForIndex (own.size() + 1) == half->ownedProgramParameter.get();
        for (int i = 0; same && i < own.size(); ++i)
            same = half->juceParameters.getParamForIndex (i) == own.getUnchecked (i);
        if (same && dynamic_cast<juce::AudioParameterInt*> (half->ownedProgramParameter.get()) != nullptr)
            found = half->ownedProgramParameter.get();
    }
    half->release();
    return found;
}
} // namespace vesk
