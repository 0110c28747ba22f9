#!/usr/bin/env bash
# The install tree and the packages as a host outside this source tree uses them. Everything is
# made in a temporary folder whose path holds spaces, and the example host is built from a copy
# of examples/ there, so that neither the source tree nor the build tree can stand in.
#   install_test.sh MODE SOURCE_DIR BUILD_DIR LIBDIR CMAKE CPACK GENERATOR CXX
# LIBDIR is lib/ARCH, the folder of the library's own folder and of the .pc file.
# MODE: find-package   install twice, build the example with find_package, run it
#       pkg-config     install, build the example through pkg-config, run it, and run the
#                      README's by-hand pkg-config build with a space in the prefix
#       tarball        make the tarball, unpack it elsewhere, build the example against it, run
#                      the example and rkplay from there
#       deb            make the Debian package, check its files and dependencies, unpack it with
#                      dpkg-deb -x and run its rkplay
#       registration   install into two prefixes whose share/ folders are data folders of
#                      XDG_DATA_DIRS: which library each rkplay and a host without a library
#                      beside it load, with the user's registration and after libraries are deleted
#       dpkg           (root) install the Debian package into the system, check which library
#                      /usr/bin/rkplay and a host found through the registration load, purge it
#                      and check that its registration went with it
#       lintian        lintian reports no error and no warning on the Debian package
# Exit code 77 (skipped, with the reason) when a tool a mode needs is missing.
set -euo pipefail
mode=$1 source_dir=$2 build_dir=$3 libdir=$4 cmake=$5 cpack=$6 generator=$7 cxx=$8

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/rkanimate2 install test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The user's registrations, none to begin with; rkplay must write none.
export XDG_DATA_HOME="$work/data home"
# Only the data folders a mode names; the machine's own registrations stay out.
export XDG_DATA_DIRS="$work/no data"
# A staging folder of the caller's would move every install away from the prefix.
unset DESTDIR

# The files every install tree holds, relative to its prefix.
required_files=(
  bin/rkplay bin/RKUninstall
  include/rkanimate2/rkanimate2.h
  "$libdir/rkanimate2/RKAnimate2.ocx" "$libdir/rkanimate2/rkplay"
  "$libdir/pkgconfig/rkanimate2.pc"
  "$libdir/cmake/RKAnimate2/RKAnimate2Config.cmake"
  "$libdir/cmake/RKAnimate2/RKAnimate2ConfigVersion.cmake"
  share/rkanimate2/sample.gif
  share/RKAnimate2/classes.reg
  share/man/man1/rkplay.1.gz share/man/man1/RKUninstall.1.gz
  share/doc/rkanimate2/copyright share/doc/rkanimate2/changelog.gz
)
check_tree() { # prefix
  local file
  for file in "${required_files[@]}"; do
    [ -e "$1/$file" ] || fail "the tree at $1 has no $file"
  done
}

# Builds the example from a copy of examples/ against the tree at $1, with extra cmake arguments,
# and checks that nothing of the source or build tree reached its compile command.
build_example() { # prefix cmake-arguments...
  local prefix=$1; shift
  rm -rf "$work/example" "$work/example build"
  cp -r "$source_dir/examples" "$work/example"
  "$cmake" -S "$work/example" -B "$work/example build" -G "$generator" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror" \
    "$@" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configuring the example"; }
  "$cmake" --build "$work/example build" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "building the example"; }
  if grep -F -e "$source_dir/" -e "$build_dir" "$work/example build/compile_commands.json"; then
    fail "the example's compile command names the source or build tree"
  fi
  grep -qF -- "$prefix/" "$work/example build/compile_commands.json" ||
    fail "the example's compile command names nothing of $prefix"
}

# Runs the example on the tree's sample and checks what it saw: the library of that tree, the
# sample's size as its header gives it, a canvas that changes from tick to tick, and the three
# events a click raises, in order.
run_example() { # prefix
  local prefix=$1 output width height
  output=$("$work/example build/rkanimate2_example" --ticks 4) || fail "the example failed"
  printf '%s\n' "$output"
  read -r width height < <(od -An -tu2 -j6 -N4 "$prefix/share/rkanimate2/sample.gif")
  grep -qxF "library: $prefix/$libdir/rkanimate2/RKAnimate2.ocx" <<<"$output" ||
    fail "the example did not load the library of $prefix"
  grep -qxF "file: $prefix/share/rkanimate2/sample.gif" <<<"$output" ||
    fail "the example did not play the sample of $prefix"
  grep -qxF "canvas: ${width}x${height}" <<<"$output" || fail "the canvas is not ${width}x${height}"
  grep -qE '^frames: ([2-9]|[1-9][0-9]+)$' <<<"$output" || fail "the sample has fewer than 2 frames"
  [ "$(grep -c '^tick ' <<<"$output")" -eq 5 ] || fail "not 5 tick lines (the load and 4 ticks)"
  [ "$(grep '^tick ' <<<"$output" | sed 's/.*checksum //' | sort -u | wc -l)" -ge 3 ] ||
    fail "the canvas did not change from tick to tick"
  [ "$(grep '^event: ' <<<"$output" | cut -d' ' -f2 | tr '\n' ' ')" = "MouseDown MouseUp Click " ] ||
    fail "the sink did not receive MouseDown, MouseUp and Click"
  # The C host, through each interface's table, sees the very same.
  [ "$("$work/example build/rkanimate2_example_c" --ticks 4)" = "$output" ] ||
    fail "the C example printed other than the C++ one"
}

