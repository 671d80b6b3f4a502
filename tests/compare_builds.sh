#!/usr/bin/env bash
# Assembles the examples, the test programs and generated workloads (bench/generate.py: code,
# mix, macro and syms at 10,000 lines) with two builds of zelk (g++ and clang++, or a normal build
# and one with ZELK_REFERENCE_PATHS, say) and fails when any output differs by a byte: console,
# progress, exit code, and every file written (objects in all three formats, listings, debug
# files).
# Usage: tests/compare_builds.sh FIRST_ZELK SECOND_ZELK
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 FIRST_ZELK SECOND_ZELK" >&2
  exit 2
fi
first=$(realpath "$1")
second=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

option_sets=(
  "-c -u -t -m -l -p -s -g -v"
  "-s2 -w132 -h30 -l -i -n"
  "-z -u"
  "-x -c -l -s"
)

# Runs one build on one program with one option set in a fresh copy of the sources; leaves the
# console, the progress stream, the exit code and the files in directory $1. A program of the
# classic Motorola layout is assembled in its own folder.
assemble() {
  local into=$1 zelk=$2 options=$3 program=$4
  mkdir -p "$into"
  cp -R "$root"/examples/. "$into"/
  cp -R "$root"/tests/programs/. "$into"/
  cp "$work"/workloads/*.zlk "$into"/
  local status=0 folder=$into
  case $program in
  motorola/*) folder=$into/motorola program=${program#motorola/} ;;
  extensions/*) folder=$into/extensions program=${program#extensions/} ;;
  dialects/*) folder=$into/$(dirname "$program") program=$(basename "$program") ;;
  esac
  # shellcheck disable=SC2086
  (cd "$folder" && "$zelk" $options "$program" >"$into"/console.out 2>"$into"/progress.err) ||
    status=$?
  echo "$status" >"$into/exit.status"
}

# Whether a build reads the classic Motorola layout (a build from before --motorola does not).
reads_motorola() {
  local answer
  answer=$("$1" --motorola 2>&1 || true)
  [[ $answer != *"Unknown option"* ]]
}

# Whether a build knows the extensions (a build from before --extensions does not).
knows_extensions() {
  local answer
  answer=$("$1" --extensions 2>&1 || true)
  [[ $answer != *"Unknown option"* ]]
}

# Whether a build takes a long option (a build from before it does not).
reads_option() {
  local answer
  answer=$("$1" "$2" 2>&1 || true)
  [[ $answer != *"Unknown option"* && $answer != *"Invalid value"* ]]
}

mkdir -p "$work/workloads"
for workload in code-10k mix-10k macro-10k syms-10k; do
  python3 "$root/bench/generate.py" "$workload" -o "$work/workloads/$workload.zlk"
done

runs=0
failures=0
# Assembles one program with one option set by both builds and compares what they leave.
compare() {
  local options=$1 program=$2
  runs=$((runs + 1))
  local case_dir="$work/$runs"
  assemble "$case_dir/first" "$first" "$options" "$program"
  assemble "$case_dir/second" "$second" "$options" "$program"
  if ! diff -r "$case_dir/first" "$case_dir/second" >"$case_dir/diff" 2>&1; then
    failures=$((failures + 1))
    echo "DIFFERENT: zelk $options $program"
    head -20 "$case_dir/diff"
  fi
}

for source in "$root"/examples/*.zlk "$root"/tests/programs/*.zlk "$work"/workloads/*.zlk; do
  for options in "${option_sets[@]}"; do
    compare "$options" "$(basename "$source")"
  done
done

# The classic Motorola programs, with each option set in --motorola mode.
if reads_motorola "$first" && reads_motorola "$second"; then
  for source in "$root"/tests/programs/motorola/*.asm; do
    for options in "${option_sets[@]}"; do
      compare "--motorola $options" "motorola/$(basename "$source")"
    done
  done
else
  echo "compare_builds: a build without --motorola; the classic Motorola programs are left out"
fi

# The programs of the extensions, which ask for them themselves, with each option set.
if knows_extensions "$first" && knows_extensions "$second"; then
  for source in "$root"/tests/programs/extensions/*.zlk; do
    for options in "${option_sets[@]}"; do
      compare "$options" "extensions/$(basename "$source")"
    done
  done
else
  echo "compare_builds: a build without --extensions; the programs of the extensions are left out"
fi
# The programs of each dialect (tests/programs/dialects/NAME), with --dialect=NAME, when both
# builds read that dialect.
for folder in "$root"/tests/programs/dialects/*/; do
  dialect=$(basename "$folder")
  if ! reads_option "$first" "--dialect=$dialect" || ! reads_option "$second" "--dialect=$dialect"; then
    echo "compare_builds: a build without --dialect=$dialect; its programs are left out"
    continue
  fi
  for source in "$folder"*.asm; do
    for options in "${option_sets[@]}"; do
      compare "--dialect=$dialect $options" "dialects/$dialect/$(basename "$source")"
    done
  done
done

echo "compare_builds: $((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
