# shellcheck shell=bash
# Installs the Debian packages that a command needs. Sourced by the other scripts.

build_packages=(g++ cmake ninja-build pkg-config libusb-1.0-0-dev libtinyxml2-dev libwxgtk3.2-dev
                libgtest-dev libgmock-dev libbenchmark-dev srecord libxml2-utils)

fail() {
    echo "error: $*" >&2
    exit 1
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

is_installed() {
    [[ "$(dpkg-query --show --showformat='${db:Status-Status} ' "$1" 2>/dev/null)" =~ (^| )installed ]]
}

require_packages() {
    if ! command -v apt-get >/dev/null; then
        echo "Not a Debian system; going on in the hope that these are installed: $*" >&2
        return
    fi
    local package missing=()
    for package in "$@"; do
        is_installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0

    echo "Installing missing packages: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -qq --no-install-recommends "${missing[@]}" \
        >/dev/null || fail "could not install ${missing[*]}"
}
