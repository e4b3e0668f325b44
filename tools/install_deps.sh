#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the fuzzers need.
# Packages already present are left alone, so this is quick on a ready machine.
# The ClickHouse server is only for the tests of the ClickHouse mode, and
# chromium only renders the HTML page in its browser test: when they cannot
# be installed, those tests are skipped and say why.
set -euo pipefail

packages=(cmake ninja-build g++ make curl libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev libxxhash-dev nlohmann-json3-dev clang libclang-rt-14-dev)
optional=(clickhouse-server clickhouse-client chromium)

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
  echo "Installing: $*"
  if ((updated == 0)); then
    $SUDO apt-get update -qq
    updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$@"
}

mapfile -t missing < <(missing_of "${packages[@]}")
if ((${#missing[@]})); then install "${missing[@]}"; fi
# One at a time, so that one that cannot be had does not keep out the rest.
mapfile -t missing < <(missing_of "${optional[@]}")
for p in "${missing[@]}"; do
  install "$p" || echo "Could not install $p: the tests that need it will be skipped"
done
