# Linux builds only (included by the top-level CMakeLists.txt).

# velantor_export_only_entry_points(<VST3 module target> <static library>...)
# The module's dynamic symbol table holds the three VST3 entry points and nothing else: two
# plug-ins in one host process that exported the same names (an FFT class, the resource table)
# could bind to each other's code. The module's own libraries are compiled with hidden
# visibility like the framework's code, and a version script makes local what hidden visibility
# cannot reach: the standard library's templates keep default visibility wherever they are
# instantiated.
function(velantor_export_only_entry_points module_target)
    set_target_properties(${ARGN} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)

    set(export_map "${VELANTOR_LINUX_SUPPORT_DIR}/Vst3ModuleExports.map")
    target_link_options(${module_target} PRIVATE "LINKER:--version-script=${export_map}")
    set_property(TARGET ${module_target} APPEND PROPERTY LINK_DEPENDS "${export_map}")
endfunction()

set(VELANTOR_LINUX_SUPPORT_DIR "${CMAKE_CURRENT_LIST_DIR}/linux")
