# velantor_quiet_juce_modules(<target> <module>...)
# A target that links JUCE modules compiles their sources itself, with the target's options; this
# turns warnings off for those framework sources only, so velantor_set_warnings can guard our own.
function(velantor_quiet_juce_modules target)
    foreach(module IN LISTS ARGN)
        get_target_property(module_sources ${module} INTERFACE_JUCE_MODULE_SOURCES)

        if(module_sources)
            set_source_files_properties(${module_sources} TARGET_DIRECTORY ${target}
                PROPERTIES COMPILE_OPTIONS "$<IF:$<CXX_COMPILER_ID:MSVC>,/w,-w>")
        endif()
    endforeach()
endfunction()
