#!/usr/bin/env bash
# Runs scripts/check-floors.sh on the repository and on small made-up trees,
# each with one fault it must report.
#   tests/scripts/check_floors_test.sh CHECK_SCRIPT REPOSITORY
set -uo pipefail
check=$1
repo=$2
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

folders="platform index workshop lists copy export program windows/common windows/main
windows/edit windows/picture windows/sort"

# A tree that keeps every rule: one header per folder, each including the
# folder below it, and a page that names them all.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/docs"
  local below=""
  for f in $folders; do
    mkdir -p "$work/tree/src/core/$f"
    {
      echo "#pragma once"
      [ -n "$below" ] && echo "#include \"$below/a.h\""
      echo "#include <string>"
    } >"$work/tree/src/core/$f/a.h"
    echo "core/$f" >>"$work/tree/docs/architecture.md"
    case "$f" in copy | windows/main | windows/edit | windows/picture) ;; *) below=$f ;; esac
  done
}

# expect NAME STATUS [TEXT]: the check exits with STATUS and says TEXT.
expect() {
  local name=$1 status=$2 text=${3:-} out rc
  out=$(bash "$check" "$work/tree" 2>&1)
  rc=$?
  if [ "$rc" -ne "$status" ] || { [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; }; then
    echo "FAIL $name: exit $rc, wanted $status and \"$text\"; said:"
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

out=$(bash "$check" "$repo" 2>&1) || {
  echo "FAIL the repository itself:"
  echo "$out" | sed 's/^/    /'
  failures=$((failures + 1))
}

make_tree
expect "a tree that keeps the rules" 0 "floors ok: 12 folders"

make_tree
echo '#include "windows/main/a.h"' >>"$work/tree/src/core/index/b.cpp"
expect "an include up a floor" 1 "src/core/index/b.cpp includes windows/main/a.h: windows/main is above index"

make_tree
echo '#include "export/a.h"' >>"$work/tree/src/core/copy/a.h"
expect "an include between siblings" 1 "export and copy are on one floor"

make_tree
echo '#include "windows/edit/a.h"' >>"$work/tree/src/core/windows/main/b.cpp"
expect "an include between two windows" 1 "windows/edit and windows/main are on one floor"

make_tree
mkdir -p "$work/tree/src/core/workshop/pages"
echo '#include "../../lists/a.h"' >"$work/tree/src/core/workshop/pages/c.h"
expect "a relative include up a floor" 1 "lists is above workshop"

make_tree
echo '#include "platform/a.h"' >"$work/tree/src/core/lists/b.cpp"
echo '#include "lists/a.h"' >"$work/tree/src/core/platform/b.cpp"
expect "two folders that include each other" 1 "platform and lists include each other"

make_tree
mkdir -p "$work/tree/src/core/helpers"
echo '#include "platform/a.h"' >"$work/tree/src/core/helpers/h.h"
expect "a folder on no floor" 1 "not in a folder on a floor: src/core/helpers/h.h"

make_tree
echo "int x;" >"$work/tree/src/core/loose.cpp"
expect "a file beside the folders" 1 "not in a folder on a floor: src/core/loose.cpp"

make_tree
rm -rf "$work/tree/src/core/windows/sort"
expect "a floor folder without code" 1 "on a floor but holds no code: src/core/windows/sort"

make_tree
grep -v '^core/export$' "$work/tree/docs/architecture.md" >"$work/doc" && mv "$work/doc" "$work/tree/docs/architecture.md"
expect "a folder the page does not name" 1 "docs/architecture.md does not name src/core/export"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
