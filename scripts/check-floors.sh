#!/usr/bin/env bash
# Keeps the floors of the core (src/core): a file may include headers of its
# own folder and of folders on lower floors only. Fails when an include
# points up a floor or sideways to a sibling folder on the same floor, when
# two folders include each other, when a folder holding code is on no floor,
# and when docs/architecture.md does not name every folder.
#   scripts/check-floors.sh [ROOT]   (the repository by default)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# The floors, lowest first; the folders on one line are siblings and may not
# include each other. A new folder goes here, and into docs/architecture.md.
floors="
platform
index
workshop
lists
copy export
program
windows/common
windows/main windows/edit windows/picture windows/sort
"

core=src/core
doc=docs/architecture.md
[ -d "$core" ] || { echo "no $core in $PWD" >&2; exit 2; }

# "file<TAB>included path" for every quoted include of the core.
includes=$(cd "$core" && find . -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
  xargs -0 -r awk '/^[ \t]*#[ \t]*include[ \t]*"/ {
      p = $0; sub(/^[^"]*"/, "", p); sub(/".*$/, "", p)
      f = FILENAME; sub(/^\.\//, "", f)
      print f "\t" p
    }')
files=$(cd "$core" && find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)

printf '%s\n' "$includes" | awk -v floors="$floors" -v files="$files" -v doc="$doc" '
  function fail(msg) { print msg > "/dev/stderr"; bad = 1 }
  # The folder on a floor that holds a path: the longest listed prefix.
  function folderOf(path,   best, f) {
    best = ""
    for (f in floorOf)
      if (index(path, f "/") == 1 && length(f) > length(best)) best = f
    return best
  }
  # An include path as a path below src/core: one that starts with "./" or
  # "../" is taken from the including file'"'"'s folder.
  function resolve(file, path,   dir, n, parts, out, i, k) {
    if (path !~ /^\.\.?\//) return path
    dir = file; sub(/[^\/]*$/, "", dir)
    n = split(dir path, parts, "/")
    k = 0
    for (i = 1; i <= n; ++i) {
      if (parts[i] == "" || parts[i] == ".") continue
      if (parts[i] == "..") { if (k > 0) --k; continue }
      out[++k] = parts[i]
    }
    path = ""
    for (i = 1; i <= k; ++i) path = path (i > 1 ? "/" : "") out[i]
    return path
  }
  BEGIN {
    FS = "\t"
    n = split(floors, lines, "\n")
    level = 0
    for (i = 1; i <= n; ++i) {
      if (lines[i] ~ /^[ \t]*$/) continue
      ++level
      k = split(lines[i], names, /[ \t]+/)
      for (j = 1; j <= k; ++j)
        if (names[j] != "") { floorOf[names[j]] = level; order[++folders] = names[j] }
    }
    # Every file sits in a folder on a floor; every folder on a floor holds code.
    m = split(files, list, "\n")
    for (i = 1; i <= m; ++i) {
      if (list[i] == "") continue
      f = folderOf(list[i])
      if (f == "") fail("not in a folder on a floor: src/core/" list[i])
      else used[f] = 1
    }
    for (i = 1; i <= folders; ++i)
      if (!(order[i] in used)) fail("on a floor but holds no code: src/core/" order[i])
    # The architecture page names every folder.
    text = ""
    while ((getline line < doc) > 0) text = text "\n" line
    close(doc)
    for (i = 1; i <= folders; ++i)
      if (index(text, "core/" order[i]) == 0) fail(doc " does not name src/core/" order[i])
  }
  $2 != "" {
    path = resolve($1, $2)
    from = folderOf($1)
    to = folderOf(path)
    if (from == "" || to == "" || from == to) next
    edge[from SUBSEP to] = 1
    if (floorOf[to] > floorOf[from])
      fail("src/core/" $1 " includes " $2 ": " to " is above " from)
    else if (floorOf[to] == floorOf[from])
      fail("src/core/" $1 " includes " $2 ": " to " and " from " are on one floor")
  }
  END {
    for (i = 1; i <= folders; ++i)
      for (j = i + 1; j <= folders; ++j)
        if ((order[i] SUBSEP order[j]) in edge && (order[j] SUBSEP order[i]) in edge)
          fail(order[i] " and " order[j] " include each other")
    if (bad) {
      print "the floors of src/core are broken (their order is in scripts/check-floors.sh)" > "/dev/stderr"
      exit 1
    }
    printf "floors ok: %d folders\n", folders
  }
'
