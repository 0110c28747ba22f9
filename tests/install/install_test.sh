#!/usr/bin/env bash
# The install tree and the packages as a host outside this source tree uses them. Everything is
# made in a temporary folder whose path holds spaces, and the example host is built from a copy
# of examples/ there, so that neither the source tree nor the build tree can stand in.
#   install_test.sh MODE SOURCE_DIR BUILD_DIR LIBDIR CMAKE CPACK GENERATOR CXX
# MODE: find-package   install twice, build the example with find_package, run it
#       pkg-config     install, build the example through pkg-config, run it
#       tarball        make the tarball, unpack it elsewhere, build the example against it, run
#                      the example and rkplay from there
#       deb            make the Debian package, check its files and dependencies, unpack it with
#                      dpkg-deb -x and run its rkplay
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
# rkplay registers the library it plays; that registration stays in here.
export XDG_DATA_HOME="$work/data home"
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
}

# Plays the sample with the tree's rkplay (through bin/rkplay, a link) on the virtual clock; it
# must play one cycle to its end with the library of that tree, which it registers.
run_rkplay() { # prefix
  local prefix=$1 trace
  trace=$("$prefix/bin/rkplay" --virtual --until-done --trace) || fail "rkplay of $prefix failed"
  grep -q '"done":true' <<<"$(tail -n 1 <<<"$trace")" || fail "rkplay did not play a cycle: $trace"
  grep -qF "\"$prefix/$libdir/rkanimate2/RKAnimate2.ocx\"" \
    "$XDG_DATA_HOME/RKAnimate2/classes.reg" || fail "rkplay did not register the library of $prefix"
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
    run_rkplay "$work/unpacked/usr"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
echo "install_test $mode: passed"
