# Sourced by tools/run, tools/test and .ci/run: installs the Debian packages
# that building and testing Quillmark need, when any of them is missing.

qm_packages=(build-essential cmake ninja-build pkg-config libncurses-dev libgtest-dev
             libgmock-dev libcups2-dev cups cups-bsd tmux)

# The fuzz targets' compiler and its libFuzzer runtime (a recommendation of
# clang's, so named here); .ci/run installs them.
qm_fuzz_packages=(clang libclang-rt-dev)

qm_install_missing() {
    qm_install_packages "${qm_packages[@]}"
}

qm_install_packages() {
    local missing=() p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Quillmark needs these packages, and installing them needs root: ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "Installing ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
}
