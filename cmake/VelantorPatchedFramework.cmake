# Builds the plug-in from copies of framework sources with our patches applied, in place of the
# installed files, which stay untouched (each patch's header says why).
#
# velantor_use_patched_vst3_wrapper(<plugin>)
# Builds <plugin>_VST3 from patched copies of two framework sources:
# - the VST3 wrapper, juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp, with
#   Vst3StateRestore.patch, then Vst3HostCalls.patch;
# - the header juce_audio_processors/format_types/juce_VST3Common.h, which only the wrapper
#   includes, with Vst3ChannelMappingCopy.patch, then Vst3BufferRange.patch.
#
# velantor_use_patched_message_manager(<target>)
# Compiles the framework's juce_events module into <target> with
# juce_events/messages/juce_MessageManager.cpp patched by MessageManagerLock.patch. Every target
# of the calling directory that links juce_events must use it, as the installed unit is marked as
# not to be compiled there.
#
# Call both in the directory that created the target (the plug-in's, for juce_add_plugin).
set(VELANTOR_FRAMEWORK_PATCH_FOLDER "${CMAKE_CURRENT_LIST_DIR}")

find_program(VELANTOR_PATCH_PROGRAM patch DOC "GNU patch, to patch copies of framework sources" REQUIRED)

# velantor_patched_copy(<original> <copy> [<patch file>...])
# Writes <copy> as <original> with the patches applied one after the other (with none, a plain
# copy). No fuzz and no reversed or repeated hunks: each patch applies to exactly the file it was
# written for, or the build stops. The steps write beside the copy, which appears only once every
# patch applied.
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

    if(steps)
        set(last_step rename)
    else()
        set(last_step copy)
    endif()

    get_filename_component(copy_folder "${copy}" DIRECTORY)
    add_custom_command(
        OUTPUT "${copy}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${copy_folder}"
        ${steps}
        COMMAND "${CMAKE_COMMAND}" -E ${last_step} "${step_source}" "${copy}"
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
                          "${VELANTOR_FRAMEWORK_PATCH_FOLDER}/Vst3StateRestore.patch"
                          "${VELANTOR_FRAMEWORK_PATCH_FOLDER}/Vst3HostCalls.patch")
    velantor_patched_copy("${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h"
                          "${patched_common}"
                          "${VELANTOR_FRAMEWORK_PATCH_FOLDER}/Vst3ChannelMappingCopy.patch"
                          "${VELANTOR_FRAMEWORK_PATCH_FOLDER}/Vst3BufferRange.patch")

    set_source_files_properties("${client_folder}/juce_audio_plugin_client_VST3.cpp" PROPERTIES HEADER_FILE_ONLY TRUE)
    # A source's own include folders come before its target's, so the wrapper finds the patched
    # header before the installed one; its relative includes ("../utility/...") resolve against
    # the installed wrapper's folder.
    set_source_files_properties("${patched_wrapper}" PROPERTIES
        INCLUDE_DIRECTORIES "${patched_headers};${client_folder}/VST3"
        OBJECT_DEPENDS "${patched_common}")
    target_sources(${plugin}_VST3 PRIVATE "${patched_wrapper}")
endfunction()

function(velantor_use_patched_message_manager target)
    set(events_folder "${JUCE_MODULES_DIR}/juce_events")
    # One copy per target: two targets of a folder must not share one custom command's output.
    set(patched_events "${CMAKE_CURRENT_BINARY_DIR}/patched_juce_events/${target}/juce_events")
    set(patched_message_manager "${patched_events}/messages/juce_MessageManager.cpp")

    velantor_patched_copy("${events_folder}/messages/juce_MessageManager.cpp"
                          "${patched_message_manager}"
                          "${VELANTOR_FRAMEWORK_PATCH_FOLDER}/MessageManagerLock.patch")
    # An unchanged copy of the module's unit, beside the patched file: its quoted include of
    # "messages/juce_MessageManager.cpp" finds the patched copy in its own folder first, and
    # every other include of the module is found in the installed module's folder.
    velantor_patched_copy("${events_folder}/juce_events.cpp" "${patched_events}/juce_events.cpp")

    set_source_files_properties("${events_folder}/juce_events.cpp" PROPERTIES HEADER_FILE_ONLY TRUE)
    set_source_files_properties("${patched_events}/juce_events.cpp" PROPERTIES
        INCLUDE_DIRECTORIES "${events_folder}"
        OBJECT_DEPENDS "${patched_message_manager}"
        COMPILE_OPTIONS "$<IF:$<CXX_COMPILER_ID:MSVC>,/w,-w>")
    target_sources(${target} PRIVATE "${patched_events}/juce_events.cpp")
endfunction()
