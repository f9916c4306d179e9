#!/usr/bin/env bash
# Checks the packages that scripts/package built: lintian on the source package and every
# .deb, the hardening of the programs; the amd64 .deb installed on this machine with apt (and
# removed again), its program run in network namespaces of the test's own, its manual page and
# its completion; the zip's files, its README for Windows users and korvu.exe's version
# resource.
#   tests/package/run.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../e2e/netns.sh
. "$root/tests/e2e/netns.sh"
TOPIC=package
. "$root/tests/e2e/checks.sh"
debian_version=$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)
version=${debian_version%-*}
packages=$root/build/packages
deb=$packages/korvu_${debian_version}_amd64.deb
zip=$packages/korvu-${version}-win32.zip


if [ "$(id -u)" != 0 ]; then
  echo "skipped: the package checks install the .deb and need root"
  exit 0
fi
work=$(mktemp -d /tmp/korvu-package.XXXXXX)
chmod 0755 "$work"
cleanup() {
  netns_delete
  dpkg -s korvu > /dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq korvu > /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- lintian and hardening

# The tags kept are the ones README names, each with its reason.
kept="I: korvu source: debian-watch-file-is-missing
P: korvu source: no-homepage-field"
lintian -I --pedantic --fail-on error,warning "$packages/korvu_$debian_version.dsc" \
  "$packages/korvu_${debian_version}"_{amd64,arm64,armhf}.deb > "$work/lintian" 2>&1
status=$?
check "lintian -I --pedantic on the .dsc and the three .debs: no error, no warning, only the tags README names" \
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

# --- the amd64 package installed here

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" > "$work/apt" 2>&1 ||
  { cat "$work/apt"; echo "not ok - package: apt installs the .deb"; exit 1; }
check "apt installs the .deb" "ii $debian_version" "$(dpkg-query -W -f='${db:Status-Abbrev}${Version}' korvu | tr -s ' ')"
check "getcap shows the capability, permitted only" "/usr/bin/korvu cap_net_raw=p" "$(getcap /usr/bin/korvu)"
check "man finds the page" /usr/share/man/man1/korvu.1.gz "$(man -w korvu)"
check "mandoc -T lint is silent" "" "$(mandoc -T lint /usr/share/man/man1/korvu.1.gz 2>&1)"

netns_create package
ip netns exec "$WAKER" /usr/bin/korvu -? > "$work/usage"
check "korvu -? prints the usage" "-l <ip address>|<computer name> : lookup ip address or computer name|or use the icon on the desktop if you used the option -i." \
  "$(head -1 "$work/usage")|$(tail -1 "$work/usage")"
# Ping sockets stay refused in the namespace ("1 0"): only the capability lets a user look up.
out=$(ip netns exec "$WAKER" setpriv --reuid=65534 --regid=65534 --clear-groups \
  env HOME="$work" /usr/bin/korvu -l "$WAKEE_IP")
check "an ordinary user looks up through the capability" \
  "MAC Address for $WAKEE_IP : $(tr -d : <<< "$WAKEE_MAC")" "$out"

mkdir -p "$work/home/.config/korvu"
printf '[kidspc]\nMAC=001A2B3C4D5E\n[Office PC]\r\nIP=10.0.0.2\n[ spaced ]\n[KIDSPC]\n[*]\n' \
  > "$work/home/.config/korvu/korvu.ini"
# Run where files lie about, so that a name like [*] would show them if it were expanded.
complete() { (cd "$work/home" && env -u XDG_CONFIG_HOME HOME="$work/home" bash "$here/complete.sh" "$1"); }
check "completion: the record names after -w, in file order, blanks quoted, none expanded" \
  '[kidspc][Office\ PC][spaced][\*]' "$(complete 'korvu -w ')"
check "completion: names that start with the word typed" '[Office\ PC]' "$(complete 'korvu /S O')"
check "completion: the option letters" '[-l][-s][-w][-m][-i][-?]' "$(complete 'korvu -')"
check "completion: nothing after -m" '[]' "$(complete 'korvu -m ')"
rm "$work/home/.config/korvu/korvu.ini"
mkfifo "$work/home/.config/korvu/korvu.ini"
check "completion: a FIFO in place of the file offers nothing and does not hang" '[]' \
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
