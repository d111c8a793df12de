/*
 * Replaces the combo box's flat pop-up with a grouped menu, rebuilt at each opening from the box's
 * items and the category data the owner fills in. buildMenu reads every item's text once, then
 * files item indices into submenus. These are all items, favourites, factory categories under the
 * current engine's heading and then the other's, user categories grouped by the part of their
 * group before a slash, and an optional browse entry. Every menu item ID is index + 1, the same as
 * the box's item ID, so showPopup passes the chosen result straight to setSelectedId; browseItemId
 * calls onBrowse instead. A submenu is ticked when it holds the selected item.
 */
#include "ui/topbar/PresetComboBox.h"

#include <algorithm>
#include <unordered_map>

namespace vesk
{
PresetComboBox::~PresetComboBox() = default;

namespace
{
// Adds the items of the listed indices, sorted by item text, to menu; true when one is the selection.
bool addItemsSorted (juce::PopupMenu& menu, std::vector<int> indices, const juce::StringArray& texts, int selectedId)
{
    const int numItems = texts.size();
    // Out-of-range indices, such as a favourite past the current item count, are dropped so texts
    // is never read past its end.
    indices.erase (
        std::remove_if (indices.begin(), indices.end(), [numItems] (int e) { return e < 0 || e >= numItems; }),
        indices.end());
    // A stable sort keeps items whose texts compare equal (ignoring case) in the order given.
    std::stable_sort (indices.begin(), indices.end(),
                      [&] (int a, int b) { return texts[a].compareIgnoreCase (texts[b]) < 0; });
    bool ticked = false;
    for (int e : indices)
    {
        // A selectedId of 0 (no selection) never matches, since e + 1 is at least 1.
        const bool isSelected = e + 1 == selectedId;
        menu.addItem (e + 1, texts[e], true, isSelected);
        ticked = ticked || isSelected;
    }
    return ticked;
}

// The text of every item by index, read in one pass (the box looks each index up from the start).
juce::StringArray itemTexts (juce::ComboBox& box)
{
    juce::StringArray texts;
    texts.ensureStorageAllocated (box.getNumItems());
    // Item ID 0 marks separators and headers, which are skipped. Position n therefore holds the
    // text of ID n + 1 as long as the items carry consecutive IDs from 1, as TopBarComponent adds
    // them.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        if (const auto& item = it.getItem(); item.itemID != 0)
            texts.add (item.text);
    return texts;
}
} // namespace

juce::PopupMenu PresetComboBox::buildMenu()
{
    const auto texts = itemTexts (*this);
    const int numItems = texts.size();
    const int selectedId = getSelectedId();
    juce::PopupMenu menu;

    {
        std::vector<int> all ((size_t)numItems);
        for (int e = 0; e < numItems; ++e)
            all[(size_t)e] = e;
        juce::PopupMenu sub;
        addItemsSorted (sub, std::move (all), texts, selectedId);
        // "All" is never drawn ticked, even when it holds the selection.
        menu.addSubMenu ("All", sub, true, nullptr, false);
    }

    if (favoritesProvider)
    {
        auto favourites = favoritesProvider();
        // The favourites list is fetched fresh at each opening; an empty one adds no submenu.
        if (!favourites.empty())
        {
            juce::PopupMenu sub;
            const bool ticked = addItemsSorted (sub, std::move (favourites), texts, selectedId);
            menu.addSubMenu ("Favorites", sub, true, nullptr, ticked);
        }
    }

    menu.addSeparator();

    // The current engine's section comes first. currentEngineMode 0 gives the order {0, 1}, 1
    // gives {1, 0}, and any other value is paired with 0.
    for (const int mode : {currentEngineMode, currentEngineMode == 0 ? 1 : 0})
    {
        juce::PopupMenu section;
        bool sectionTicked = false;
        for (const auto& category : factoryCategories)
        {
            if (category.engineMode != mode || category.ids.empty())
                continue;
            juce::PopupMenu sub;
            const bool ticked = addItemsSorted (sub, category.ids, texts, selectedId);
            section.addSubMenu (category.name, sub, true, nullptr, ticked);
            sectionTicked = sectionTicked || ticked;
        }
        menu.addSubMenu (mode == 0 ? "Classic" : "Modern", section, true, nullptr, sectionTicked);
    }

    if (!userCategories.empty())
    {
        menu.addSeparator();

        // Gathers the submenus of one top-level user group and whether any of them holds the
        // selection.
        struct Parent
        {
            juce::String name;
            juce::PopupMenu menu;
            bool ticked = false;
        };
        std::vector<Parent> parents;
        // Maps a parent name to its index in parents, so lookups go by name while the menu keeps
        // the order in which names first appear.
        std::unordered_map<juce::String, size_t> parentByName;
        juce::PopupMenu ungrouped;
        bool hasUngrouped = false, ungroupedTicked = false;

        for (const auto& category : userCategories)
        {
            if (category.ids.empty())
                continue;
            if (category.group.isEmpty())
            {
                hasUngrouped = true;
                if (addItemsSorted (ungrouped, category.ids, texts, selectedId))
                    ungroupedTicked = true;
                continue;
            }

            // The group splits at the first slash. "Bass/Dark" gives parent "Bass" and child
            // "Dark", "Bass" gives no child, and "Bass/A/B" gives child "A/B".
            const int slash = category.group.indexOfChar ('/');
            const auto parentName = slash < 0 ? category.group : category.group.substring (0, slash);
            const auto childName = slash < 0 ? juce::String() : category.group.substring (slash + 1);

            // try_emplace inserts only for a new name, storing the index the push_back just below
            // will give it.
            const auto [entry, isNew] = parentByName.try_emplace (parentName, parents.size());
            if (isNew)
                parents.push_back ({parentName, {}, false});
            // The reference is taken after the push_back, which may reallocate parents.
            auto& parent = parents[entry->second];

            if (childName.isNotEmpty())
            {
                juce::PopupMenu sub;
                const bool ticked = addItemsSorted (sub, category.ids, texts, selectedId);
                parent.menu.addSubMenu (childName, sub, true, nullptr, ticked);
                parent.ticked = parent.ticked || ticked;
            }
            else if (addItemsSorted (parent.menu, category.ids, texts, selectedId))
            {
                parent.ticked = true;
            }
        }

        for (auto& parent : parents)
            menu.addSubMenu (parent.name, parent.menu, true, nullptr, parent.ticked);
        // Presets with an empty group come after all named groups, under one "User Presets"
        // submenu.
        if (hasUngrouped)
            menu.addSubMenu ("User Presets", ungrouped, true, nullptr, ungroupedTicked);
    }

    if (onBrowse)
    {
        menu.addSeparator();
        // browseItemId lies far above any index + 1 the box could hold, so the two never collide.
        menu.addItem (browseItemId, "Browse Library...", true, false);
    }

    return menu;
}

void PresetComboBox::showPopup()
{
    auto menu = buildMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    // The callback runs after the menu closes, asynchronously, by which time the box may have been
    // deleted.
    juce::Component::SafePointer<PresetComboBox> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withMinimumWidth (getWidth())
                            .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards),
                        [safeThis] (int result)
                        {
                            if (safeThis == nullptr)
                                return;
                            // Clears the open-menu state that the base class sets before calling
                            // showPopup; otherwise the box would not open again.
                            safeThis->hidePopup();
                            // A result of 0 means the menu was dismissed without a choice, so
                            // nothing changes.
                            if (result == browseItemId)
                            {
                                if (safeThis->onBrowse)
                                    safeThis->onBrowse();
                            }
                            else if (result > 0)
                            {
                                // Applied at once: the bar's timer, putting back whatever program the processor
                                // holds, must never come between the choice and its preset.
                                safeThis->setSelectedId (result, juce::sendNotificationSync);
                            }
                        });
}
} // namespace vesk
