# Reads the built module's tables the way a system loader does and checks them:
# - CHECK=exports (Linux): the module defines exactly the VST3 entry points, so nothing of its own
#   can bind to another library in the host's process (the Windows module's exports are checked
#   in the module tests, from the loaded module's headers);
# - CHECK=imports (Windows): every DLL it imports is part of Windows, so it loads on a stock
#   system without anything beside it.
# Arguments: MODULE (the module file), CHECK, and the tool that lists the tables: NM (nm, for a
# Linux module) or OBJDUMP (MinGW's objdump, for a Windows module).
cmake_minimum_required(VERSION 3.22)

set(linux_entry_points GetPluginFactory ModuleEntry ModuleExit)

# Lower case, as Windows compares DLL names.
set(windows_system_dlls
    # The system's core, the C runtime that ships with it and the window system.
    kernel32.dll advapi32.dll msvcrt.dll user32.dll gdi32.dll imm32.dll comdlg32.dll
    # The shell, COM and the file-version reader.
    shell32.dll shlwapi.dll ole32.dll oleaut32.dll rpcrt4.dll version.dll
    # Sockets, internet, multimedia timers.
    ws2_32.dll wsock32.dll wininet.dll winmm.dll
    # Graphics: DXGI (the framework times repaints to the display's refresh with it) and the
    # Direct2D family, all part of Windows since Windows 7.
    dxgi.dll d2d1.dll d3d11.dll dwrite.dll)

function(run_lister output_variable)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${result}): ${errors}")
    endif()
    set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()

function(linux_exports output_variable)
    run_lister(table "${NM}" --dynamic --defined-only --format=posix "${MODULE}")
    string(REGEX MATCHALL "(^|\n)[^ \n@]+" names "${table}")
    list(TRANSFORM names STRIP)
    set(${output_variable} ${names} PARENT_SCOPE)
endfunction()

function(windows_imports output_variable)
    run_lister(table "${OBJDUMP}" -p "${MODULE}")
    string(REGEX MATCHALL "DLL Name: [^\n]+" names "${table}")
    list(TRANSFORM names REPLACE "^DLL Name: " "")
    list(TRANSFORM names TOLOWER)
    set(${output_variable} ${names} PARENT_SCOPE)
endfunction()

# The names of the first list that the second does not hold; either list may be empty.
function(names_not_in output_variable names others)
    set(rest ${names})
    if(rest AND others)
        list(REMOVE_ITEM rest ${others})
    endif()
    set(${output_variable} ${rest} PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${MODULE}")
    message(FATAL_ERROR "No module at ${MODULE}")
endif()

if(CHECK STREQUAL "exports" AND NM)
    linux_exports(exports)
    names_not_in(unexpected "${exports}" "${linux_entry_points}")
    names_not_in(missing "${linux_entry_points}" "${exports}")
    if(unexpected OR missing)
        list(LENGTH exports count)
        message(FATAL_ERROR "${MODULE} exports ${count} names; unexpected: ${unexpected}; missing: ${missing}")
    endif()
elseif(CHECK STREQUAL "imports" AND OBJDUMP)
    windows_imports(imports)
    names_not_in(foreign "${imports}" "${windows_system_dlls}")
    if(NOT imports)
        message(FATAL_ERROR "${MODULE} shows no import table")
    elseif(foreign)
        message(FATAL_ERROR "${MODULE} imports DLLs that are not part of Windows: ${foreign}")
    endif()
else()
    message(FATAL_ERROR "Unknown check '${CHECK}', or no NM or OBJDUMP given")
endif()
