#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

# qt6-svg-dev: the chart saved as SVG, and the icon's PNG sizes rendered.
# fonts-dejavu-core: the font the windows are laid out and tested with.
# desktop-file-utils, appstream: the validators the install test runs on the
# launcher and the metainfo.
# libcli11-dev, nlohmann-json3-dev, libboost-math-dev: the command-line
# pricer's options, JSON output and root finder; parallel: its test of a book
# split over several processes.
# xvfb, xauth, python3: the program's test on a virtual X display, which
# closes its window through libX11 from Python.
# help2man: the manual pages, made from the programs' --help at build time;
# lintian: the check of the Debian package that make package and its test
# run.
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-svg-dev
  fonts-dejavu-core desktop-file-utils appstream
  libcli11-dev nlohmann-json3-dev libboost-math-dev parallel
  xvfb xauth python3 help2man lintian)
# pybind11-dev, python3-dev, python3-numpy: the Python module korvel;
# python3-pandas, python3-dask, python3-distributed: its frames and its Dask
# partitions; python3-pytest: its tests.
packages+=(pybind11-dev python3-dev python3-numpy python3-pandas python3-dask python3-distributed
  python3-pytest)
# libhwy-dev: the exact vector forms of the lattice passes, one source
# compiled for AVX2, AVX-512 and an emulated unit, chosen at run time.
packages+=(libhwy-dev)
# "setup.sh bench": the benchmarks also time QuantLib beside our pricer, from
# C++ and from Python.
if [ "${1:-}" = bench ]; then packages+=(libquantlib0-dev quantlib-python); fi
# "setup.sh fuzz": the fuzz targets are built with clang and libFuzzer.
if [ "${1:-}" = fuzz ]; then packages+=(clang-14 libfuzzer-14-dev); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "Missing packages (${missing[*]}); run this as root or install sudo." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
