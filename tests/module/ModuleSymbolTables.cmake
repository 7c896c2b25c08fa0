# Reads the built module's tables the way a system loader does and checks them:
# - CHECK=exports: the module defines exactly the VST3 entry points of its platform, so nothing of
#   its own can bind to another library in the host's process;
# - CHECK=imports (Windows): every DLL it imports is part of Windows, so it loads on a stock
#   system without anything beside it.
# Arguments: MODULE (the module file), CHECK, and the tool that lists the tables: NM (nm, for a
# Linux module) or OBJDUMP (MinGW's objdump, for a Windows module).
cmake_minimum_required(VERSION 3.22)

set(linux_entry_points GetPluginFactory ModuleEntry ModuleExit)
set(windows_entry_points ExitDll GetPluginFactory InitDll)

# Lower case, as Windows compares DLL names.
set(windows_system_dlls
    # The system's core, the C runtime that ships with it and the window system.
    kernel32.dll advapi32.dll msvcrt.dll user32.dll gdi32.dll imm32.dll comdlg32.dll
    # The shell, COM and the file-version reader.
    shell32.dll shlwapi.dll ole32.dll oleaut32.dll rpcrt4.dll version.dll
    # Sockets, internet, multimedia timers.
    ws2_32.dll wsock32.dll wininet.dll winmm.dll
    # Graphics: the framework draws with Direct2D through DXGI.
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

function(windows_exports output_variable)
    run_lister(table "${OBJDUMP}" -p "${MODULE}")
    # Rows of the form "\t[   0] Name" under the table's title; the brackets go first, as CMake
    # lists do not split inside brackets.
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n((\t[^\n]+\n)*)" name_table "${table}")
    string(REGEX REPLACE "\t\\[ *[0-9]+\\] ([^\n]+)\n" "\\1;" names "${CMAKE_MATCH_1}")
    list(REMOVE_ITEM names "")
    set(${output_variable} ${names} PARENT_SCOPE)
endfunction()

function(windows_imports output_variable)
    run_lister(table "${OBJDUMP}" -p "${MODULE}")
    string(REGEX MATCHALL "DLL Name: [^\n]+" names "${table}")
    list(TRANSFORM names REPLACE "^DLL Name: " "")
    list(TRANSFORM names TOLOWER)
    set(${output_variable} ${names} PARENT_SCOPE)
endfunction()

function(expect_same_names what expected found)
    set(unexpected ${found})
    list(REMOVE_ITEM unexpected ${expected})
    set(missing ${expected})
    list(REMOVE_ITEM missing ${found})
    if(unexpected OR missing)
        list(LENGTH found count)
        message(FATAL_ERROR "${MODULE} ${what} ${count} names; unexpected: ${unexpected}; missing: ${missing}")
    endif()
endfunction()

if(NOT EXISTS "${MODULE}")
    message(FATAL_ERROR "No module at ${MODULE}")
endif()

if(CHECK STREQUAL "exports" AND NM)
    linux_exports(exports)
    expect_same_names("exports" "${linux_entry_points}" "${exports}")
elseif(CHECK STREQUAL "exports" AND OBJDUMP)
    windows_exports(exports)
    expect_same_names("exports" "${windows_entry_points}" "${exports}")
elseif(CHECK STREQUAL "imports" AND OBJDUMP)
    windows_imports(imports)
    set(foreign ${imports})
    list(REMOVE_ITEM foreign ${windows_system_dlls})
    if(NOT imports)
        message(FATAL_ERROR "${MODULE} shows no import table")
    elseif(foreign)
        message(FATAL_ERROR "${MODULE} imports DLLs that are not part of Windows: ${foreign}")
    endif()
else()
    message(FATAL_ERROR "Unknown check '${CHECK}', or no NM or OBJDUMP given")
endif()
