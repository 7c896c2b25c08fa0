# velantor_use_patched_vst3_wrapper(<plugin>)
# Builds <plugin>_VST3 from a copy of the framework's VST3 wrapper with
# Vst3PrivateStateSection.patch applied (the patch's header says why) in place of the installed
# wrapper, which stays untouched. Call it in the directory that called juce_add_plugin(<plugin>).
set(VELANTOR_VST3_WRAPPER_PATCH "${CMAKE_CURRENT_LIST_DIR}/Vst3PrivateStateSection.patch")

find_program(VELANTOR_PATCH_PROGRAM patch DOC "GNU patch, to patch the copy of the framework's VST3 wrapper" REQUIRED)

function(velantor_use_patched_vst3_wrapper plugin)
    set(client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(installed_unit "${client_dir}/juce_audio_plugin_client_VST3.cpp")
    set(installed_wrapper "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set(patched_folder "${CMAKE_CURRENT_BINARY_DIR}/patched_vst3_wrapper")
    set(patched_wrapper "${patched_folder}/juce_VST3_Wrapper.cpp")

    if(NOT EXISTS "${installed_unit}" OR NOT EXISTS "${installed_wrapper}")
        message(FATAL_ERROR "The framework's VST3 wrapper is not where JUCE 7.0.5 keeps it: ${installed_wrapper}")
    endif()

    # No fuzz and no reversed or repeated hunks: the patch applies to exactly the wrapper it was
    # written for, or the build stops.
    add_custom_command(
        OUTPUT "${patched_wrapper}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${patched_folder}"
        COMMAND "${VELANTOR_PATCH_PROGRAM}" --silent --forward --fuzz=0 --reject-file=-
                --output=${patched_wrapper} "${installed_wrapper}" "${VELANTOR_VST3_WRAPPER_PATCH}"
        DEPENDS "${installed_wrapper}" "${VELANTOR_VST3_WRAPPER_PATCH}"
        COMMENT "Patching a copy of the framework's VST3 wrapper"
        VERBATIM)

    set_source_files_properties("${installed_unit}" PROPERTIES HEADER_FILE_ONLY TRUE)
    # The copy's relative includes ("../utility/...") resolve against the installed wrapper's folder.
    set_source_files_properties("${patched_wrapper}" PROPERTIES INCLUDE_DIRECTORIES "${client_dir}/VST3")
    target_sources(${plugin}_VST3 PRIVATE "${patched_wrapper}")
endfunction()
