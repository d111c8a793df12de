/*
 * Exports the CLAP entry record: the supported CLAP version, the module's init and deinit, and its
 * factory lookup.
 */
#include "clap/ClapModule.h"

// The only symbol Brennik.clap exports.
extern "C" __attribute__ ((visibility ("default"))) const vesk::clap::PluginEntry clap_entry{
    vesk::clap::clapVersion,
    &vesk::ClapModule::init,
    &vesk::ClapModule::deinit,
    &vesk::ClapModule::getFactory,
};
