#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (ASan and UBSan) and runs each for SECONDS.
#   fuzz/run.sh [SECONDS]      (./dev fuzz [SECONDS]; 60 by default)
# New inputs go to build-fuzz/corpus-TARGET, so the committed corpus stays as it is; faults stop
# a target's run and leave crash-*, leak-*, timeout-* or oom-* in build-fuzz/findings. Copy such a
# file into fuzz/corpus/TARGET once it is fixed: the replay tests keep it fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz
mkdir -p "$out/findings"

flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I.)
# Fuzzing caps pictures at 65536 pixels (256 x 256), so that every input runs in milliseconds.
cap=(-DRK_FUZZING_PICTURE_PIXELS=65536)
decoders=(control/pictures/picture.cpp control/pictures/gif_decoder.cpp control/pictures/gif_lzw.cpp
          control/pictures/bmp_decoder.cpp)
control=(control/mod_rk_animate.cpp control/ctl_rk_animate.cpp control/gif_frame_splitter.cpp
         control/transparent_compositor.cpp control/playback.cpp
         control/pictures/decoding_picture_loader.cpp control/raster/software_gdi.cpp
         control/raster/raster_surface.cpp control/posix/message_loop.cpp)
uninstall=(uninstall/cleanup_run.cpp uninstall/kill_dir.cpp uninstall/path_helpers.cpp
           uninstall/posix/text_case_posix.cpp)

build() { # name sources...
  local name=$1; shift
  echo "fuzz: building $name"
  clang++ "${flags[@]}" "$@" -o "$out/$name"
}
build gif_decoder_fuzz "${cap[@]}" fuzz/gif_decoder_fuzz.cpp "${decoders[@]}"
build control_load_fuzz "${cap[@]}" fuzz/control_load_fuzz.cpp "${decoders[@]}" "${control[@]}"
build uninstall_run_fuzz fuzz/uninstall_run_fuzz.cpp "${uninstall[@]}"

status=0
for target in gif:gif_decoder_fuzz control:control_load_fuzz uninstall:uninstall_run_fuzz; do
  corpus=${target%%:*} name=${target##*:}
  mkdir -p "$out/corpus-$corpus"
  echo "fuzz: $name for $seconds s"
  (cd "$out/findings" &&
    "../$name" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 -timeout=10 \
      -dict=../../fuzz/gif.dict -print_final_stats=1 \
      "../corpus-$corpus" "../../fuzz/corpus/$corpus" 2>"../$name.log") || status=1
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$out/$name.log" | sed "s/^/  $name /"
done
[ $status -eq 0 ] || echo "fuzz: a target found a fault; see $out/findings and $out/*.log"
exit $status
