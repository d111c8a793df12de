#include "ui/topbar/TopBarSupport.h"

#include <gtest/gtest.h>

using topbartest::TopBarFixture;

namespace
{
// An entry as the tests write it: its text, " +" appended when ticked, "-" for a separator.
juce::String describe (const juce::PopupMenu::Item& item)
{
    return item.isSeparator ? juce::String ("-") : item.text + (item.isTicked ? " +" : "");
}

std::vector<juce::String> entries (const juce::PopupMenu& menu)
{
    std::vector<juce::String> out;
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
        out.push_back (describe (it.getItem()));
    return out;
}

// The sub-menu of the entry described as given; the test fails when there is none.
const juce::PopupMenu& subMenu (const juce::PopupMenu& menu, const juce::String& description)
{
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
        if (describe (it.getItem()) == description && it.getItem().subMenu != nullptr)
            return *it.getItem().subMenu;
    ADD_FAILURE() << "no sub-menu " << description;
    static const juce::PopupMenu none;
    return none;
}

std::vector<int> itemIds (const juce::PopupMenu& menu)
{
    std::vector<int> out;
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
        if (it.getItem().itemID != 0)
            out.push_back (it.getItem().itemID);
    return out;
}
} // namespace

TEST_F (TopBarFixture, MenuListsTheCurrentEngineFirst)
{
    auto menu = bar->presetBox.buildMenu();
    EXPECT_EQ (entries (menu),
               (std::vector<juce::String>{"All", "-", "Classic +", "Modern", "-", "Browse Library..."}));

    bar->engineBox.setSelectedId (2, juce::sendNotificationSync);
    tick();
    menu = bar->presetBox.buildMenu();
    EXPECT_EQ (entries (menu),
               (std::vector<juce::String>{"All", "-", "Modern", "Classic +", "-", "Browse Library..."}));

    // "All" holds every preset sorted by name, the selected one ticked; the browse item has its own id.
    const auto ids = itemIds (subMenu (menu, "All"));
    ASSERT_EQ ((int)ids.size(), processor->getNumPrograms());
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_LE (
            processor->getProgramName (ids[i - 1] - 1).compareIgnoreCase (processor->getProgramName (ids[i] - 1)), 0);
    EXPECT_EQ (itemIds (menu), (std::vector<int>{vesk::PresetComboBox::browseItemId}));
}

TEST_F (TopBarFixture, MenuGroupsUserPresetsAndTicksThePathToTheSelection)
{
    addUserPreset ("Bass One", "Bass");
    addUserPreset ("Deep", "Bass/Sub");
    addUserPreset ("Organ", "Keys");
    addUserPreset ("Loose");
    addUserPreset ("Nested", "A/B/C");
    const int bass = processor->presetManager.indexOfPreset ("Bass One", "Bass");
    const int sub = processor->presetManager.indexOfPreset ("Deep", "Bass/Sub");
    processor->presetManager.setFavorite (sub, true);
    bar->selectPreset (sub);
    tick();

    const auto menu = bar->presetBox.buildMenu();
    EXPECT_EQ (entries (menu), (std::vector<juce::String>{"All", "Favorites +", "-", "Classic", "Modern", "-", "A",
                                                          "Bass +", "Keys", "User Presets", "-", "Browse Library..."}));

    const auto& bassMenu = subMenu (menu, "Bass +");
    EXPECT_EQ (entries (bassMenu), (std::vector<juce::String>{"Bass One", "Sub +"}));
    EXPECT_EQ (itemIds (bassMenu), (std::vector<int>{bass + 1}));
    EXPECT_EQ (entries (subMenu (bassMenu, "Sub +")), (std::vector<juce::String>{"Deep +"}));
    EXPECT_EQ (entries (subMenu (menu, "A")), (std::vector<juce::String>{"B/C"}));
    EXPECT_EQ (entries (subMenu (subMenu (menu, "A"), "B/C")), (std::vector<juce::String>{"Nested"}));
    EXPECT_EQ (entries (subMenu (menu, "User Presets")), (std::vector<juce::String>{"Loose"}));
    EXPECT_EQ (entries (subMenu (menu, "Favorites +")), (std::vector<juce::String>{"Deep +"}));

    // "All" is never ticked, but the selected item inside it is.
    const auto allEntries = entries (subMenu (menu, "All"));
    EXPECT_EQ (std::count (allEntries.begin(), allEntries.end(), juce::String ("Deep +")), 1);

    // The edited mark shows in every list that holds the item.
    processor->apvts.getParameter ("masterVolume")->setValueNotifyingHost (0.123f);
    tick();
    const auto edited = bar->presetBox.buildMenu();
    EXPECT_EQ (entries (subMenu (edited, "Favorites +")), (std::vector<juce::String>{"Deep * +"}));
}

