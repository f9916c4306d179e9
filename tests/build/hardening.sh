#!/usr/bin/env bash
# The program as README builds and installs it from the source tree (the native preset, then
# cmake --install) is hardened as the Debian package's is: hardening-check on the installed
# program, and the package build's flags on every compile line of the program's targets.
#   tests/build/hardening.sh build/native
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "$1")
TOPIC="source build hardening"
. "$root/tests/e2e/checks.sh"

work=$(mktemp -d /tmp/korvu-hardening.XXXXXX)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

cmake --install "$build" --prefix "$work/usr/local" > /dev/null ||
  { echo "not ok - $TOPIC: cmake --install failed"; exit 1; }
check "hardening-check on the installed program: PIE, stack protector, fortify, RELRO, immediate binding" \
  "Position Independent Executable: yes|Stack protected: yes|Fortify Source functions: yes|Read-only relocations: yes|Immediate binding: yes" \
  "$(hardening-check "$work/usr/local/bin/korvu" 2>&1 |
     grep -E '^ (Position|Stack protected|Fortify|Read-only|Immediate)' |
     sed -E 's/^ //; s/[,(].*//; s/ $//' | paste -sd '|')"

# What hardening-check cannot see on this toolchain: the flags themselves, on each of the
# program's targets (the library of the portable steps, the platform layer, main).
flags=(-fstack-protector-strong -D_FORTIFY_SOURCE=3 -D_GLIBCXX_ASSERTIONS -fstack-clash-protection
  -Werror=format-security)
[ "$(uname -m)" = x86_64 ] && flags+=(-fcf-protection=full)
for target in korvu korvu_core korvu_platform; do
  line=" $(sed -n 's/^CXX_FLAGS = //p' "$build/src/CMakeFiles/$target.dir/flags.make") "
  missing=()
  for flag in "${flags[@]}"; do [[ $line == *" $flag "* ]] || missing+=("$flag"); done
  check "$target is compiled with every hardening flag of the package" "" "${missing[*]}"
done

checks_end
