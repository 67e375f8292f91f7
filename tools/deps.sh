# Sourced by tools/run, tools/test, tools/matrix and .ci/run: installs the
# Debian packages that building, testing or packaging Quillmark needs, when
# any of them is missing.

# Building the programs (cairo's headers: the printout library is loaded
# only when a PDF is first made).
qm_build_packages=(build-essential cmake ninja-build pkg-config libncurses-dev libcups2-dev
                   libcairo2-dev fonts-dejavu-core)
# Building and running the tests on top: the test framework, a CUPS server
# for the spooler tests, tmux for the end-to-end tests and pdftotext for the
# printouts.
qm_test_packages=("${qm_build_packages[@]}" libgtest-dev libgmock-dev cups cups-bsd tmux
                  poppler-utils)

# The fuzz targets' compiler and its libFuzzer runtime (a recommendation of
# clang's, so named here); .ci/run installs them.
qm_fuzz_packages=(clang libclang-rt-dev)

# qm_install_missing [PACKAGE...]: the packages named, or those for building.
qm_install_missing() {
    local wanted=("$@") missing=() p
    [ ${#wanted[@]} -eq 0 ] && wanted=("${qm_build_packages[@]}")
    for p in "${wanted[@]}"; do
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
