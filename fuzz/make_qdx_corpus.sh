#!/bin/sh
# Rebuilds the seed corpus of the database reader's fuzz target with
# qdxtool: small databases (stored sizes of a few bytes, so that the files
# stay small) covering every structure and every kind of damage the
# builder can write. Usage: make_qdx_corpus.sh QDXTOOL OUT_DIR
set -eu
qdxtool=$1
out=$2
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

seed() {  # name, manifest text
  printf '%s\n' "$2" > "$scratch/$1.manifest"
  "$qdxtool" build "$scratch/$1.manifest" "$out/$1.qdx"
}

seed empty ''
seed documents 'note
item name=Subject value="two files"
file name=report.pdf size=204800 stored=15 compression=1
item name=$FILE type=text value="not an object"
file name=photo.jpg size=3000 stored=29
note class=0x20
file name=logo.gif size=10 stored=3
note
item name=Body value=x
object id=90 stored=4'
seed segments 'note
file name=a size=1 stored=1
segment
file name=b size=2 stored=2
segment
segment
item name=Count type=number hex=000000000000f03f
file name=c size=3 object=1'
seed missing-object 'object id=60 stored=7
note
file name=lost.doc size=1000 object=missing
file name=typed.doc size=10 objtype=1 object=60'
seed name-overrun 'note
file name=bad size=1 stored=1 namelength=300'
seed item-overrun 'note
file name=a size=1 stored=1
damage item-overrun'
seed segment-outside 'note
file name=a size=1 stored=1
damage segment-outside'
seed segment-count 'note
file name=a size=1 stored=1
segment
file name=b size=1 stored=1
damage segment-count'
seed note-entry 'note
file name=a size=1 stored=1
note
file name=b size=1 stored=1
damage note-entry
note
file name=c size=1 stored=1'
seed long-name "note
file name=$(printf '%0300d' 0) size=5 stored=5"
printf 'KAVELQDX' > "$out/magic-only.qdx"
printf 'not a database at all\n' > "$out/text.qdx"
