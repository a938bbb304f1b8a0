# shellcheck shell=bash
# Sets up what the win32 preset needs: its dependencies, and Wine for its tests. All of it goes into
# .cache/, once. Sourced by ./run, after packages.sh.

cache=$PWD/.cache
cross=i686-w64-mingw32

# Runs a slow set-up step once. Its output goes to a log, which is shown only if the step fails.
set_up_once() {
    local step=$1 what=$2
    [ ! -e "$cache/$step.done" ] || return 0
    echo "Setting up $what (once)"
    mkdir -p "$cache"
    # In the background because a subshell whose result is tested directly would ignore `set -e`.
    "$step" >"$cache/$step.log" 2>&1 </dev/null &
    if ! wait $!; then
        tail -n 30 "$cache/$step.log" >&2
        fail "could not set up $what; the log is $cache/$step.log"
    fi
    touch "$cache/$step.done"
}

# apt-get on a source list of our own, which leaves the machine's apt set-up alone.
private_apt() {
    apt-get -o Dir::Etc::sourcelist="$cache/apt/sources.list" -o Dir::Etc::sourceparts=- \
        -o Dir::State::lists="$cache/apt/lists" -o Dir::Cache="$cache/apt" -o APT::Sandbox::User="$(id -un)" "$@"
}

# Points private_apt at the machine's own Debian mirror. Arguments: deb or deb-src, and a suite.
use_apt_source() {
    local mirror
    as_root apt-get update -qq
    # shellcheck disable=SC2016
    mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Label: Debian' 'Codename: bookworm' | sed -n 1p)
    [ -n "$mirror" ] || fail "apt knows no mirror of Debian 12"
    mkdir -p "$cache/apt/lists/partial"
    echo "$1 [arch=$(dpkg --print-architecture) signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
        "$mirror $2 main" >"$cache/apt/sources.list"
    private_apt update
}

fresh_folder() {
    rm -rf "$1"
    mkdir -p "$1"
    cd "$1" || exit
}

build_win32_libraries() {
    local prefix=$cache/win32
    use_apt_source deb-src bookworm
    fresh_folder "$cache/sources"
    private_apt source tinyxml2 wxwidgets3.2

    mkdir -p "$prefix/include" "$prefix/lib"
    cp /usr/include/libusb-1.0/libusb.h tinyxml2-*/tinyxml2.h "$prefix/include"
    "$cross-g++-posix" -O2 -c tinyxml2-*/tinyxml2.cpp
    "$cross-ar" rcs "$prefix/lib/libtinyxml2.a" tinyxml2.o

    fresh_folder wx-build
    ../wxwidgets3.2-*/configure CC="$cross-gcc-posix" CXX="$cross-g++-posix" --host="$cross" --prefix="$prefix" \
        --disable-gui --disable-shared --without-expat --without-zlib --without-regex --without-libcurl \
        --without-liblzma --disable-sockets --disable-webrequest
    make -j"$(nproc)"
    make install
    rm -rf "$cache/sources"
}

require_win32_libraries() {
    require_packages "g++-mingw-w64-i686-posix" googletest dpkg-dev make
    set_up_once build_win32_libraries "tinyxml2 and wxBase for Windows"
}

# For a kernel that runs no 32-bit program. Debian 12's own qemu takes most of a minute to start each one.
# Wine starts its child processes through a file wine-preloader beside its loader, hence the private tree.
build_emulated_wine() {
    use_apt_source deb bookworm-backports
    fresh_folder "$cache/wine"
    private_apt download qemu-user/bookworm-backports
    dpkg -x qemu-user_*.deb qemu
    mkdir -p usr/lib/wine
    cp qemu/usr/bin/qemu-i386 /usr/lib/wine/wine usr/lib/wine/
    rm -rf qemu qemu-user_*.deb
    ln -s /usr/lib/i386-linux-gnu usr/lib/
    ln -s /usr/share usr/

    cd usr/lib/wine || exit
    printf '#!/bin/sh\nexec "%s/qemu-i386" "$@"\n' "$PWD" >wine-preloader
    printf '#!/bin/sh\nexec "%s/qemu-i386" /usr/lib/wine/wineserver32 "$@"\n' "$PWD" >wineserver
    chmod +x wine-preloader wineserver
}

create_wine_prefix() {
    scripts/wine wineboot --init
    scripts/wine --stop
}

require_wine() {
    if ! dpkg --print-foreign-architectures | grep -x i386 >/dev/null; then
        echo "Enabling i386 packages, which 32-bit Wine needs"
        as_root dpkg --add-architecture i386
    fi
    require_packages wine wine32:i386
    if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
        set_up_once build_emulated_wine "an emulator for 32-bit programs"
    fi
    set_up_once create_wine_prefix "a Wine prefix"
}
