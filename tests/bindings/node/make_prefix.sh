#!/bin/sh
# Makes the Wine prefix of the Node tests, one of their own that reports
# Windows 10: Node refuses older Windows, and the build tree's other tests keep
# the prefix they are written for.
# Usage: make_prefix.sh WINE_RUN PREFIX TEMPLATE
#   (WINE_RUN: cmake/wine-run.sh; TEMPLATE: the prefix that PREFIX is copied
#   from, as wine-run.sh --init takes it)
set -e
wine_run=$1 prefix=$2 template=$3
"$wine_run" "$prefix" --init "$template"
"$wine_run" "$prefix" winecfg -v win10
WINEPREFIX=$prefix exec wineserver -w
