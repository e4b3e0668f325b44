#!/usr/bin/env bash
# Installs the Debian packages the project needs, saying which before it
# installs any. Packages already present are left alone, so this is quick on
# a ready machine.
#
#   tools/install_deps.sh          only what builds and runs xaroest and
#                                  qdxtool (the demo needs nothing more)
#   tools/install_deps.sh --test   also what the tests, the fuzzers and the
#                                  package checks need
#
# Optional test packages (the ClickHouse server, a browser) are tried one
# group at a time: the tests that need one that could not be installed are
# skipped and say why.
set -euo pipefail

build_packages=(cmake ninja-build g++ make libcurl4-openssl-dev libxxhash-dev nlohmann-json3-dev)
# GoogleTest, the fuzzers' clang, the package checks (dpkg-shlibdeps and
# file for CPack's Depends, mandoc for the manual pages, lintian), curl for
# the ClickHouse test servers, jq for the README's commands.
test_packages=(libgtest-dev libgmock-dev clang libclang-rt-14-dev
  curl dpkg-dev file mandoc lintian jq)
optional_groups=("clickhouse-server clickhouse-client" "chromium")

with_tests=0
case "${1:-}" in
  "") ;;
  --test) with_tests=1 ;;
  *)
    echo "usage: tools/install_deps.sh [--test]" >&2
    exit 2
    ;;
esac

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
updated=0

missing_of() {
  local p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || echo "$p"
  done
}

install() {
  if ((updated == 0)); then
    $SUDO apt-get update -qq
    updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$@"
}

wanted=("${build_packages[@]}")
((with_tests)) && wanted+=("${test_packages[@]}")
mapfile -t missing < <(missing_of "${wanted[@]}")
if ((${#missing[@]})); then
  echo "Installing with apt-get: ${missing[*]}"
  install "${missing[@]}"
fi

((with_tests)) || exit 0
for group in "${optional_groups[@]}"; do
  read -r -a packages <<<"$group"
  mapfile -t missing < <(missing_of "${packages[@]}")
  ((${#missing[@]})) || continue
  echo "Installing with apt-get (optional, for some tests): ${missing[*]}"
  install "${missing[@]}" ||
    echo "Could not install ${missing[*]}: the tests that need it will be skipped"
done
