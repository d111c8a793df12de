#include "ui/shell/BrennikUi.h"

#include <BinaryData.h>

namespace vesk::ui
{
namespace
{
juce::Typeface::Ptr createBrandTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}

juce::Font brandFont (bool bold, float height)
{
    if (auto typeface = brandTypeface (bold))
        return juce::Font (typeface).withHeight (height);
    return juce::Font (height);
}
} // namespace

juce::Typeface::Ptr brandTypeface (bool bold)
{
    if (bold)
    {
        static const juce::Typeface::Ptr b =
            createBrandTypeface (BinaryData::JetBrainsMonoBold_ttf, BinaryData::JetBrainsMonoBold_ttfSize);
        return b;
    }
    static const juce::Typeface::Ptr r =
        createBrandTypeface (BinaryData::JetBrainsMonoRegular_ttf, BinaryData::JetBrainsMonoRegular_ttfSize);
    return r;
}

juce::Font displayFont (float height)
{
    return brandFont (true, height);
}

juce::Font monoFont (float height)
{
    return brandFont (false, height);
}

juce::Font labelFont (float height)
{
    return juce::Font (height);
}
} // namespace vesk::ui