# The control library that a run of rkplay loaded, as dlopen records it, made canonical.
loaded_library() { # rkplay [arguments...]
  local log path
  log=$(LD_DEBUG=files "$@" --virtual --ticks 1 --quiet 2>&1 >/dev/null) ||
    { printf '%s\n' "$log" | grep -v 'file=\|calling\|^ *[0-9]*: *$' >&2; fail "$* failed"; }
  path=$(sed -n 's/^ *[0-9]*:[[:space:]]*file=\(.*RKAnimate2\.ocx\) \[0\];  dynamically loaded by .*/\1/p' \
    <<<"$log" | head -n 1)
  [ -n "$path" ] || fail "$* loaded no RKAnimate2.ocx"
  realpath "$path"
}
expect_library() { # want rkplay [arguments...]
  local want have
  want=$(realpath "$1"); shift
  have=$(loaded_library "$@")
  [ "$have" = "$want" ] || fail "$* loaded $have, not $want"
}

# Plays the sample with the tree's rkplay (through bin/rkplay, a link) on the virtual clock; it
# must play one cycle to its end with the library of that tree, and register nothing.
run_rkplay() { # prefix
  local prefix=$1 trace
  trace=$("$prefix/bin/rkplay" --virtual --until-done --trace) || fail "rkplay of $prefix failed"
  grep -q '"done":true' <<<"$(tail -n 1 <<<"$trace")" || fail "rkplay did not play a cycle: $trace"
  expect_library "$prefix/$libdir/rkanimate2/RKAnimate2.ocx" "$prefix/bin/rkplay"
  "$prefix/bin/rkplay" --help | grep -qxF \
    "library used here: $(realpath "$prefix/$libdir/rkanimate2")/RKAnimate2.ocx" ||
    fail "rkplay --help does not name the library of $prefix"
  [ ! -e "$XDG_DATA_HOME/RKAnimate2" ] || fail "rkplay wrote a registration of the user's"
}

# A copy of rkplay with no library beside it: it loads what the registrations give.
lone_rkplay() { # prefix
  rm -rf "$work/lone"
  mkdir "$work/lone"
  cp "$1/$libdir/rkanimate2/rkplay" "$work/lone/rkplay"
  cp "$1/share/rkanimate2/sample.gif" "$work/lone/sample.gif"
}

# The user's own registration of the library at $1, as the library itself writes it: the
# installed registration with every path made absolute.
register_for_user() { # prefix-whose-library
  mkdir -p "$XDG_DATA_HOME/RKAnimate2"
  sed "s|\"\\.\\./\\.\\./|\"$1/|" "$1/share/RKAnimate2/classes.reg" \
    >"$XDG_DATA_HOME/RKAnimate2/classes.reg"
  grep -qF "\"$1/$libdir/rkanimate2/RKAnimate2.ocx\"" "$XDG_DATA_HOME/RKAnimate2/classes.reg" ||
    fail "the installed registration does not name ../../$libdir/rkanimate2/RKAnimate2.ocx"
}

# The README's build of the example by hand through pkg-config, run as written.
readme_by_hand() {
  awk '/by hand:$/ { found = 1; next }
       found && /^```sh$/ { inside = 1; next }
       inside && /^```$/ { exit }
       inside { print }' "$source_dir/README.md"
}

make_package() { # generator file-pattern
  "$cpack" -G "$1" --config "$build_dir/CPackConfig.cmake" -B "$work/packages" \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack -G $1"; }
  find "$work/packages" -maxdepth 1 -name "$2"
}

