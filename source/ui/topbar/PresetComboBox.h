#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk
{
// The top bar's preset selector. Item id = preset index + 1; its pop-up is a two-level menu built
// afresh on every opening: all presets, favourites, factory presets by engine and category, user
// presets by group, and a last entry that opens the library browser.
class PresetComboBox : public juce::ComboBox
{
public:
    static constexpr int browseItemId = 1000000000;

    struct FactoryCategory
    {
        juce::String name;
        int engineMode = 0;
        std::vector<int> ids;
    };

    struct UserCategory
    {
        juce::String name;
        juce::String group;
        std::vector<int> ids;
    };

    PresetComboBox() = default;
    ~PresetComboBox() override;

    void showPopup() override;

    // Builds the menu that showPopup shows, from the current items, selection and categories.
    juce::PopupMenu buildMenu();

    std::function<void()> onBrowse;
    std::function<std::vector<int>()> favoritesProvider;
    int factoryCount = 0;
    int currentEngineMode = 0;
    std::vector<int> factoryEngineModes;
    std::vector<UserCategory> userCategories;
    std::vector<FactoryCategory> factoryCategories;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComboBox)
};
} // namespace vesk
