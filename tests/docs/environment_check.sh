#!/bin/sh
# Every environment variable the programs read is named in the README, in a
# manual page and in a program's --help, and the manual and --help give
# the drive map's default as the program has it.
# Usage: environment_check.sh SOURCE_DIR BIN_DIR
set -eu
src="$1"
bin="$2"
fail=0
help="$("$bin/quillmark" --help; "$bin/quillmarks" --help; "$bin/qmcl" --help)"
manual="$(cat "$src/doc/quillmark.1" "$src/doc/qmcl.1")"
variables="$(grep -rhoE 'getenv\("[A-Za-z_][A-Za-z0-9_]*"\)' "$src/src" |
    sed -E 's/getenv\("(.*)"\)/\1/' | sort -u)"
[ -n "$variables" ] || {
    echo "no variables found in the sources" >&2
    exit 1
}
for v in $variables; do
    grep -q "$v" "$src/README.md" || {
        echo "$v: not in README.md" >&2
        fail=1
    }
    printf '%s' "$manual" | grep -q "$v" || {
        echo "$v: not in a manual page" >&2
        fail=1
    }
    printf '%s' "$help" | grep -q "$v" || {
        echo "$v: not in any --help" >&2
        fail=1
    }
done
# D is the home directory by default, not only C the root.
for p in quillmark qmcl; do
    "$bin/$p" --help | grep -q "D= the home directory" || {
        echo "$p --help: the default drive map lacks D" >&2
        fail=1
    }
done
for page in quillmark.1 qmcl.1; do
    grep -q "D the home directory" "$src/doc/$page" || {
        echo "$page: the default drive map lacks D" >&2
        fail=1
    }
done
exit $fail
