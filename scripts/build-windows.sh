#!/usr/bin/env bash
# Cross-compiles the plug-in and its tests for 64-bit Windows with MinGW-w64.
#
# Usage: scripts/build-windows.sh [build directory]      (default: build-windows)
# Environment: VELANTOR_JOBS (parallel jobs, default 4).
#
# Debian's framework package leaves out the framework's bundled libjpeg and libpng, and Debian
# has no MinGW builds of them, nor of GoogleTest: those are built here from Debian's own
# sources as static Windows libraries and cached under <build directory>/deps.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(mkdir -p "${1:-${root}/build-windows}" && cd "${1:-${root}/build-windows}" && pwd)
jobs=${VELANTOR_JOBS:-4}
toolchain="${root}/cmake/MinGW64Toolchain.cmake"
deps="${build}/deps"
prefix="${deps}/install"

# shellcheck source=scripts/setup-windows.sh
. "${root}/scripts/setup-windows.sh"
velantor_setup_windows

juce_dir=$(dirname "$(ls -d /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake | head -n 1)")

log() { printf '== %s\n' "$*"; }

# Unpacks the newest version of a Debian source package that the archive still serves.
fetch_source() {
    local package=$1 version
    mkdir -p "${deps}/src/${package}"
    if [ -f "${deps}/src/${package}/.unpacked" ]; then
        return
    fi

    for version in $(apt-cache showsrc "${package}" | awk '/^Version:/ { print $2 }' | sort -r -V -u); do
        if (cd "${deps}/src/${package}" && apt-get source -qq "${package}=${version}" > fetch.log 2>&1); then
            basename "$(find "${deps}/src/${package}" -mindepth 1 -maxdepth 1 -type d | head -n 1)" > "${deps}/src/${package}/.unpacked"
            return
        fi
        rm -rf "${deps:?}/src/${package}"/*
    done

    echo "could not fetch the source package ${package}" >&2
    return 1
}

source_dir() { echo "${deps}/src/$1/$(cat "${deps}/src/$1/.unpacked")"; }

# Configures, builds and installs one CMake project into the shared prefix, once.
build_dependency() {
    local name=$1 source=$2
    shift 2
    if [ -f "${deps}/${name}.stamp" ]; then
        return
    fi

    log "building ${name} for Windows"
    rm -rf "${deps}/build/${name}"
    cmake -S "${source}" -B "${deps}/build/${name}" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="${toolchain}" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="${prefix}" \
        -DCMAKE_PREFIX_PATH="${prefix}" \
        "$@" > "${deps}/${name}.configure.log"
    cmake --build "${deps}/build/${name}" -j "${jobs}" > "${deps}/${name}.build.log"
    cmake --install "${deps}/build/${name}" > "${deps}/${name}.install.log"
    touch "${deps}/${name}.stamp"
}

mkdir -p "${deps}"

fetch_source libjpeg-turbo
build_dependency libjpeg "$(source_dir libjpeg-turbo)" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# The framework's JPEG loader reads libjpeg's internal header as well.
cmp -s "$(source_dir libjpeg-turbo)/jpegint.h" "${prefix}/include/jpegint.h" \
    || cp "$(source_dir libjpeg-turbo)/jpegint.h" "${prefix}/include/"

fetch_source libpng1.6
build_dependency libpng "$(source_dir libpng1.6)" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF

build_dependency googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

# Tools that the build runs (the generators of the embedded pictures) must run here, so they
# are built for this machine first and handed to the cross build.
host_tools="${build}/host-tools"
host_tool_arguments=()
log "configuring this machine's build tools"
cmake -S "${root}" -B "${host_tools}" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
    -DVELANTOR_BUILD_TESTS=OFF -DVELANTOR_BUILD_BENCHMARKS=OFF > "${host_tools}.configure.log"
if cmake --build "${host_tools}" --target help | grep -w VelantorTableGenerator > /dev/null; then
    log "building the picture and table generators for this machine"
    cmake --build "${host_tools}" -j "${jobs}" --target VelantorPictureGenerator VelantorTableGenerator > "${host_tools}.build.log"
    host_tool_arguments+=(
        -DVELANTOR_HOST_PICTURE_GENERATOR="$(find "${host_tools}" -type f -name VelantorPictureGenerator -perm -u+x | head -n 1)"
        -DVELANTOR_HOST_TABLE_GENERATOR="$(find "${host_tools}" -type f -name VelantorTableGenerator -perm -u+x | head -n 1)")
fi

log "building the plug-in for Windows"
# zlib is looked up afresh: a build tree configured when the lookup took the import library keeps
# it in its cache otherwise.
cmake -S "${root}" -B "${build}" -G "Unix Makefiles" -U 'ZLIB_LIBRARY*' \
    -DCMAKE_TOOLCHAIN_FILE="${toolchain}" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="${prefix}" \
    -DJUCE_DIR="${juce_dir}" \
    -DVELANTOR_BUILD_BENCHMARKS=OFF \
    "${host_tool_arguments[@]}" > "${build}/configure.log"
cmake --build "${build}" -j "${jobs}"

find "${build}" -path '*/Contents/x86_64-win/Velantor.vst3' -type f
