# The shared code: every subsystem but the format wrappers.
set(BRENNIK_ROOT_DIR "${CMAKE_CURRENT_LIST_DIR}/..")
set(BRENNIK_SOURCE_DIRS engine processor vst3 presets chipimport ui services)

set(BRENNIK_SOURCES)
foreach(dir IN LISTS BRENNIK_SOURCE_DIRS)
    file(GLOB_RECURSE _dir_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../source/${dir}/*.cpp")
    list(APPEND BRENNIK_SOURCES ${_dir_sources})
endforeach()
# The objects the VST3 module hands the host are built into Brennik.vst3 alone, beside the framework's VST3 client
# whose objects they stand in front of; the shared code meets them through vst3/Vst3Host.
file(GLOB BRENNIK_VST3_MODULE_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../source/vst3/plugin/*.cpp")
list(REMOVE_ITEM BRENNIK_SOURCES ${BRENNIK_VST3_MODULE_SOURCES})

# The editor's typefaces are embedded from Debian's fonts-jetbrains-mono (Apache-2.0); no font
# file is kept in the repository. They are copied under the names the resource table uses,
# Regular first.
set(BRENNIK_FONT_SOURCE_DIR "/usr/share/fonts/truetype/jetbrains-mono" CACHE PATH
    "Folder holding JetBrainsMono-Regular.ttf and JetBrainsMono-Bold.ttf")
set(BRENNIK_RESOURCE_FILES)
foreach(_style Regular Bold)
    set(_font "${BRENNIK_FONT_SOURCE_DIR}/JetBrainsMono-${_style}.ttf")
    if(NOT EXISTS "${_font}")
        message(FATAL_ERROR "The JetBrains Mono font is missing (${_font}). Install Debian's "
            "fonts-jetbrains-mono package (bash scripts/deps.sh does) or set BRENNIK_FONT_SOURCE_DIR.")
    endif()
    set(_copy "${CMAKE_BINARY_DIR}/resources/JetBrainsMono${_style}.ttf")
    configure_file("${_font}" "${_copy}" COPYONLY)
    list(APPEND BRENNIK_RESOURCE_FILES "${_copy}")
endforeach()

# The update manifest is read with Debian's nlohmann-json3-dev (header-only).
find_package(nlohmann_json 3.11 REQUIRED)

set(BRENNIK_JUCE_MODULES
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_audio_devices
    juce::juce_audio_basics
    juce::juce_gui_extra
    juce::juce_gui_basics
    juce::juce_graphics
    juce::juce_data_structures
    juce::juce_events
    juce::juce_core
    juce::juce_cryptography
    juce::juce_dsp)

set(BRENNIK_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Adds our sources and JUCE to a juce_add_plugin shared-code target and makes its
# include paths and definitions visible to the tests and the CLAP wrapper that link it.
function(brennik_add_shared_code target)
    target_sources(${target} PRIVATE ${BRENNIK_SOURCES})
    # The eight-lane Modern voice kernel, chosen at run time on processors with AVX2. No
    # contraction into fused multiply-adds: every lane width must give the same results.
    set_source_files_properties("${BRENNIK_ROOT_DIR}/source/engine/ModernVoiceLanesAvx2.cpp"
        TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off")
    target_include_directories(${target} PUBLIC "${BRENNIK_ROOT_DIR}/source")
    target_compile_definitions(${target} PUBLIC ${BRENNIK_JUCE_DEFINITIONS})
    target_compile_options(${target} PUBLIC $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
    target_link_libraries(${target}
        PRIVATE ${BRENNIK_JUCE_MODULES} nlohmann_json::nlohmann_json
        PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    if(BRENNIK_LTO)
        target_link_libraries(${target} PUBLIC juce::juce_recommended_lto_flags)
    endif()
    juce_add_binary_data(BrennikResources NAMESPACE BinaryData SOURCES ${BRENNIK_RESOURCE_FILES})
    set_target_properties(BrennikResources PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
    target_link_libraries(${target} PUBLIC BrennikResources)
    target_include_directories(${target} INTERFACE
        $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE
        $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
endfunction()
