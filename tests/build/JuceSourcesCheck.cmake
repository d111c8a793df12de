# Run with cmake -P: the check of the framework's files accepts Debian's JUCE 7.0.5 as it is, and refuses a copy of it
# with one of the checked files patched, naming that file.
# -DMODULES=<the framework's modules> -DWORK=<a folder of the build's>
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/JuceSources.cmake")

brennik_check_juce_sources("${MODULES}")

file(REMOVE_RECURSE "${WORK}")
set(_files ${BRENNIK_JUCE_CHECKED_SOURCES})
while(_files)
    list(POP_FRONT _files _file _sum)
    get_filename_component(_folder "${WORK}/${_file}" DIRECTORY)
    file(COPY "${MODULES}/${_file}" DESTINATION "${_folder}")
endwhile()
file(APPEND "${WORK}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp" "// a patch\n")
brennik_check_juce_sources("${WORK}")
message(FATAL_ERROR "a patched copy of the framework was accepted")