prefix="$work/prefix with spaces"
case "$mode" in
  find-package)
    "$cmake" --install "$build_dir" --prefix "$prefix" >/dev/null
    find "$prefix" | sort >"$work/first"
    # A second install over the first changes nothing and fails nowhere.
    "$cmake" --install "$build_dir" --prefix "$prefix" >/dev/null
    find "$prefix" | sort | diff "$work/first" - || fail "the second install changed the tree"
    check_tree "$prefix"
    build_example "$prefix" -DCMAKE_PREFIX_PATH="$prefix"
    grep -qxF "RKAnimate2_DIR:PATH=$prefix/$libdir/cmake/RKAnimate2" \
      "$work/example build/CMakeCache.txt" || fail "find_package found another RKAnimate2"
    run_example "$prefix"
    ;;
  pkg-config)
    command -v pkg-config >/dev/null || skip "pkg-config is not installed"
    "$cmake" --install "$build_dir" --prefix "$prefix" >/dev/null
    # Only this tree's .pc files: a system-wide rkanimate2 cannot stand in.
    PKG_CONFIG_LIBDIR="$prefix/$libdir/pkgconfig" PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" \
      build_example "$prefix" -DRKANIMATE2_WITH_PKG_CONFIG=ON
    run_example "$prefix"
    # The README's commands, with $HOME/rkanimate2 as the prefix and a space in $HOME.
    commands=$(readme_by_hand)
    grep -q 'pkg-config' <<<"$commands" || fail "the README has no by-hand pkg-config build"
    mkdir -p "$work/home with spaces/work"
    cp -r "$source_dir/examples" "$work/home with spaces/work/examples"
    "$cmake" --install "$build_dir" --prefix "$work/home with spaces/rkanimate2" >/dev/null
    output=$(cd "$work/home with spaces/work" && HOME="$work/home with spaces" \
             PKG_CONFIG_LIBDIR=/nonexistent bash -euo pipefail -c "$commands" 2>&1) ||
      { printf '%s\n' "$commands" "$output"; fail "the README's by-hand build failed"; }
    library=$(sed -n 's/^library: //p' <<<"$output")
    [ -n "$library" ] && [ "$(realpath "$library")" = \
      "$(realpath "$work/home with spaces/rkanimate2/$libdir/rkanimate2/RKAnimate2.ocx")" ] ||
      { printf '%s\n' "$output"; fail "the README's build loads another library"; }
    ;;
  tarball)
    tarball=$(make_package TGZ '*.tar.gz')
    [ -n "$tarball" ] || fail "cpack made no tarball"
    mkdir "$work/elsewhere"
    tar -xzf "$tarball" -C "$work/elsewhere"
    tree=$(find "$work/elsewhere" -mindepth 1 -maxdepth 1 -type d)
    [ "$(wc -l <<<"$tree")" -eq 1 ] || fail "the tarball holds more than one top folder"
    check_tree "$tree"
    build_example "$tree" -DCMAKE_PREFIX_PATH="$tree"
    run_example "$tree"
    run_rkplay "$tree"
    ;;
  deb)
    for tool in dpkg-deb dpkg-shlibdeps file; do
      command -v "$tool" >/dev/null || skip "$tool is not installed (dpkg-dev, file)"
    done
    deb=$(make_package DEB '*.deb')
    [ -n "$deb" ] || fail "cpack made no Debian package"
    contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
    for file in "${required_files[@]}"; do
      grep -qxF "./usr/$file" <<<"$contents" || fail "the package has no /usr/$file"
    done
    [ -z "$(grep -v '^\./usr/' <<<"$contents")" ] || fail "the package installs outside /usr"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    grep -q 'libpng' <<<"$depends" || fail "the package does not depend on libpng (rkplay)"
    grep -q 'libsdl2-2.0-0' <<<"$(dpkg-deb -f "$deb" Recommends)" ||
      fail "the package does not recommend SDL2 (rkplay's window)"
    dpkg-deb -x "$deb" "$work/unpacked"
    check_tree "$work/unpacked/usr"
    grep -qx 'prefix=/usr' "$work/unpacked/usr/$libdir/pkgconfig/rkanimate2.pc" ||
      fail "the package's rkanimate2.pc does not name /usr as its prefix"
    run_rkplay "$work/unpacked/usr"
    ;;
  registration)
    first="$work/first prefix" second="$work/second prefix"
    "$cmake" --install "$build_dir" --prefix "$first" >/dev/null
    "$cmake" --install "$build_dir" --prefix "$second" >/dev/null
    first_library="$first/$libdir/rkanimate2/RKAnimate2.ocx"
    second_library="$second/$libdir/rkanimate2/RKAnimate2.ocx"
    # One prefix, as a system-wide install: its registration is found in its data folder.
    export XDG_DATA_DIRS="$second/share"
    lone_rkplay "$second"
    expect_library "$second_library" "$work/lone/rkplay"
    # Two: the first data folder wins, and each install's rkplay uses its own library.
    export XDG_DATA_DIRS="$first/share:$second/share"
    expect_library "$first_library" "$work/lone/rkplay"
    expect_library "$first_library" "$first/bin/rkplay"
    expect_library "$second_library" "$second/bin/rkplay"
    [ ! -e "$XDG_DATA_HOME/RKAnimate2" ] || fail "rkplay wrote a registration of the user's"
    # The user's own registration comes before the system's, but not before a library beside.
    register_for_user "$second"
    expect_library "$second_library" "$work/lone/rkplay"
    expect_library "$first_library" "$first/bin/rkplay"
    # A registration whose library is deleted counts as none.
    rm "$second_library"
    expect_library "$first_library" "$work/lone/rkplay"
    rm "$first_library"
    if message=$("$work/lone/rkplay" --virtual --ticks 1 --quiet 2>&1); then
      fail "rkplay played with every registered library deleted"
    fi
    grep -q 'no registration' <<<"$message" || fail "rkplay did not say why: $message"
    "$work/lone/rkplay" --help | grep -qxF "library used here: none found" ||
      fail "rkplay --help names a library where none is left"
    ;;
  dpkg)
    [ "$(id -u)" -eq 0 ] || skip "installing the package into the system needs root"
    for tool in dpkg dpkg-deb dpkg-shlibdeps file; do
      command -v "$tool" >/dev/null || skip "$tool is not installed (dpkg-dev, file)"
    done
    if dpkg-query -W -f='${Status}' rkanimate2 2>/dev/null | grep -qv 'not-installed'; then
      skip "rkanimate2 is installed on this machine; the test installs and purges only its own"
    fi
    deb=$(make_package DEB '*.deb')
    [ -n "$deb" ] || fail "cpack made no Debian package"
    trap 'dpkg -P rkanimate2 >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
    dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
    system_library=/usr/$libdir/rkanimate2/RKAnimate2.ocx
    # pkg-config finds the package on its own, with no flag for the system's include folder.
    if command -v pkg-config >/dev/null; then
      cflags=$(env -u PKG_CONFIG_PATH pkg-config --cflags rkanimate2) || fail "pkg-config"
      [ -z "${cflags// /}" ] || fail "pkg-config --cflags rkanimate2 gives $cflags"
      [ "$(env -u PKG_CONFIG_PATH pkg-config --variable=library rkanimate2)" = "$system_library" ] ||
        fail "pkg-config's library is not $system_library"
    fi
    # Every user's lookup finds the package's registration in the system's data folders.
    unset XDG_DATA_DIRS
    lone_rkplay /usr
    expect_library "$system_library" "$work/lone/rkplay"
    # A build's library that the user registered earlier: the user's lookup takes it, the
    # package's rkplay keeps its own.
    mkdir -p "$work/build/$libdir/rkanimate2" "$work/build/share/RKAnimate2"
    cp "$build_dir/bin/RKAnimate2.ocx" "$work/build/$libdir/rkanimate2/"
    cp /usr/share/RKAnimate2/classes.reg "$work/build/share/RKAnimate2/"
    register_for_user "$work/build"
    expect_library "$work/build/$libdir/rkanimate2/RKAnimate2.ocx" "$work/lone/rkplay"
    expect_library "$system_library" /usr/bin/rkplay
    rm -r "$XDG_DATA_HOME/RKAnimate2"
    dpkg -P rkanimate2 >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -P"; }
    [ ! -e /usr/share/RKAnimate2 ] || fail "purging left /usr/share/RKAnimate2"
    [ ! -e "$system_library" ] || fail "purging left the library"
    export XDG_DATA_DIRS=/usr/share
    if "$work/lone/rkplay" --virtual --ticks 1 --quiet >/dev/null 2>&1; then
      fail "a registration of the purged package still gives a library"
    fi
    ;;
  lintian)
    for tool in lintian dpkg-deb dpkg-shlibdeps file; do
      command -v "$tool" >/dev/null || skip "$tool is not installed (lintian, dpkg-dev, file)"
    done
    deb=$(make_package DEB '*.deb')
    [ -n "$deb" ] || fail "cpack made no Debian package"
    status=0
    report=$(lintian --tag-display-limit 0 --fail-on error,warning "$deb" 2>&1) || status=$?
    printf '%s\n' "$report"
    [ "$status" -eq 0 ] && ! grep -qE '^(E|W): ' <<<"$report" ||
      fail "lintian reports errors or warnings (exit code $status)"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
echo "install_test $mode: passed"
