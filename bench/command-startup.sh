#!/usr/bin/env bash
# The headless command's start-up and a `get`, against `git config --file` on
# the example file: the median wall time of RUNS runs of each, taken in turn
# (A B A B ...) so that a drift of the machine's speed touches both.
#
#   bench/command-startup.sh [FORGEBENCH] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/forgebench} runs=${2:-31}
file=examples/Config.txt
command -v git >/dev/null || { echo "git is needed for the comparison" >&2; exit 2; }
unset DISPLAY WAYLAND_DISPLAY

declare -A times
pairs=(
  "forgebench --version|$program --version"
  "git config --list|git config --file $file --list"
  "forgebench get|$program get Rocket.Damage --file $file"
  "git config get|git config --file $file Rocket.Damage"
)
for ((i = 0; i < runs + 1; i++)); do
  for pair in "${pairs[@]}"; do
    name=${pair%%|*} cmd=${pair#*|}
    start=$(date +%s%N)
    $cmd >/dev/null
    end=$(date +%s%N)
    ((i == 0)) && continue # a warm-up
    times[$name]+="$(((end - start) / 1000)) "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for pair in "${pairs[@]}"; do
  name=${pair%%|*}
  printf '%-22s median %6d us over %d runs\n' "$name" "$(median <<<"${times[$name]}")" "$runs"
done
