# Windows builds only (included by the top-level CMakeLists.txt when WIN32).

# velantor_adapt_juce_for_windows()
# Call right after find_package(JUCE). Debian's framework package leaves out the framework's
# bundled libpng and libjpeg (and the FLAC and Ogg Vorbis codecs), and Debian has no Windows
# builds of them: whatever uses the framework's graphics module gets the static Windows builds
# that scripts/build-windows.sh makes (found through CMAKE_PREFIX_PATH).
function(velantor_adapt_juce_for_windows)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    find_path(VELANTOR_JPEGINT_DIR jpegint.h HINTS ${JPEG_INCLUDE_DIRS} REQUIRED)

    target_link_libraries(juce_graphics INTERFACE PNG::PNG JPEG::JPEG)
    # The framework reads libjpeg's internal header too (it defines JPEG_INTERNALS).
    target_include_directories(juce_graphics SYSTEM INTERFACE ${VELANTOR_JPEGINT_DIR})
    target_compile_options(juce_graphics INTERFACE
        "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${VELANTOR_WINDOWS_SUPPORT_DIR}/JpegBoolean.h>")
    target_compile_definitions(juce_audio_formats INTERFACE JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
endfunction()

# velantor_configure_windows_module(<shared code target> <VST3 module target>)
# Gives the Windows module the version resource and manifest that JUCE 7 does not give a VST3
# module.
function(velantor_configure_windows_module shared_target module_target)
    get_target_property(generated_dir ${shared_target} JUCE_GENERATED_SOURCES_DIRECTORY)
    set(version_rc "${generated_dir}/VelantorVersion.rc")
    add_custom_command(OUTPUT "${version_rc}"
        COMMAND juce::juceaide rcfile "$<TARGET_PROPERTY:${shared_target},JUCE_INFO_FILE>" "${version_rc}"
        DEPENDS "$<TARGET_PROPERTY:${shared_target},JUCE_INFO_FILE>"
        VERBATIM)
    add_custom_target(${module_target}_version_resource DEPENDS "${version_rc}")
    add_dependencies(${module_target} ${module_target}_version_resource)

    set(velantor_manifest_xml "${VELANTOR_WINDOWS_SUPPORT_DIR}/VelantorManifest.xml")
    set(manifest_rc "${generated_dir}/VelantorManifest.rc")
    configure_file("${VELANTOR_WINDOWS_SUPPORT_DIR}/VelantorManifest.rc.in" "${manifest_rc}" @ONLY)
    set_property(SOURCE "${manifest_rc}" TARGET_DIRECTORY ${module_target}
                 APPEND PROPERTY OBJECT_DEPENDS "${velantor_manifest_xml}")
    set_property(SOURCE "${version_rc}" TARGET_DIRECTORY ${module_target} PROPERTY GENERATED TRUE)

    target_sources(${module_target} PRIVATE "${version_rc}" "${manifest_rc}")
endfunction()

set(VELANTOR_WINDOWS_SUPPORT_DIR "${CMAKE_CURRENT_LIST_DIR}/windows")
