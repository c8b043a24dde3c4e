#!/usr/bin/env bash
# Runs one libFuzzer target as a test.
#   run-fuzzer.sh --coverage FILE -- FUZZER ARGS...
#       passes when the fuzzer ends without a finding, and writes its final coverage and feature
#       counts ("NAME cov: N ft: N corp: N/size") to FILE
#   run-fuzzer.sh --expect-crash PATTERN... -- FUZZER ARGS...
#       passes only when the fuzzer, started on an empty corpus, stops on a finding whose report
#       matches every PATTERN (extended regular expressions)
set -uo pipefail
mode=${1:-}
shift
what=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  what+=("$1")
  shift
done
shift
if [ $# -eq 0 ] || [ ${#what[@]} -eq 0 ]; then
  echo "usage: run-fuzzer.sh --coverage FILE | --expect-crash PATTERN...  -- FUZZER ARGS..."
  exit 2
fi
fuzzer=$1
name=$(basename "$fuzzer")
scratch=$(mktemp -d)
log=$scratch/log
trap 'rm -rf "$scratch"' EXIT
if [ "$mode" = --expect-crash ]; then
  # A fresh corpus each time, so that inputs kept from an earlier run cannot stand in for coverage;
  # the crash input is written there too, not into the working folder.
  mkdir "$scratch/corpus"
  set -- "$@" -artifact_prefix="$scratch/" "$scratch/corpus"
fi
# libFuzzer reports on standard error; what the code under test prints goes aside, so that it
# cannot break up the fuzzer's lines.
"$@" >"$scratch/stdout" 2>"$log"
rc=$?
case $mode in
--coverage)
  # libFuzzer's last status line: "#1234  DONE   cov: 56 ft: 78 corp: 9/1024b lim: ..."
  final=$(grep -E '^#[0-9]+[[:space:]]+DONE[[:space:]]' "$log" | tail -n 1)
  if [ $rc -ne 0 ] || [ -z "$final" ]; then
    tail -n 100 "$scratch/stdout"
    cat "$log"
    echo "$name: the fuzzer stopped with status $rc"
    exit 1
  fi
  stats=$(sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [^ ]+).*/\1/' <<<"$final")
  mkdir -p "$(dirname "${what[0]}")"
  echo "$name $stats" >"${what[0]}"
  echo "$name $stats"
  ;;
--expect-crash)
  missing=
  for p in "${what[@]}"; do
    grep -Eq "$p" "$log" || missing+=" \"$p\""
  done
  if [ $rc -ne 0 ] && [ -z "$missing" ]; then
    grep -E '^==[0-9]+==ERROR|^SUMMARY:' "$log"
    echo "$name: found the planted fault"
    exit 0
  fi
  tail -n 40 "$log"
  echo "$name: status $rc; not found in the report:${missing:- (the fuzzer ended without a finding)}"
  exit 1
  ;;
*)
  echo "run-fuzzer.sh: unknown mode $mode"
  exit 2
  ;;
esac
