# velantor_configure_windows_module(<shared code target> <VST3 module target>)
# What the Windows build of the plug-in needs beyond the framework's own set-up: the image
# libraries that Debian's framework package leaves out (built for Windows by
# scripts/build-windows.sh and found through CMAKE_PREFIX_PATH), and the module's version
# resource and manifest, which JUCE 7 does not give a VST3 module.
function(velantor_configure_windows_module shared_target module_target)
    set(windows_dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows")

    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    find_path(VELANTOR_JPEGINT_DIR jpegint.h HINTS ${JPEG_INCLUDE_DIRS} REQUIRED)

    target_compile_definitions(${shared_target} PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
    target_compile_options(${shared_target} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${windows_dir}/JpegBoolean.h>")
    # The framework reads libjpeg's internal header too (it defines JPEG_INTERNALS).
    target_include_directories(${shared_target} SYSTEM PRIVATE ${VELANTOR_JPEGINT_DIR})
    target_link_libraries(${shared_target} PRIVATE PNG::PNG JPEG::JPEG)

    get_target_property(generated_dir ${shared_target} JUCE_GENERATED_SOURCES_DIRECTORY)
    set(version_rc "${generated_dir}/VelantorVersion.rc")
    add_custom_command(OUTPUT "${version_rc}"
        COMMAND juce::juceaide rcfile "$<TARGET_PROPERTY:${shared_target},JUCE_INFO_FILE>" "${version_rc}"
        DEPENDS "$<TARGET_PROPERTY:${shared_target},JUCE_INFO_FILE>"
        VERBATIM)
    add_custom_target(${module_target}_version_resource DEPENDS "${version_rc}")
    add_dependencies(${module_target} ${module_target}_version_resource)

    set(velantor_manifest_xml "${windows_dir}/VelantorManifest.xml")
    set(manifest_rc "${generated_dir}/VelantorManifest.rc")
    configure_file("${windows_dir}/VelantorManifest.rc.in" "${manifest_rc}" @ONLY)
    set_property(SOURCE "${manifest_rc}" TARGET_DIRECTORY ${module_target}
                 APPEND PROPERTY OBJECT_DEPENDS "${velantor_manifest_xml}")
    set_property(SOURCE "${version_rc}" TARGET_DIRECTORY ${module_target} PROPERTY GENERATED TRUE)

    target_sources(${module_target} PRIVATE "${version_rc}" "${manifest_rc}")
endfunction()
