# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 tool chain (posix threads, which
# std::thread and the framework need).
#
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW64Toolchain.cmake \
#              -DJUCE_DIR=/usr/lib/<multiarch>/cmake/JUCE-<version> ...
# JUCE's own build helper (juceaide) still runs natively: Debian's build of it is found through
# JUCE_DIR. Libraries built for Windows by scripts/build-windows.sh come in through
# CMAKE_PREFIX_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(velantor_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${velantor_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${velantor_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${velantor_mingw_triple}-windres)
set(CMAKE_AR ${velantor_mingw_triple}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${velantor_mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")

set(CMAKE_FIND_ROOT_PATH /usr/${velantor_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# zlib as a static archive: its import library would make the module depend on zlib1.dll, which
# Windows does not have. CMake's platform files for Windows set the library suffixes after this file
# (import libraries, .dll.a, first), and FindZLIB adds .dll.a in any case, so zlib is asked for by
# its own switch; the libraries built by scripts/build-windows.sh are static archives only.
set(ZLIB_USE_STATIC_LIBS ON)

# The MinGW runtime (libgcc, libstdc++, winpthread) goes into each binary, so the module and the
# test programs run without MinGW DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under wine when wine is there, through a launcher that starts a program once
# more only when wine failed to start it (it printed nothing).
find_program(VELANTOR_WINE_PROGRAM NAMES wine wine64)
if(VELANTOR_WINE_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        bash "${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine_test_launcher.sh" ${VELANTOR_WINE_PROGRAM})
endif()
# GoogleTest lists a program's tests when ctest runs (under tests/windows/run_windows_tests.sh,
# with its own wine prefix), not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
