/*
 * Implements a CLAP preset-discovery factory with a single provider. `create` allocates a
 * `Provider` whose embedded `clap::PresetProvider` points back to it through `providerData`, and
 * each callback recovers it with `from`. The host must then call `init`, which builds the
 * `PresetManager` and declares one file type and two locations: the factory set inside the
 * plug-in, and the user folder as files. `getMetadata` answers for either location, and `destroy`
 * frees the whole `Provider`.
 */
#include "clap/ClapPresetDiscovery.h"

#include "clap/ClapModule.h"
#include "clap/ClapPresetLoad.h"
#include "presets/PresetManager.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace vesk
{
namespace
{
constexpr const char* providerId = "com.quenlow.brennik.presets";

// One provider: the plug-in's own preset list, read when the host initialises the provider.
struct Provider
{
    clap::PresetProvider provider{};
    const clap::PresetIndexer* indexer = nullptr;
    std::unique_ptr<PresetManager> presets;
    std::string userFolder;

    // Accepts null so that every callback can reject a missing provider with the same test.
    static Provider* from (const clap::PresetProvider* p)
    {
        return p != nullptr ? static_cast<Provider*> (p->providerData) : nullptr;
    }

    static bool init (const clap::PresetProvider* p)
    {
        auto* self = from (p);
        // A second `init` is refused, so an existing `PresetManager` and the `userFolder` string
        // already handed to the indexer are never replaced.
        if (self == nullptr || self->presets != nullptr)
            return false;

        // Exceptions must not cross the C interface. On failure `presets` is reset, so a later
        // `getMetadata` refuses instead of reading a half-built manager.
        try
        {
            self->presets = std::make_unique<PresetManager>();
            self->userFolder = self->presets->getUserPresetDirectory().getFullPathName().toStdString();
        }
        catch (...)
        {
            self->presets.reset();
            return false;
        }

        // `create` only builds a `Provider` with a non-null indexer, so only its optional
        // functions are checked here.
        const auto* indexer = self->indexer;
        if (indexer->declareFiletype == nullptr || indexer->declareLocation == nullptr)
            return false;

        const clap::PresetFiletype filetype{"Brennik preset", "A Brennik sound", "xml"};
        // A plug-in location carries no path. The user location points into `userFolder`, a member
        // that lives as long as the provider.
        const clap::PresetLocation factoryLocation{clap::presetIsFactoryContent, "Brennik factory presets",
                                                   clap::presetLocationPlugin, nullptr};
        const clap::PresetLocation userLocation{clap::presetIsUserContent, "Brennik user presets",
                                                clap::presetLocationFile, self->userFolder.c_str()};
        // Each declaration is held in its own constant, so all three are made even when an earlier
        // one fails; the result is true only if all succeed.
        const bool declaredType = indexer->declareFiletype (indexer, &filetype);
        const bool declaredFactory = indexer->declareLocation (indexer, &factoryLocation);
        const bool declaredUser = indexer->declareLocation (indexer, &userLocation);
        return declaredType && declaredFactory && declaredUser;
    }

    // Deleting the `Provider` also frees the `clap::PresetProvider` the host was holding, because
    // it is embedded in it.
    static void destroy (const clap::PresetProvider* p) { delete from (p); }

    static void describe (const clap::PresetMetadataReceiver& receiver, const Preset& preset, std::uint32_t flags)
    {
        const clap::UniversalPluginId pluginId{"clap", ClapModule::descriptor.id};
        if (receiver.addPluginId != nullptr)
            receiver.addPluginId (&receiver, &pluginId);
        if (receiver.setFlags != nullptr)
            receiver.setFlags (&receiver, flags);
        // The lowercased category is a temporary that lives until the end of the full expression,
        // so its raw UTF-8 pointer stays valid for the call.
        if (receiver.addFeature != nullptr && preset.category.isNotEmpty())
            receiver.addFeature (&receiver, preset.category.toLowerCase().toRawUTF8());
    }

    static bool getMetadata (const clap::PresetProvider* p, std::uint32_t kind, const char* location,
                             const clap::PresetMetadataReceiver* receiver)
    {
        auto* self = from (p);
        if (self == nullptr || self->presets == nullptr || receiver == nullptr || receiver->beginPreset == nullptr)
            return false;
        auto& presets = *self->presets;

        // Reports the message through the optional `onError` with code 0, then returns false so
        // callers can write `return fail (...)`.
        auto fail = [receiver] (const juce::String& message)
        {
            if (receiver->onError != nullptr)
                receiver->onError (receiver, 0, message.toRawUTF8());
            return false;
        };

        if (kind == clap::presetLocationPlugin)
        {
            // The load key is the decimal program index. For example, the third factory preset
            // gets key "2", which `ClapPresetLoad::factoryIndexFromKey` parses back. A false
            // `beginPreset` stops the listing early, yet the call still succeeds.
            for (std::size_t i = 0; i < presets.factoryCount; ++i)
            {
                const auto& preset = *presets.getPreset ((int)i);
                const auto key = std::to_string (i);
                if (!receiver->beginPreset (receiver, preset.name.toRawUTF8(), key.c_str()))
                    break;
                describe (*receiver, preset, clap::presetIsFactoryContent);
            }
            return true;
        }

        // Any other kind must be a file location with an absolute path; `fileAt` returns an empty
        // `File` for anything else.
        const auto file = ClapPresetLoad::fileAt (location);
        if (kind != clap::presetLocationFile || file == juce::File())
            return fail ("Brennik lists its factory presets and preset files given by their full path.");
        // The file is read to get its name and category; one that cannot be read becomes an error.
        const auto preset = presets.loadPresetFromFile (file);
        if (!preset)
            return fail (ClapPresetLoad::unreadableMessage (file));

        std::uint32_t flags = clap::presetIsUserContent;
        // Favourite status exists only for files that are in the user library list, so the index
        // is checked before `isFavorite`.
        if (const int index = presets.indexOfPresetFile (file); index >= 0 && presets.isFavorite (index))
            flags |= clap::presetIsFavorite;
        // The load key is null because the file itself is the whole preset.
        if (receiver->beginPreset (receiver, preset->name.toRawUTF8(), nullptr))
            describe (*receiver, *preset, flags);
        return true;
    }

    static const void* getExtension (const clap::PresetProvider*, const char*) { return nullptr; }
};
} // namespace

const clap::PresetProviderDescriptor ClapPresetDiscovery::descriptor{clap::clapVersion, providerId, "Brennik presets",
                                                                     "Quenlow"};

const clap::PresetDiscoveryFactory ClapPresetDiscovery::factory{
    &ClapPresetDiscovery::count, &ClapPresetDiscovery::getDescriptor, &ClapPresetDiscovery::create};

std::uint32_t ClapPresetDiscovery::count (const clap::PresetDiscoveryFactory*)
{
    return 1;
}

const clap::PresetProviderDescriptor* ClapPresetDiscovery::getDescriptor (const clap::PresetDiscoveryFactory*,
                                                                          std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

const clap::PresetProvider* ClapPresetDiscovery::create (const clap::PresetDiscoveryFactory*,
                                                         const clap::PresetIndexer* indexer, const char* id)
{
    if (indexer == nullptr || id == nullptr || std::strcmp (id, providerId) != 0)
        return nullptr;

    // The nothrow form makes allocation failure return null rather than throw through the C
    // interface.
    auto* self = new (std::nothrow) Provider();
    if (self == nullptr)
        return nullptr;

    // The `PresetManager` is not built here; `init` builds it.
    self->indexer = indexer;
    self->provider.desc = &descriptor;
    self->provider.providerData = self;
    self->provider.init = &Provider::init;
    self->provider.destroy = &Provider::destroy;
    self->provider.getMetadata = &Provider::getMetadata;
    self->provider.getExtension = &Provider::getExtension;
    return &self->provider;
}
} // namespace vesk
