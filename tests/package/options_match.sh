#!/usr/bin/env bash
# Every program's long options agree in three places: what the program reads (the option names
# written in its sources, when given), its --help and its manual page.
#
#   options_match.sh MAN_DIR PROGRAM[=SOURCE,SOURCE...]...
set -euo pipefail
man=$1
shift

failed=0
options() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u || true; }
# Lines of the first list missing from the second, indented and joined.
missing() { comm -23 <(echo "$1") <(echo "$2") | tr '\n' ' '; }

for entry in "$@"; do
  program=${entry%%=*}
  name=$(basename "$program")
  help=$("$program" --help 2>&1 | options)
  page=$(sed 's/\\-/-/g' "$man/$name.1" | options)
  if [ "$help" != "$page" ]; then
    echo "FAIL: $name: --help and $name(1) differ; only in --help: $(missing "$help" "$page")only in $name(1): $(missing "$page" "$help")"
    failed=1
  fi
  if [ "$entry" != "$program" ]; then
    read_=$(IFS=, ; for source in ${entry#*=}; do grep -o -- '"--[a-z][a-z0-9-]*' "$source" | tr -d '"'; done | sort -u)
    lacking=$(missing "$read_" "$help")
    if [ -n "$lacking" ]; then
      echo "FAIL: $name reads options that its --help and $name(1) do not name: $lacking"
      failed=1
    fi
  fi
done
exit $failed
