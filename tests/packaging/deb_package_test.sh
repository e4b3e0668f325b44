#!/usr/bin/env bash
# `cpack -G DEB` makes a package that holds exactly what a user needs, with
# its Depends computed from the binaries' libraries; unpacked into a scratch
# root, its xaroest finds its private libkavel.so through its RUNPATH and
# scans data that the unpacked qdxtool generated, as the build tree's
# binaries do.
# Usage: deb_package_test.sh BUILD_DIR WORK_DIR CPACK
set -u
source "$(dirname "$0")/test_lib.sh"
build="$1"
work="$2"
cpack="$3"
need_commands "$cpack" dpkg dpkg-deb dpkg-shlibdeps file ldd
scratch_dir "$work"

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G DEB failed"
  finish
fi
shopt -s nullglob
packages=("$work"/out/xaroest_*.deb)
if ((${#packages[@]} != 1)); then
  fail "cpack made ${#packages[@]} packages named xaroest_*.deb: $(ls "$work/out")"
  finish
fi
package="${packages[0]}"
echo "package: $package"

# Exactly these files, and folders for them.
want_files="$(sort <<'LIST'
./usr/bin/qdxtool
./usr/bin/xaroest
./usr/lib/xaroest/libkavel.so
./usr/share/bash-completion/completions/xaroest
./usr/share/doc/xaroest/changelog.gz
./usr/share/doc/xaroest/copyright
./usr/share/man/man1/qdxtool.1.gz
./usr/share/man/man1/xaroest.1.gz
LIST
)"
got_files="$(dpkg-deb --fsys-tarfile "$package" | tar -t | grep -v '/$' | sort)"
[ "$got_files" = "$want_files" ] ||
  fail "package files differ:"$'\n'"$(diff <(echo "$want_files") <(echo "$got_files"))"

version_line="$(KAVEL_LOG=/dev/null "$build/entry/xaroest" --version)"
version="$(awk '{ print $2 }' <<<"$version_line")"
# field | a pattern its value must match in full
fields=(
  "Package|xaroest"
  "Version|${version//./\\.}"
  "Section|admin"
  "Priority|optional"
  "Maintainer|.+ <.+@.+>"
  "Description|estimate .+"
)
for f in "${fields[@]}"; do
  name="${f%%|*}"
  value="$(dpkg-deb -f "$package" "$name")"
  [[ "$value" =~ ^${f#*|}$ ]] || fail "$name is [$value]"
done
depends="$(dpkg-deb -f "$package" Depends)"
depended="$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')"
for library in libc6 libcurl4 libstdc++6; do
  grep -qxF "$library" <<<"$depended" || fail "Depends [$depends] lacks $library"
done
[[ "$depends" != *kavel* ]] || fail "Depends [$depends] names our own library"
[ -n "$(dpkg-deb -f "$package" Description | sed -n 2p)" ] || fail "no long description"

root="$work/root"
dpkg -x "$package" "$root"
for page in xaroest qdxtool; do
  cmp -s <(gzip -dc "$root/usr/share/man/man1/$page.1.gz") \
    "$(dirname "$0")/../../docs/man/$page.1" || fail "man page $page.1.gz is not docs/man/$page.1"
done

# Nothing but the RUNPATH may lead the unpacked binaries to their library.
unset LD_LIBRARY_PATH
for binary in xaroest qdxtool; do
  found="$(ldd "$root/usr/bin/$binary" | awk '$1 == "libkavel.so" { print $3 }')"
  [ "$(realpath -m "$found")" = "$(realpath "$root/usr/lib/xaroest/libkavel.so")" ] ||
    fail "unpacked $binary loads libkavel.so from [$found]"
done
got="$(cd "$work" && KAVEL_LOG=/dev/null "$root/usr/bin/xaroest" --version)"
status=$?
[ "$status" = 0 ] && [ "$got" = "$version_line" ] ||
  fail "unpacked xaroest --version exited $status saying [$got]"

data="$work/data"
"$root/usr/bin/qdxtool" generate --out "$data" --seed 1 --databases 20 --attachments 2000 \
  >"$work/generate.log" 2>&1 || fail "unpacked qdxtool generate failed: $(cat "$work/generate.log")"
(cd "$work" && KAVEL_DATA="$data" KAVEL_LOG="$data/server.log" "$root/usr/bin/xaroest" -Z \
  >"$work/packaged.txt" 2>&1)
status=$?
[ "$status" = 0 ] || fail "unpacked xaroest -Z exited $status: $(tail -n 5 "$work/packaged.txt")"
grep -q '^Answer: the XARO store would save ' "$work/packaged.txt" ||
  fail "unpacked xaroest -Z printed no answer line"
# The stripped, packaged binaries report what the build tree's report.
(cd "$work" && KAVEL_DATA="$data" KAVEL_LOG="$work/build-tree.log" "$build/entry/xaroest" -Z \
  >"$work/build-tree.txt" 2>&1)
cmp -s "$work/packaged.txt" "$work/build-tree.txt" ||
  fail "the packaged and the build tree's reports differ: $(diff "$work/build-tree.txt" "$work/packaged.txt" | head)"
finish
