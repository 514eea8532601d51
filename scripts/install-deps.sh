#!/usr/bin/env bash
# Installs what building and testing kestro needs when it is missing (Debian packages), and
# generates the German locale that the locale test runs under. Safe to run again.
set -euo pipefail

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v clang-format >/dev/null 2>&1 || need+=(clang-format)  # the format check of scripts/test.sh
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)  # GNU long options of kestro-check
command -v locale-gen >/dev/null 2>&1 || need+=(locales)
# kestro-field: counter-based random numbers, WGS84 geodesics, the command line, the run record.
[ -f /usr/include/Random123/philox.h ] || need+=(librandom123-dev)
[ -f /usr/include/GeographicLib/Geodesic.hpp ] || need+=(libgeographiclib-dev)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
# kestro-wind: GRIB through ecCodes (its samples make the tests' GRIB files).
[ -f /usr/include/x86_64-linux-gnu/eccodes.h ] || [ -f /usr/include/eccodes.h ] || need+=(libeccodes-dev)
# The maps and pictures of a strewn field, and the client their tests open the maps with.
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
[ -f /usr/include/cairo/cairo.h ] || need+=(libcairo2-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)  # compresses the PNG pictures
command -v ogrinfo >/dev/null 2>&1 || need+=(gdal-bin)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || need+=(fonts-dejavu-core)
# Terrain for the physical models: digital elevation models (GeoTIFF, SRTM .hgt) read through
# GDAL's C API, which the terrain tests also use to make their rasters.
[ -f /usr/include/gdal/gdal.h ] || need+=(libgdal-dev)
# Searched ground comes as GPX from the searchers' receivers: expat parses it (a streaming,
# fuzzed, widely deployed parser that gives the line of every element and reads no DTD when told
# not to; no document tree for a 64 MiB track log); gpsbabel, a GPS data converter, reads the
# GPX the tests write as a real client.
[ -f /usr/include/expat.h ] || need+=(libexpat1-dev)
command -v gpsbabel >/dev/null 2>&1 || need+=(gpsbabel)
# The Python module (release preset, pip install .): pybind11 binds the library, NumPy holds its
# arrays, pytest runs its tests, matplotlib draws examples/field_from_python.py's picture;
# python3-setuptools, python3-wheel and python3-pip build and install the package with pip.
[ -f /usr/include/pybind11/pybind11.h ] || need+=(pybind11-dev)
ls /usr/include/python3*/Python.h >/dev/null 2>&1 || need+=(python3-dev)
/usr/bin/python3 -c "import numpy" 2>/dev/null || need+=(python3-numpy)
/usr/bin/python3 -c "import pytest" 2>/dev/null || need+=(python3-pytest)
/usr/bin/python3 -c "import matplotlib" 2>/dev/null || need+=(python3-matplotlib)
/usr/bin/python3 -c "import setuptools, wheel" 2>/dev/null || need+=(python3-setuptools python3-wheel)
/usr/bin/python3 -m pip --version >/dev/null 2>&1 || need+=(python3-pip)
# The offline map page field.html: Leaflet (inlined into the page when it is written, so the page
# fetches nothing), and headless Chromium, which its test opens the page with.
[ -f /usr/share/javascript/leaflet/leaflet.js ] || need+=(libjs-leaflet)
command -v chromium >/dev/null 2>&1 || need+=(chromium)
# GNU parallel flies the shards of a strewn field in the shard test.
command -v parallel >/dev/null 2>&1 || need+=(parallel)
if [ "${KESTRO_WITH_FUZZ:-0}" = 1 ]; then
  command -v clang++ >/dev/null 2>&1 || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
fi

if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi

# A locale with a decimal comma, for the test that output ignores the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
fi
