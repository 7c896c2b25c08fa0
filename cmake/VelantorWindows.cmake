# Windows builds only (included by the top-level CMakeLists.txt when WIN32).

# velantor_use_windows_image_libraries(<target>)
# For a target that compiles the framework's graphics module for Windows: Debian's framework
# package leaves out the framework's bundled libpng and libjpeg, so the target uses static
# Windows builds of them (made by scripts/build-windows.sh, found through CMAKE_PREFIX_PATH).
function(velantor_use_windows_image_libraries target)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    find_path(VELANTOR_JPEGINT_DIR jpegint.h HINTS ${JPEG_INCLUDE_DIRS} REQUIRED)

    target_compile_definitions(${target} PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
    target_compile_options(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${VELANTOR_WINDOWS_SUPPORT_DIR}/JpegBoolean.h>")
    # The framework reads libjpeg's internal header too (it defines JPEG_INTERNALS).
    target_include_directories(${target} SYSTEM PRIVATE ${VELANTOR_JPEGINT_DIR})
    target_link_libraries(${target} PUBLIC PNG::PNG JPEG::JPEG)
endfunction()

# velantor_configure_windows_module(<shared code target> <VST3 module target>)
# What the Windows build of the plug-in needs beyond the framework's own set-up: the image
# libraries, and the module's version resource and manifest, which JUCE 7 does not give a VST3
# module.
function(velantor_configure_windows_module shared_target module_target)
    velantor_use_windows_image_libraries(${shared_target})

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
