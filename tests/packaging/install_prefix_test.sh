#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: our libkavel.so goes to the
# private folder lib/xaroest, never to lib itself where the server's own
# library of that name would be found, and the installed binaries reach it
# through their RUNPATH alone.
# Usage: install_prefix_test.sh BUILD_DIR WORK_DIR
set -u
source "$(dirname "$0")/test_lib.sh"
build="$1"
work="$2"
need_commands readelf ldd
scratch_dir "$work"
prefix="$work/prefix"

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install failed"
  finish
fi

installed=(
  bin/xaroest
  bin/qdxtool
  lib/xaroest/libkavel.so
  share/man/man1/xaroest.1.gz
  share/man/man1/qdxtool.1.gz
  share/bash-completion/completions/xaroest
  share/doc/xaroest/copyright
  share/doc/xaroest/changelog.gz
)
for file in "${installed[@]}"; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
stray="$(find "$prefix/lib" -maxdepth 1 -name 'libkavel*')"
[ -z "$stray" ] || fail "installed on the default library path: $stray"

# runpath FILE: the RUNPATH of an ELF file, empty when it has none.
runpath() {
  readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p'
}
for binary in xaroest qdxtool; do
  got="$(runpath "$prefix/bin/$binary")"
  [ "$got" = '$ORIGIN/../lib/xaroest' ] || fail "bin/$binary has RUNPATH [$got]"
  ! readelf -d "$prefix/bin/$binary" | grep -q '(RPATH)' || fail "bin/$binary has an RPATH"
  # With no library path of its own, the loader takes the installed library.
  found="$(env -u LD_LIBRARY_PATH ldd "$prefix/bin/$binary" | awk '$1 == "libkavel.so" { print $3 }')"
  [ "$(realpath -m "$found")" = "$(realpath "$prefix/lib/xaroest/libkavel.so")" ] ||
    fail "bin/$binary loads libkavel.so from [$found]"
done
# The build tree's binaries keep their RUNPATH into the build tree.
case "$(runpath "$build/entry/xaroest")" in
  *"$build/platform"*) ;;
  *) fail "the build tree's xaroest has RUNPATH [$(runpath "$build/entry/xaroest")]" ;;
esac

version="$(cd "$work" && env -u LD_LIBRARY_PATH KAVEL_LOG=/dev/null "$prefix/bin/xaroest" --version)"
status=$?
[ "$status" = 0 ] || fail "installed xaroest --version exited $status"
[ "$version" = "$(KAVEL_LOG=/dev/null "$build/entry/xaroest" --version)" ] ||
  fail "installed xaroest --version says [$version]"
finish
