# The VST3 glue relies on parts of the framework that are no public interface: its VST3 client (how it connects the
# edit controller and the component, the ids it gives parameters, the entry point the module's factory stands in
# front of) and the listener lists of processors and parameters (source/vst3/FrameworkListeners.cpp). It was written
# against these files of Debian's juce-modules-source 7.0.5; a framework whose copy differs in any of them, a patched
# 7.0.5 included, is refused here rather than misbehaving in a musician's session.
set(BRENNIK_JUCE_CHECKED_SOURCES
    "juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
        7e14545b45492a7c203f376489d08205ee14b436a64172abf0eb12074abdc216
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp"
        394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9
    "juce_audio_processors/processors/juce_AudioProcessor.h"
        1ff02da9c2b749ebaf7ad1d6b10d4c0099106891553f484ef8e0fa0676056e42
    "juce_audio_processors/processors/juce_AudioProcessor.cpp"
        521c4a51fdb53ffee36982195b214a46e7ce99a9f801ce1816f22652ca301cea
    "juce_audio_processors/processors/juce_AudioProcessorParameter.h"
        98e3d1733e77781725546c663a78ddae6d4c9ab3e0946fddc2c30ad88c575ad6)

function(brennik_check_juce_sources modules_dir)
    set(_files ${BRENNIK_JUCE_CHECKED_SOURCES})
    while(_files)
        list(POP_FRONT _files _file _expected)
        set(_path "${modules_dir}/${_file}")
        if(NOT EXISTS "${_path}")
            message(FATAL_ERROR "The framework has no ${_file} (in ${modules_dir}). Brennik's VST3 glue is written "
                "against Debian's juce-modules-source 7.0.5: install that package (bash scripts/deps.sh does).")
        endif()
        file(SHA256 "${_path}" _actual)
        if(NOT _actual STREQUAL _expected)
            message(FATAL_ERROR "The framework's ${_path} is not the one Brennik's VST3 glue was written against "
                "(Debian's juce-modules-source 7.0.5): its SHA-256 is ${_actual}, not ${_expected}. The glue relies on "
                "how this file works inside; check it against the new one (source/vst3/plugin, "
                "source/vst3/FrameworkListeners.cpp) before updating the sum in cmake/JuceSources.cmake.")
        endif()
    endwhile()
endfunction()
