#!/bin/sh
# Runs Node for Windows under Wine as a host runs it: in a working directory
# with a Chinese name and a blank that holds the stand-in tool, and with the
# user's default locale zh-CN (ANSI code page 936).
# Usage: run_node.sh PREFIX RUNTIME LOCALES WORK DLL TOOL SOURCE_DIR tests VERSION HEAP_BLOCKS OPERATIONS TOKEN_TOOL NARROW_ONLY
#        run_node.sh PREFIX RUNTIME LOCALES WORK DLL TOOL SOURCE_DIR example [ARG ...]
#   RUNTIME: node.exe and node_modules/ with koffi, as fetch_node.sh leaves
#   them; LOCALES: the compiled zh_CN.UTF-8 locale, which Wine needs to take
#   zh-CN; HEAP_BLOCKS: the test-only DLL of heap_blocks.c; OPERATIONS: the
#   queries of the export table, one "name argument_count" a line;
#   TOKEN_TOOL: the token tool of tests/windows, which tells when it runs;
#   NARROW_ONLY: the test-only DLL of narrow_only.def, with 1.2.0's exports.
#   tests: tekvo_dll.test.js, with the package installed beside koffi in an
#   application's node_modules. Node cannot write to a pipe under Wine, so the
#   TAP report goes to a file, which is printed, the failures once more at its
#   end; the exit status is Node's, non-zero when any test failed.
#   example: examples/node/query_example.js in the release package's layout,
#   after `npm install` in its bindings/node.
set -eu
prefix=$1 runtime=$2 locales=$3 work=$4 dll=$5 tool=$6 source_dir=$7 mode=$8
shift 8
here=$(cd "$(dirname "$0")" && pwd)

# Prints the Windows name of a Unix path: Wine's drive Z: is the Unix root.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

rm -rf "$work"
directory="$work/工作 目录"
mkdir -p "$directory"
cp "$tool" "$directory/tekvo_exp_cmd.exe"

run_node() {
  (cd "$directory" && LOCPATH=$locales LC_ALL=zh_CN.UTF-8 "$source_dir/cmake/wine-run.sh" "$prefix" "$runtime/node.exe" "$@")
}

case $mode in
  tests)
    version=$1 heap_blocks=$2 operations=$3 token_tool=$4 narrow_only=$5
    app=$work/app
    mkdir -p "$app/node_modules"
    cp -R "$runtime/node_modules/." "$app/node_modules/"
    cp -R "$source_dir/bindings/node" "$app/node_modules/tekvo-dll"
    cp "$here/tekvo_dll.test.js" "$app/"
    report=$work/report.txt
    status=0
    TEKVO_DLL=$(windows_path "$dll") TEKVO_VERSION=$version TEKVO_HEAP_BLOCKS=$(windows_path "$heap_blocks") \
      TEKVO_OPERATIONS=$(windows_path "$operations") TEKVO_TOKEN_TOOL=$(windows_path "$token_tool") \
      TEKVO_NARROW_ONLY=$(windows_path "$narrow_only") \
      run_node --test-timeout=300000 --test-reporter=tap --test-reporter-destination="$(windows_path "$report")" \
      "$(windows_path "$app/tekvo_dll.test.js")" || status=$?
    if [ -f "$report" ]; then
      cat "$report"
      # A suite whose own code throws is reported "not ok" while Node may
      # still end with status 0.
      if grep -q '^ *not ok' "$report"; then
        [ "$status" -ne 0 ] || status=1
      fi
      if [ "$status" -ne 0 ]; then
        echo "run_node: these failed (their details above):"
        grep 'not ok' "$report" || true
      fi
    else
      echo "run_node: Node wrote no report" >&2
      [ "$status" -ne 0 ] || status=1
    fi
    exit "$status"
    ;;
  example)
    package=$work/package
    mkdir -p "$package/bindings" "$package/examples"
    cp "$dll" "$package/"
    cp -R "$source_dir/bindings/node" "$package/bindings/node"
    cp -R "$runtime/node_modules" "$package/bindings/node/node_modules"
    cp -R "$source_dir/examples/node" "$package/examples/node"
    run_node "$(windows_path "$package/examples/node/query_example.js")" "$@"
    ;;
  *)
    echo "run_node: unknown mode $mode" >&2
    exit 2
    ;;
esac
