#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs every test
#   1. build/       plain build (gcc), every test but the benchmarks
#   2. build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer, the same tests
#   3. build-tsan/  ThreadSanitizer, the tests labelled `threaded`
#   4. build-fuzz/  clang + libFuzzer, the fuzz targets for a bounded time each
# and ends with one line "N passed, N failed" over all runs. Exit status 0
# only when everything passed.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1

if ! bash scripts/install-deps.sh; then
  echo "test-all: could not install the packages the build needs"
  exit 1
fi

export ASAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"

jobs=2
passed=0
failed=0
summaries=()

# stage <name> <build dir> <cmake configure args...> -- <build args...> -- <ctest args...>
stage() {
  local name=$1 dir=$2
  shift 2
  local configure=() build=() select=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do configure+=("$1"); shift; done
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do build+=("$1"); shift; done
  shift
  select=("$@")

  echo
  echo "=== $name: configure and build in $dir/"
  mkdir -p "$dir"
  local log="$dir/test-all-build.log"
  if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" &&
         cmake --build "$dir" -j"$jobs" "${build[@]}"; } >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "=== $name: build FAILED (full log: $log)"
    summaries+=("$name: build failed")
    failed=$((failed + 1))
    return
  fi

  echo "=== $name: tests"
  local out="$dir/test-all-ctest.log"
  (cd "$dir" && ctest -j"$jobs" --output-on-failure --timeout 600 "${select[@]}") 2>&1 | tee "$out"
  local summary total bad
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -n 1)
  if [ -z "$summary" ]; then
    # A stage that runs nothing (a lost label, say) has tested nothing.
    if grep -q 'No tests were found' "$out"; then
      summary="no tests were run"
    else
      summary="ctest did not finish"
    fi
    failed=$((failed + 1))
  else
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  summaries+=("$name: $summary")
}

stage "plain" build -DTESSEL_SANITIZE= -DTESSEL_FUZZ=OFF -- -- -LE bench
stage "asan+ubsan" build-asan -DTESSEL_SANITIZE=address -DTESSEL_FUZZ=OFF -- -- -LE bench
stage "tsan" build-tsan -DTESSEL_SANITIZE=thread -DTESSEL_FUZZ=OFF -- -- -L threaded
if command -v clang++ >/dev/null; then
  # CXX only counts when the folder is configured the first time.
  CXX=clang++ stage "fuzz" build-fuzz -DTESSEL_SANITIZE= -DTESSEL_FUZZ=ON -- --target tessel_fuzz -- -L fuzz
else
  summaries+=("fuzz: clang++ not found")
  failed=$((failed + 1))
fi

echo
echo "=== summary"
for line in "${summaries[@]}"; do
  echo "$line"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