TEST_F (TopBarFixture, FactoryCategoriesStandInOrderOfTheirFirstPreset)
{
    const auto& categories = bar->presetBox.factoryCategories;
    ASSERT_FALSE (categories.empty());
    int total = 0;
    for (const auto& c : categories)
    {
        for (int id : c.ids)
        {
            EXPECT_EQ (processor->presetManager.getPresetEngineMode (id), c.engineMode);
            const auto& category = processor->presetManager.getPreset (id)->category;
            EXPECT_EQ (category.isEmpty() ? juce::String ("Presets") : category, c.name);
        }
        total += (int)c.ids.size();
    }
    EXPECT_EQ (total, (int)processor->presetManager.factoryCount);
    for (size_t i = 1; i < categories.size(); ++i)
        EXPECT_LT (categories[i - 1].ids.front(), categories[i].ids.front());
}

TEST_F (TopBarFixture, FactoryPresetsWithoutCategoryGoUnderPresets)
{
    for (size_t i = 0; i < processor->presetManager.factoryCount; ++i)
        processor->presetManager.presets[i].category.clear();
    bar->populatePresets();

    const auto menu = bar->presetBox.buildMenu();
    EXPECT_EQ (entries (subMenu (menu, "Classic +")), (std::vector<juce::String>{"Presets +"}));
    EXPECT_EQ (entries (subMenu (menu, "Modern")), (std::vector<juce::String>{"Presets"}));
}

TEST_F (TopBarFixture, EmptyBoxStillOpensWithItsSections)
{
    bar->presetBox.clear (juce::dontSendNotification);
    bar->presetBox.factoryCategories.clear();
    bar->presetBox.favoritesProvider = nullptr;
    bar->presetBox.onBrowse = nullptr;

    const auto menu = bar->presetBox.buildMenu();
    EXPECT_EQ (entries (menu), (std::vector<juce::String>{"All", "-", "Classic", "Modern"}));
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
    {
        if (!it.getItem().isSeparator)
        {
            EXPECT_FALSE (it.getItem().isEnabled) << it.getItem().text;
        }
    }
}

TEST_F (TopBarFixture, ArrowsSkipTheOtherEnginesFactoryPresetsAndWrap)
{
    const int n = (int)processor->presetManager.factoryCount;
    const int lastClassic = [&]
    {
        for (int i = n - 1; i >= 0; --i)
            if (processor->presetManager.getPresetEngineMode (i) == 0)
                return i;
        return -1;
    }();
    const int firstClassic = factoryPresetOfEngine (0);
    const int firstModern = factoryPresetOfEngine (1);
    ASSERT_GE (firstModern, 0);
    ASSERT_LT (lastClassic, n - 1) << "the library is expected to end with Modern presets";

    // Forward from the last Classic preset passes the Modern ones and wraps around.
    bar->selectPreset (lastClassic);
    presetChangedCalls = 0;
    bar->navigatePreset (+1);
    EXPECT_EQ (processor->getCurrentProgram(), firstClassic);
    EXPECT_EQ (bar->presetBox.getSelectedId(), firstClassic + 1);
    EXPECT_EQ (presetChangedCalls, 1);

    bar->navigatePreset (-1);
    EXPECT_EQ (processor->getCurrentProgram(), lastClassic);

    // User presets are visited whatever engine they hold.
    bar->engineBox.setSelectedId (2, juce::sendNotificationSync);
    tick();
    const int user = addUserPreset ("Any Engine");
    bar->selectPreset (n - 1);
    bar->navigatePreset (+1);
    EXPECT_EQ (processor->getCurrentProgram(), user);
    bar->navigatePreset (+1);
    EXPECT_EQ (processor->getCurrentProgram(), firstModern);

    // With no preset of the current engine and no user preset nothing is selected.
    processor->presetManager.deleteUserPreset (user);
    bar->populatePresets();
    bar->selectPreset (firstModern);
    std::fill (bar->presetBox.factoryEngineModes.begin(), bar->presetBox.factoryEngineModes.end(), 0);
    presetChangedCalls = 0;
    bar->navigatePreset (+1);
    bar->navigatePreset (-1);
    EXPECT_EQ (processor->getCurrentProgram(), firstModern);
    EXPECT_EQ (presetChangedCalls, 0);
}

