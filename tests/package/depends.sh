# Package names out of Debian's dependency fields, for preparing a root that holds what a
# package or its tests will need. Sourced.

# The names in a Depends-style field, one a line: the first of each set of alternatives, without
# versions, architectures, build profiles or ":any".
depends_names() {
  tr ',' '\n' <<< "$1" | sed -E 's/\|.*//; s/\([^)]*\)//g; s/\[[^]]*\]//g; s/<[^>]*>//g; s/:any//; s/[[:space:]]//g' |
    grep -v '^$'
}

# What a .deb depends on (Pre-Depends and Depends).
deb_depends() {
  depends_names "$(dpkg-deb -f "$1" Pre-Depends), $(dpkg-deb -f "$1" Depends)"
}

# What the tests in a debian/tests/control depend on, with the packages of this source ("@" or
# a name from debian/control) standing for what the built .deb depends on.
test_depends() {
  local tests_control=$1 control=$2 deb=$3 own name
  own=$(sed -nE 's/^Package:[[:space:]]*//p' "$control")
  depends_names "$(awk '/^Depends:/ { on = 1; sub(/^Depends:/, ""); print; next }
                        /^[ \t]/ && on { print; next }
                        { on = 0 }' "$tests_control" | tr '\n' ',')" |
    while read -r name; do
      if [ "$name" = @ ] || grep -qxF "$name" <<< "$own"; then deb_depends "$deb"; else echo "$name"; fi
    done | LC_ALL=C sort -u
}
