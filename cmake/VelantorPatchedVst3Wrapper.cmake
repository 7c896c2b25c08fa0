# velantor_use_patched_vst3_wrapper(<plugin>)
# Builds <plugin>_VST3 from copies of two framework sources with our patches applied, in place of
# the installed files, which stay untouched (each patch's header says why):
# - the VST3 wrapper, juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp, with
#   Vst3StateRestore.patch, then Vst3HostCalls.patch;
# - the header juce_audio_processors/format_types/juce_VST3Common.h, which only the wrapper
#   includes, with Vst3ChannelMappingCopy.patch, then Vst3BufferRange.patch.
# Call it in the directory that called juce_add_plugin(<plugin>).
set(VELANTOR_VST3_PATCH_FOLDER "${CMAKE_CURRENT_LIST_DIR}")

find_program(VELANTOR_PATCH_PROGRAM patch DOC "GNU patch, to patch copies of framework sources" REQUIRED)

# velantor_patched_copy(<original> <copy> <patch file>...)
# Writes <copy> as <original> with the patches applied one after the other. No fuzz and no
# reversed or repeated hunks: each patch applies to exactly the file it was written for, or the
# build stops. The steps write beside the copy, which appears only once every patch applied.
function(velantor_patched_copy original copy)
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "A framework source to patch is not where JUCE 7.0.5 keeps it: ${original}")
    endif()

    set(steps)
    set(step_source "${original}")
    set(step 0)
    foreach(patch_file IN LISTS ARGN)
        math(EXPR step "${step} + 1")
        set(step_output "${copy}.step${step}")
        list(APPEND steps
            COMMAND "${VELANTOR_PATCH_PROGRAM}" --silent --forward --fuzz=0 --reject-file=-
                    --output=${step_output} "${step_source}" "${patch_file}")
        set(step_source "${step_output}")
    endforeach()

    get_filename_component(copy_folder "${copy}" DIRECTORY)
    add_custom_command(
        OUTPUT "${copy}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${copy_folder}"
        ${steps}
        COMMAND "${CMAKE_COMMAND}" -E rename "${step_source}" "${copy}"
        DEPENDS "${original}" ${ARGN}
        COMMENT "Patching a copy of ${original}"
        VERBATIM)
endfunction()

function(velantor_use_patched_vst3_wrapper plugin)
    set(client_folder "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(patched_folder "${CMAKE_CURRENT_BINARY_DIR}/patched_vst3_wrapper")
    set(patched_wrapper "${patched_folder}/juce_VST3_Wrapper.cpp")
    set(patched_headers "${patched_folder}/include")
    set(patched_common "${patched_headers}/juce_audio_processors/format_types/juce_VST3Common.h")

    velantor_patched_copy("${client_folder}/VST3/juce_VST3_Wrapper.cpp"
                          "${patched_wrapper}"
                          "${VELANTOR_VST3_PATCH_FOLDER}/Vst3StateRestore.patch"
                          "${VELANTOR_VST3_PATCH_FOLDER}/Vst3HostCalls.patch")
    velantor_patched_copy("${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h"
                          "${patched_common}"
                          "${VELANTOR_VST3_PATCH_FOLDER}/Vst3ChannelMappingCopy.patch"
                          "${VELANTOR_VST3_PATCH_FOLDER}/Vst3BufferRange.patch")

    set_source_files_properties("${client_folder}/juce_audio_plugin_client_VST3.cpp" PROPERTIES HEADER_FILE_ONLY TRUE)
    # A source's own include folders come before its target's, so the wrapper finds the patched
    # header before the installed one; its relative includes ("../utility/...") resolve against
    # the installed wrapper's folder.
    set_source_files_properties("${patched_wrapper}" PROPERTIES
        INCLUDE_DIRECTORIES "${patched_headers};${client_folder}/VST3"
        OBJECT_DEPENDS "${patched_common}")
    target_sources(${plugin}_VST3 PRIVATE "${patched_wrapper}")
endfunction()
