#!/usr/bin/env bash
# Generates a conversation-log corpus in a temporary folder, warms the file cache, runs
# the log scan and ccusage on it and prints a table with an independent totals check.
#   bench/log_scan/compare.sh [BUILD_DIR] [CORPUS_MB]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
mb=${2:-560}
scan=$build/bench/log_scan
[ -x "$scan" ] || { echo "no $scan: build the bench_log_scan target first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }
export TZ=${TZ:-Asia/Kolkata}  # a half-hour zone east of UTC moves many day boundaries

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
home=$tmp/home

python3 "$here/gen_corpus.py" "$home" --mb "$mb"
echo "installing ccusage 20.0.24 ..."
npm install --prefix "$tmp/npm" ccusage@20.0.24 --no-audit --no-fund --loglevel=error >/dev/null
ccusage=$tmp/npm/node_modules/.bin/ccusage

# Warm the file cache the way logs already on disk are read into it: write the corpus
# out, drop it from the cache, then read it back once.
python3 "$here/drop_cache.py" "$home"
find "$home" -type f -exec cat {} + >/dev/null
bytes=$(find "$home" -type f -name '*.jsonl' -printf '%s\n' | awk '{s += $1} END {print s}')
claude_bytes=$(find "$home/.claude" -type f -name '*.jsonl' -printf '%s\n' | awk '{s += $1} END {print s}')

# run NAME CMD...: wall seconds (nanosecond clock) and max RSS (KB) of one run into
# $tmp/NAME.time, its output into $tmp/NAME.out
run() {
  local name=$1; shift
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$tmp/$name.rss" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err"
  t1=$(date +%s%N)
  echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", (b - a) / 1e9}') $(cat "$tmp/$name.rss")" >"$tmp/$name.time"
}
wall() { awk '{print $1}' "$tmp/$1.time"; }
rss_mb() { awk '{printf "%.1f", $2 / 1024}' "$tmp/$1.time"; }

# A home with only the Claude logs, so that the scan and ccusage read the same files.
mkdir -p "$tmp/claude-home"
ln -s "$home/.claude" "$tmp/claude-home/.claude"

# keep NAME CMD...: one fresh run, kept as $tmp/NAME.{out,time} when it is the fastest so far
keep() {
  local name=$1; shift
  run "$name.try" "$@"
  if [ ! -e "$tmp/$name.time" ] || awk -v a="$(wall "$name.try")" -v b="$(wall "$name")" 'BEGIN {exit !(a < b)}'; then
    mv "$tmp/$name.try.time" "$tmp/$name.time"
    mv "$tmp/$name.try.out" "$tmp/$name.out"
  fi
}

echo "running the scan ..."
run scan taskset -c 0 "$scan" --home "$home"
run scan_best taskset -c 0 "$scan" --home "$home" --repeat 10
# The machine's speed drifts (it is shared): the scan and ccusage take turns, so that
# both see the same spells, and the fastest run of each counts.
echo "running the scan and ccusage on one core, in turns ..."
for ((round = 0; round < 5; round++)); do
  keep scan_claude taskset -c 0 "$scan" --home "$tmp/claude-home"
  keep cc_one env HOME="$home" CLAUDE_CONFIG_DIR="$home/.claude" taskset -c 0 "$ccusage" claude daily --offline --json
done
echo "running ccusage on all cores ..."
for ((round = 0; round < 3; round++)); do keep cc_all env HOME="$home" CLAUDE_CONFIG_DIR="$home/.claude" "$ccusage" claude daily --offline --json; done
echo "checking the totals ..."
if python3 "$here/check_totals.py" "$home" "$tmp/scan.out" >"$tmp/check.out"; then check=match; else check=DIFFERENT; fi

gbps=$(sed -n 's/^throughput: \([0-9.]*\) GB\/s.*/\1/p' "$tmp/scan_best.out")
cc_days=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(len(d.get("daily", d if isinstance(d, list) else [])))' "$tmp/cc_one.out" 2>/dev/null || echo "?")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1fx", a / b}'; }

printf '\ncorpus: %s bytes of logs (%s of them Claude), TZ=%s, %s cores\n\n' "$bytes" "$claude_bytes" "$TZ" "$(nproc)"
one_gbps=$(sed -n 's/^throughput: \([0-9.]*\) GB\/s.*/\1/p' "$tmp/scan.out")
claude_gbps=$(sed -n 's/^throughput: \([0-9.]*\) GB\/s.*/\1/p' "$tmp/scan_claude.out")
cc_gbps=$(awk -v b="$claude_bytes" -v t="$(wall cc_one)" 'BEGIN {printf "%.2f", b / t / 1e9}')
printf '%-58s %s\n' "measure" "value"
printf '%-58s %s\n' "scan throughput, core 0, warm cache, best of 10 in-process" "$gbps GB/s"
printf '%-58s %s\n' "scan throughput, core 0, warm cache, one fresh run" "$one_gbps GB/s"
printf '%-58s %s s\n' "scan wall time, core 0, one run (Claude + Codex)" "$(wall scan)"
printf '%-58s %s MB\n' "scan max RSS" "$(rss_mb scan)"
printf '%-58s %s s (%s GB/s)\n' "scan wall time, Claude logs only, core 0, best of 5" "$(wall scan_claude)" "$claude_gbps"
printf '%-58s %s s (%s GB/s)\n' "ccusage claude daily, core 0, best of 5" "$(wall cc_one)" "$cc_gbps"
printf '%-58s %s s\n' "ccusage claude daily, all cores, best of 3" "$(wall cc_all)"
printf '%-58s %s MB\n' "ccusage max RSS" "$(rss_mb cc_all)"
printf '%-58s %s\n' "ccusage days reported" "$cc_days"
printf '%-58s %s\n' "scan vs ccusage, same Claude logs, both on core 0" "$(ratio "$(wall cc_one)" "$(wall scan_claude)") faster"
printf '%-58s %s\n' "scan on core 0 vs ccusage on all cores, same logs" "$(ratio "$(wall cc_all)" "$(wall scan_claude)") faster"
printf '%-58s %s\n' "day totals vs check_totals.py" "$check"
[ "$check" = match ] || { cat "$tmp/check.out"; exit 1; }
