#!/bin/sh
# The licence is stated once in LICENSE and the same everywhere it is
# repeated: the Debian copyright file (whose License paragraph carries the
# whole text) and the README.
# Usage: licence_check.sh SOURCE_DIR
set -eu
src="$1"
fail() {
    echo "$*" >&2
    exit 1
}
grep -qx 'MIT License' "$src/LICENSE" || fail "LICENSE is not the MIT licence"
grep -qx 'Copyright 2026 the Quillmark developers' "$src/LICENSE" || fail "LICENSE: no copyright line"
[ "$(grep -c '^License: MIT$' "$src/doc/copyright")" = 2 ] ||
    fail "doc/copyright: Files paragraph and License paragraph must both say MIT"
# The permission text, from "Permission" on, as the copyright file gives it
# (one blank of indent, "." for an empty line).
expected="$(sed -n '/^Permission/,$p' "$src/LICENSE")"
given="$(sed -n '/^License: MIT$/,$p' "$src/doc/copyright" | sed '1,2d' | sed -n '/^ Permission/,$p' |
    sed -e 's/^ \.$//' -e 's/^ //')"
[ "$expected" = "$given" ] || fail "doc/copyright's licence text is not LICENSE's"
grep -q 'MIT licence' "$src/README.md" && grep -q '`LICENSE`' "$src/README.md" ||
    fail "README.md does not name the licence"
