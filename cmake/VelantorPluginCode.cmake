# velantor_use_plugin_code(<target>)
# Links a test or tool executable against the plug-in's shared code (the static library that
# juce_add_plugin makes), with the framework's include paths and definitions it was built with,
# so that the executable can construct NewProjectAudioProcessor directly.
function(velantor_use_plugin_code target)
    target_link_libraries(${target} PRIVATE Velantor)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Velantor,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Velantor,COMPILE_DEFINITIONS>)
endfunction()
