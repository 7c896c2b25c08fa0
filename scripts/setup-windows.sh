#!/usr/bin/env bash
# Set-up for the Windows cross build: the MinGW-w64 tool chain, wine to run its tests, and a
# source-package entry for the image libraries that Debian builds only for Linux. It adds one apt
# source list of its own, /etc/apt/sources.list.d/velantor-sources.sources (deb-src entries
# mirroring the system's Debian archive entries), and says so when it writes it.
#
# Usage: source this file and call velantor_setup_windows (idempotent; quick when everything
# is there), or run it directly.

# Debian packages of the Windows cross build and its test run.
VELANTOR_WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix
    mingw-w64-tools
    binutils-mingw-w64-x86-64
    libz-mingw-w64-dev
    wine
    wine64
    dpkg-dev
)

# Source packages built into static Windows libraries by scripts/build-windows.sh.
VELANTOR_WINDOWS_SOURCE_PACKAGES=(libjpeg-turbo libpng1.6)

# Our own list file, so that the system's source lists stay as they are.
VELANTOR_SOURCE_LIST=/etc/apt/sources.list.d/velantor-sources.sources

# Prints deb-src stanzas mirroring the system's enabled Debian archive entries (the release's
# own suites only), so the source packages match the installed release.
velantor_debian_source_stanzas() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME}")
    [ -n "${codename}" ] || return 1

    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "${file}" ] && [ "${file}" != "${VELANTOR_SOURCE_LIST}" ] || continue
        awk -v codename="${codename}" '
            function flush() {
                if (isDeb && hasRelease && uris != "") {
                    printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", uris, suites, components
                    if (signedBy != "") print signedBy
                    printf "\n"
                }
                isDeb = 0; hasRelease = 0; uris = ""; suites = ""; components = ""; signedBy = ""
            }
            /^[[:space:]]*$/ { flush(); next }
            /^[[:space:]]*#/ { next }
            /^Types:/ { for (i = 2; i <= NF; ++i) if ($i == "deb") isDeb = 1 }
            /^URIs:/ { uris = substr($0, index($0, $2)) }
            /^Suites:/ {
                suites = substr($0, index($0, $2))
                for (i = 2; i <= NF; ++i) if ($i == codename || index($i, codename "-") == 1) hasRelease = 1
            }
            /^Components:/ { components = substr($0, index($0, $2)) }
            /^Signed-By:/ { signedBy = $0 }
            END { flush() }
        ' "${file}"
    done

    if [ -f /etc/apt/sources.list ]; then
        awk -v codename="${codename}" '
            $1 == "deb" {
                line = $0
                sub(/^deb/, "", line)
                options = ""
                if (match(line, /\[[^]]*\]/)) { options = substr(line, RSTART + 1, RLENGTH - 2); sub(/\[[^]]*\]/, "", line) }
                n = split(line, field, " ")
                if (n < 3 || !(field[2] == codename || index(field[2], codename "-") == 1)) next
                components = field[3]
                for (i = 4; i <= n; ++i) components = components " " field[i]
                printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", field[1], field[2], components
                if (match(options, /signed-by=[^ ]+/)) printf "Signed-By: %s\n", substr(options, RSTART + 10, RLENGTH - 10)
                printf "\n"
            }
        ' /etc/apt/sources.list
    fi
}

# Runs a command as root: directly when the caller is root, through sudo otherwise.
velantor_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

velantor_missing_windows_packages() {
    local package
    for package in "${VELANTOR_WINDOWS_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "${package}" 2>/dev/null | grep '^install ok installed$' > /dev/null || echo "${package}"
    done
}

velantor_source_packages_known() {
    local package
    for package in "${VELANTOR_WINDOWS_SOURCE_PACKAGES[@]}"; do
        apt-cache showsrc "${package}" 2>/dev/null | grep '^Package:' > /dev/null || return 1
    done
}

velantor_setup_windows() {
    local missing
    missing=$(velantor_missing_windows_packages)

    local stanzas
    stanzas=$(velantor_debian_source_stanzas) || { echo "velantor_setup_windows: no release codename" >&2; return 1; }
    [ -n "${stanzas}" ] || { echo "velantor_setup_windows: no Debian archive entry to mirror" >&2; return 1; }

    local needsUpdate=0
    if [ ! -f "${VELANTOR_SOURCE_LIST}" ] || [ "$(cat "${VELANTOR_SOURCE_LIST}")" != "${stanzas}" ]; then
        echo "Writing ${VELANTOR_SOURCE_LIST}: source-package entries for the Windows build's image libraries"
        printf '%s\n' "${stanzas}" | velantor_as_root tee "${VELANTOR_SOURCE_LIST}" > /dev/null || return 1
        needsUpdate=1
    elif ! velantor_source_packages_known; then
        needsUpdate=1
    fi

    if [ -n "${missing}" ] && [ "${needsUpdate}" = 0 ]; then
        # Installing needs current binary lists too; a fresh machine may have none.
        apt-get install -y --dry-run ${missing} > /dev/null 2>&1 || needsUpdate=1
    fi

    if [ "${needsUpdate}" = 1 ]; then
        velantor_as_root apt-get -o DPkg::Lock::Timeout=600 update -qq || return 1
    fi

    if [ -n "${missing}" ]; then
        echo "Installing: ${missing//$'\n'/ }"
        # shellcheck disable=SC2086
        velantor_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq ${missing} || return 1
    fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    velantor_setup_windows
fi
