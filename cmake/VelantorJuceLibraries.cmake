# velantor_use_juce_library(<target> <library>)
# Links <target> against one of our static libraries that has the framework's modules compiled
# into it (the plug-in's shared code, the offline host), together with the include paths and
# definitions that library was built with. The modules stay compiled once, in the library.
function(velantor_use_juce_library target library)
    target_link_libraries(${target} PRIVATE ${library})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
endfunction()

# velantor_use_plugin_code(<target>)
# Lets a test or tool construct NewProjectAudioProcessor directly from the plug-in's shared code.
function(velantor_use_plugin_code target)
    velantor_use_juce_library(${target} Velantor)
endfunction()

# velantor_link_juce_image_libraries(<target>)
# Debian's framework build decodes PNG and JPEG with the system's libpng and libjpeg; its own
# app and plug-in targets link them, a plain library holding the graphics module must do so itself.
function(velantor_link_juce_image_libraries target)
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(${target} PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endfunction()
