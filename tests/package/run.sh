#!/usr/bin/env bash
# Checks the packages that scripts/package built: lintian on the source package and every
# .deb, the hardening of the programs; the amd64 .deb's manual page and completion, from its
# files (it is installed only in the roots made for that, never here); the zip's files, its
# README for Windows users and korvu.exe's version resource.
#   tests/package/run.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
TOPIC=package
. "$root/tests/e2e/checks.sh"
debian_version=$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)
version=${debian_version%-*}
packages=$root/build/packages
deb=$packages/korvu_${debian_version}_amd64.deb
zip=$packages/korvu-${version}-win32.zip


work=$(mktemp -d /tmp/korvu-package.XXXXXX)
chmod 0755 "$work"
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- lintian and hardening

# The tags kept are the ones DEVELOPING names, each with its reason.
kept="I: korvu source: debian-watch-file-is-missing
P: korvu source: no-homepage-field"
lintian -I --pedantic --fail-on error,warning "$packages/korvu_$debian_version.dsc" \
  "$packages/korvu_${debian_version}"_{amd64,arm64,armhf}.deb > "$work/lintian" 2>&1
status=$?
check "lintian -I --pedantic on the .dsc and the three .debs: no error, no warning, only the tags DEVELOPING names" \
  "0|$kept" "$status|$(grep -E '^[A-Z]: ' "$work/lintian" | sort -u)"

dpkg-deb -x "$deb" "$work/deb"
hardening-check "$work/deb/usr/bin/korvu" > "$work/hardening" 2>&1
check "hardening-check: PIE, stack protector, fortify, RELRO, immediate binding" \
  "Position Independent Executable: yes|Stack protected: yes|Fortify Source functions: yes|Read-only relocations: yes|Immediate binding: yes" \
  "$(grep -E '^ (Position|Stack protected|Fortify|Read-only|Immediate)' "$work/hardening" |
     sed -E 's/^ //; s/[,(].*//; s/ $//' | paste -sd '|')"
# What hardening-check cannot see on this toolchain, on every compile line of each build.
for arch in amd64 arm64 armhf; do
  flags=(-D_FORTIFY_SOURCE=3 -D_GLIBCXX_ASSERTIONS -fstack-clash-protection)
  [ "$arch" = amd64 ] && flags+=(-fcf-protection=full)
  grep -E '(c\+\+|g\+\+) .* -c ' "$root/build/debian/$arch.log" > "$work/compiles"
  for flag in "${flags[@]}"; do
    check "$arch: all $(wc -l < "$work/compiles") compile lines have $flag" "0" \
      "$(grep -cv -- " $flag " "$work/compiles")"
  done
done

# --- the amd64 package's files (it is installed only in roots made for that: install_root.sh)

check "mandoc -T lint is silent" "" "$(mandoc -T lint "$work/deb/usr/share/man/man1/korvu.1.gz" 2>&1)"

mkdir -p "$work/home/.config/korvu"
printf '[kidspc]\nMAC=001A2B3C4D5E\n[Office PC]\r\nIP=192.0.2.2\n[ spaced ]\n[KIDSPC]\n[*]\n' \
  > "$work/home/.config/korvu/korvu.ini"
# The package's completion, found by bash-completion's loader where the package puts it; run
# where files lie about, so that a name like [*] would show them if it were expanded.
complete() {
  (cd "$work/home" && env -u XDG_CONFIG_HOME -u BASH_COMPLETION_USER_DIR HOME="$work/home" \
    XDG_DATA_DIRS="$work/deb/usr/share" bash "$here/complete.sh" "$1")
}
check "completion: the record names after -w, in file order, blanks quoted, none expanded" \
  '[kidspc][Office\ PC][spaced][\*]' "$(complete 'korvu -w ')"
check "completion: names that start with the word typed" '[Office\ PC]' "$(complete 'korvu /S O')"
check "completion: the option letters, -? quoted" '[-l][-s][-w][-m][-i][-\?]' "$(complete 'korvu -')"
check "completion: nothing after -m" '[]' "$(complete 'korvu -m ')"
rm "$work/home/.config/korvu/korvu.ini"
mkfifo "$work/home/.config/korvu/korvu.ini"
check "completion: a FIFO in place of the file offers nothing and does not hang" '[]' \
  "$(work=$work here=$here timeout 10 bash -c "$(declare -f complete); complete 'korvu -w '")"
rm "$work/home/.config/korvu/korvu.ini"
printf '[huge]\n' > "$work/home/.config/korvu/korvu.ini"
truncate -s 1G "$work/home/.config/korvu/korvu.ini"
check "completion: a 1 GiB file, larger than korvu reads, offers nothing at once" '[]' \
  "$(work=$work here=$here timeout 10 bash -c "$(declare -f complete); complete 'korvu -w '")"

# --- the zip

unzip -q -d "$work/zip" "$zip"
folder=$work/zip/korvu-$version-win32
check "the zip holds korvu.exe, README.txt and LICENSE.txt" "LICENSE.txt README.txt korvu.exe" \
  "$(ls "$folder" | sort | paste -sd ' ')"
for text in README.txt LICENSE.txt; do
  check "$text has CRLF line ends" "$(wc -l < "$folder/$text")" "$(grep -c $'\r$' "$folder/$text")"
done
check "README.txt is written for Windows users: korvu.exe, the VirtualStore folder, no DLL" \
  "korvu.exe -l kidspc -s kidspc -i|VirtualStore|no DLL|$version" \
  "$(grep -o 'korvu.exe -l kidspc -s kidspc -i' "$folder/README.txt" | head -1)|$(
     grep -o 'VirtualStore' "$folder/README.txt" | head -1)|$(grep -o 'no DLL' "$folder/README.txt" | head -1)|$(
     grep -o "$version" "$folder/README.txt" | head -1)"
check "README.txt says nothing of scripts, sudo or Debian" "" \
  "$(grep -inE 'scripts|sudo|debian|apt ' "$folder/README.txt")"
/usr/bin/python3 "$here/version_resource.py" "$folder/korvu.exe" > "$work/resource"
for field in "ProductName=korvu" "FileDescription=Wake-on-LAN for the local network" \
  "FileVersion=$version" "ProductVersion=$version" "OriginalFilename=korvu.exe" \
  "LegalCopyright=$(grep -m1 '^Copyright' "$root/LICENSE")" "FILEVERSION=$version.0"; do
  check "korvu.exe's version resource: ${field%%=*}" "$field" "$(grep -xF "$field" "$work/resource")"
done

checks_end
