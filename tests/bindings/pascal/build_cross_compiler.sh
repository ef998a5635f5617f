#!/bin/sh
# Builds a Linux-hosted Free Pascal compiler for i386-win32 and its run-time
# units from Debian's compiler and source packages, which ship neither.
# Usage: build_cross_compiler.sh PPCX64 FPCMAKE DIRECTORY
#   with the host's compiler and fpcmake, makes DIRECTORY/ppc386 and the units
#   in DIRECTORY/units; the logs of both builds land in DIRECTORY too.
# The sources are copied to a fresh directory under /tmp and built there: Free
# Pascal's makefiles take no blank in a path, and DIRECTORY may hold one.
set -eu
host_compiler=$1 fpcmake=$2 directory=$3
version=$("$host_compiler" -iV)
source=/usr/share/fpcsrc/$version

rm -rf "$directory/ppc386" "$directory/units"
mkdir -p "$directory"
work=$(mktemp -d /tmp/tekvo-fpc.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -R "$source/compiler" "$source/rtl" "$work/"
# The source package leaves out the compiler's message files and the i386
# include list of the run-time library's makefiles.
cp -R "$(dirname "$(readlink -f "$host_compiler")")/msg" "$work/compiler/"
cat >"$work/rtl/i386/makefile.cpu" <<'LIST'
CPUNAMES=i386 int64p math set setjump setjumph strings stringss
CPUINCNAMES=$(addsuffix .inc,$(CPUNAMES))
LIST

(cd "$work/compiler" && "$fpcmake" -q -w &&
  make compiler PPC_TARGET=i386 CPU_UNITDIR=i386 PP="$host_compiler") >"$directory/compiler.log" 2>&1 ||
  { tail -20 "$directory/compiler.log" >&2; exit 1; }
(cd "$work/rtl/win32" && "$fpcmake" -q -Twin32 -w &&
  make all CPU_TARGET=i386 OS_TARGET=win32 PP="$work/compiler/ppc386") >"$directory/rtl.log" 2>&1 ||
  { tail -20 "$directory/rtl.log" >&2; exit 1; }

mv "$work/compiler/ppc386" "$directory/ppc386"
mv "$work/rtl/units/i386-win32" "$directory/units"