TEST_F (TopBarFixture, RefillClearsTheEditedMarkAndSelectsWithoutApplying)
{
    const int index = factoryPresetOfEngine (0, 2);
    bar->selectPreset (index);
    tick();
    auto* volume = processor->apvts.getParameter ("masterVolume");
    volume->setValueNotifyingHost (0.2f);
    tick();
    ASSERT_EQ (bar->dirtyItemId, index + 1);

    bar->populatePresets();
    uitest::pumpMessages();
    EXPECT_EQ (bar->dirtyItemId, 0);
    EXPECT_EQ (bar->presetBox.getText(), processor->getProgramName (index));
    EXPECT_FLOAT_EQ (volume->getValue(), 0.2f);
}

TEST_F (TopBarFixture, MenuChoiceSelectsThePresetOrOpensTheBrowser)
{
    topbartest::tolerateXErrors();
    int browsed = 0;
    bar->presetBox.onBrowse = [&] { ++browsed; };
    // Each key goes to the newest menu once the menus on the screen are the ones the last step left: a key sent
    // while a closed menu is still going, or before a submenu is there, would land in another menu.
    auto menusAre = [] (int count) { return uitest::pumpUntil ([&] { return topbartest::menusShowing() == count; }); };
    auto press = [] (int key) { topbartest::newestMenuWindow()->keyPressed (juce::KeyPress (key)); };
    ASSERT_TRUE (menusAre (0)) << "a menu of an earlier test is still open";

    // The last entry opens the browser and selects nothing.
    bar->presetBox.showPopup();
    ASSERT_TRUE (menusAre (1)) << "the preset menu does not open";
    press (juce::KeyPress::upKey);
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (menusAre (0)) << "the preset menu stays open";
    EXPECT_EQ (browsed, 1);
    EXPECT_EQ (presetChangedCalls, 0);

    // The first entry of "All" makes that preset current; choosing it again does not apply it again.
    const int first = itemIds (subMenu (bar->presetBox.buildMenu(), "All")).front() - 1;
    ASSERT_NE (processor->getCurrentProgram(), first);
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
        {
            tick();
            setPlain ("masterTune", 21.0f);
        }
        bar->presetBox.showPopup();
        ASSERT_TRUE (menusAre (1)) << "the preset menu does not open";
        press (juce::KeyPress::downKey);
        press (juce::KeyPress::rightKey);
        ASSERT_TRUE (menusAre (2)) << "\"All\" does not open";
        press (juce::KeyPress::returnKey);
        // The bar's timer (4 Hz) comes due while the menu's choice is still on its way: it finds the choice
        // applied, never the program before it to put back.
        juce::Thread::sleep (300);
        ASSERT_TRUE (menusAre (0)) << "the preset menu stays open";
        EXPECT_EQ (processor->getCurrentProgram(), first);
        EXPECT_EQ (bar->presetBox.getSelectedId(), first + 1);
        EXPECT_EQ (presetChangedCalls, 1);
    }
    EXPECT_FLOAT_EQ (plain ("masterTune"), 21.0f);
    EXPECT_EQ (browsed, 1);
}
