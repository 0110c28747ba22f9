#!/usr/bin/env bash
# Fetches real GIF files for the GIF decoder tests and benchmark into DEST, once:
#   DEST/gdk-pixbuf/  every GIF of the Debian package gdk-pixbuf-tests (its loader test images,
#                     among them gif-test-suite/ and the files it must refuse, fail/)
#   DEST/gifwrap/     the GIF fixtures of the npm package gifwrap 0.10.1
# A part already fetched is skipped; a part fetched only halfway is fetched again.
set -euo pipefail
dest=${1:?usage: fetch_gif_corpus.sh DEST}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt-get download hands the folder to its unprivileged user

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# keep_gifs FROM TO: copies the GIFs below FROM to TO, keeping their folders.
keep_gifs() {
  (cd "$1" && find . -type f -iname '*.gif' -print0) |
    while IFS= read -r -d '' f; do
      mkdir -p "$2/$(dirname "$f")"
      cp "$1/$f" "$2/$f"
    done
}

# finish PART: moves the part from the work folder into place in one step.
finish() {
  rm -rf "${dest:?}/$1"
  mv "$work/$1" "$dest/$1"
  touch "$dest/$1/.complete"
}

if [ ! -f "$dest/gdk-pixbuf/.complete" ]; then
  (
    cd "$work"
    apt-get download -q gdk-pixbuf-tests 2>/dev/null ||
      { "${sudo[@]}" apt-get update -qq && apt-get download -q gdk-pixbuf-tests; }
    dpkg-deb -x gdk-pixbuf-tests_*.deb deb
    keep_gifs deb/usr/libexec/installed-tests/gdk-pixbuf "$work/gdk-pixbuf"
  )
  finish gdk-pixbuf
fi

if [ ! -f "$dest/gifwrap/.complete" ]; then
  command -v npm >/dev/null || { echo "fetch_gif_corpus.sh: needs npm (Node.js)" >&2; exit 1; }
  (
    cd "$work"
    npm pack --silent gifwrap@0.10.1 >/dev/null
    tar -xzf gifwrap-0.10.1.tgz
    keep_gifs package/test/fixtures "$work/gifwrap"
  )
  finish gifwrap
fi

echo "GIF corpus in $dest: $(find "$dest" -iname '*.gif' | wc -l) files"
