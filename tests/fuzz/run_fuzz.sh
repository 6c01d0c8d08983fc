#!/usr/bin/env bash
# Runs every fuzz harness of a build for a while and tells what it found.
#
#   run_fuzz.sh BUILD_DIR [SECONDS]
#
# BUILD_DIR is a build configured with clang and -DGATESIM_FUZZ=ON and
# already built; this script builds nothing. Each harness runs for SECONDS
# (60 by default), one after another, from seeds made from the golden cases,
# with the dictionary gatesim.dict. An input that runs longer than 10 s, or
# a run that needs more than 2 GB, counts as a failure like a crash or a
# sanitizer report. For each harness the script prints the executions per
# second and libFuzzer's coverage (cov: edges, ft: features) at the end.
#
# Exit status: 0 when no harness found anything, 1 when one did (the
# reproducer files are kept and their paths printed), 2 for a usage error or
# a missing harness.
#
# Environment:
#   FUZZ_ARTIFACTS  where reproducers go (default BUILD_DIR/fuzz-artifacts);
#                   inputs slower than FUZZ_SLOW_SECONDS (default 2) are kept
#                   there too, as slow-unit-*, for a look, not as failures
#   FUZZ_CORPUS     a folder to keep the grown corpora in, one subfolder per
#                   harness, so that a later run goes on from them (default:
#                   a temporary folder, removed at the end)
#   FUZZ_HARNESSES  the harnesses to run (default: all of them)
#   FUZZ_GATESIM    a gatesim binary of an ordinary (release) build; with it,
#                   a time-out of the whole-run harness counts only when that
#                   binary too takes more than 10 s for the input. The
#                   harness's build, with coverage and sanitizers, runs a
#                   heavy simulation 10 to 25 times slower, so an input that
#                   takes 0.5 s can time out there.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build_dir=$1
seconds=${2:-60}
case $seconds in
  '' | *[!0-9]* | 0) echo "$0: SECONDS must be a whole number above 0, not \"$seconds\"" >&2; exit 2 ;;
esac
script_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../support/script_lib.sh
. "$script_dir/../support/script_lib.sh"
source_dir=$(cd "$script_dir/../.." && pwd)
harnesses=${FUZZ_HARNESSES:-circuit_reader stimulus_reader whole_run bench_import blif_import expected_table writers import fault_files}
artifacts=${FUZZ_ARTIFACTS:-$build_dir/fuzz-artifacts}
slow_seconds=${FUZZ_SLOW_SECONDS:-2}

for harness in $harnesses; do
  if [ ! -x "$build_dir/tests/fuzz/fuzz_$harness" ]; then
    echo "$0: no harness $build_dir/tests/fuzz/fuzz_$harness; configure with clang and" \
         "-DGATESIM_FUZZ=ON and build first" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$script_dir/make_seeds.sh" "$source_dir" "$work/seeds" >/dev/null || exit 2
corpus_root=${FUZZ_CORPUS:-$work/corpus}
mkdir -p "$artifacts" || exit 2
artifacts=$(cd "$artifacts" && pwd)

# UndefinedBehaviorSanitizer reports and goes on by default: make it stop, so
# that the fuzzer keeps the input. Leaks are failures too.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# Stack traces with file and line need llvm-symbolizer; Debian installs it
# with a version in its name, not always on the path.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && ! command -v llvm-symbolizer >/dev/null; then
  for symbolizer in /usr/lib/llvm-*/bin/llvm-symbolizer; do
    [ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer
  done
fi
gatesim=${FUZZ_GATESIM:-}
if [ -n "$gatesim" ]; then
  if [ ! -x "$gatesim" ]; then
    echo "$0: FUZZ_GATESIM=$gatesim is not a program" >&2
    exit 2
  fi
  gatesim=$(cd "$(dirname "$gatesim")" && pwd)/$(basename "$gatesim")
fi

# Runs the whole-run input $1 in the release binary; true when it takes
# more than 10 s there, or when the binary is killed by a signal (a crash is
# a failure whatever the time-out was). Prints how long it took.
slow_in_release() {
  local case_dir=$work/confirm args status start end
  rm -rf "$case_dir"
  bash "$script_dir/to_case.sh" "$1" "$case_dir" || return 0
  mapfile -t args <"$case_dir/args"
  start=$(date +%s%N)
  (cd "$case_dir" && timeout 10 "$gatesim" "${args[@]}" </dev/null >/dev/null 2>&1)
  status=$?
  end=$(date +%s%N)
  echo "   the release binary takes $(( (end - start) / 1000000 )) ms for $1" \
       "($(script_status_text "$status"))"
  [ "$status" -eq 124 ] || [ "$status" -gt 128 ]
}

failed=0
for harness in $harnesses; do
  corpus=$corpus_root/$harness
  mkdir -p "$corpus" "$artifacts/$harness"
  log=$work/$harness.log
  marker=$work/$harness.start
  touch "$marker"
  sleep 1  # so that a file written during the run is newer than the marker
  echo "== $harness: ${seconds}s"
  "$build_dir/tests/fuzz/fuzz_$harness" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -report_slow_units="$slow_seconds" -print_final_stats=1 \
    -dict="$script_dir/gatesim.dict" -artifact_prefix="$artifacts/$harness/" \
    "$corpus" "$work/seeds/$harness" </dev/null >"$log" 2>&1
  status=$?

  # libFuzzer's last status line: "#N DONE cov: C ft: F corp: ... exec/s: E".
  final=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$final")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$final")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
  echo "   runs ${runs:-?}, exec/s ${rate:-?}, cov: ${cov:-?} ft: ${ft:-?}, peak rss ${rss:-?} MB"
  if [ "${runs:-0}" = 0 ]; then
    echo "   FAILED: the harness ran no input"
    failed=1
  fi

  # What this run added to the artifacts: reproducers, and slow inputs.
  new=$(find "$artifacts/$harness" -maxdepth 1 -type f -newer "$marker" -printf '%f\n' | sort)
  slow=$(grep '^slow-unit-' <<<"$new")
  found=$(grep -v '^slow-unit-' <<<"$new" | grep -v '^$')
  for file in $slow; do echo "   slow input (over ${slow_seconds}s, not a failure): $artifacts/$harness/$file"; done
  # A time-out of the whole run that the release binary does not share is
  # the cost of the instrumentation: keep the file, do not count it.
  if [ -n "$gatesim" ] && [ "$harness" = whole_run ] && [ -n "$found" ] &&
     ! grep -qv '^timeout-' <<<"$found"; then
    real=0
    for file in $found; do
      if slow_in_release "$artifacts/$harness/$file"; then real=1; fi
    done
    if [ "$real" -eq 0 ]; then
      for file in $found; do
        echo "   time-out in the instrumented build only (not a failure): $artifacts/$harness/$file"
      done
      found=
      status=0
    fi
  fi
  if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    failed=1
    what=$(grep -m 1 -oE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer): [a-z-]+|runtime error: .*|fuzz check failed: .*|ALARM: working on the last Unit for [0-9]+ seconds' "$log")
    echo "   FOUND (status $status): ${what:-see the log below}"
    for file in $found; do echo "   reproducer: $artifacts/$harness/$file"; done
    echo "   --- the end of the log:"
    tail -n 40 "$log" | sed 's/^/   | /'
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "fuzzing found a fault: rerun a reproducer with BUILD_DIR/tests/fuzz/fuzz_HARNESS FILE"
  exit 1
fi
echo "fuzzing found nothing"
exit 0
