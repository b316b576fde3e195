#!/usr/bin/env bash
# The test command: installs what is missing, checks the format of the
# sources, then builds and runs every test in the five builds of
# CMakePresets.json:
#   plain  build/       plain build (gcc), every test but the benchmarks
#   asan   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer, the same tests
#   tsan   build-tsan/  ThreadSanitizer, the tests labelled `threaded`
#   fuzz   build-fuzz/  clang + libFuzzer, the fuzz targets for a bounded time each
#   windows build-windows/ the Windows programs (mingw-w64), their tests under Wine
# and ends with one line "N passed, N failed" over all runs. Exit status 0
# only when everything passed. One stage alone:
#   cmake --preset tsan && cmake --build --preset tsan && ctest --preset tsan
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1

if ! bash scripts/install-deps.sh; then
  echo "test-all: could not install the packages the build needs"
  exit 1
fi

# Every test that opens a socket runs in a network namespace of its own
# (tests/netns-run); an ordinary user makes those through a user namespace.
if [ "$(id -u)" -ne 0 ] && ! unshare --user --map-current-user --keep-caps --net true 2>/dev/null; then
  echo "test-all: user namespaces are switched off; switch them on (sysctl -w kernel.unprivileged_userns_clone=1 user.max_user_namespaces=15000) or run as root"
  exit 1
fi

passed=0
failed=0
summaries=()

# stage <preset>: configure, build and test one build of CMakePresets.json
# (the folder, the selection of tests and their sanitizer options live there).
stage() {
  local name=$1
  local dir=build-$name
  [ "$name" = plain ] && dir=build
  echo
  echo "=== $name: configure and build in $dir/"
  mkdir -p "$dir"
  local log="$dir/test-all-build.log"
  # Builds use every core; the tests keep the presets' jobs, under which their timing holds.
  if ! { cmake --preset "$name" && cmake --build --preset "$name" --parallel "$(nproc)"; } >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "=== $name: build FAILED (full log: $log)"
    summaries+=("$name: build failed")
    failed=$((failed + 1))
    return
  fi

  echo "=== $name: tests"
  local out="$dir/test-all-ctest.log"
  ctest --preset "$name" 2>&1 | tee "$out"
  local summary total bad
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -n 1)
  if [ -z "$summary" ]; then
    # A stage that selects nothing has lost its tests: that is a failure too.
    if grep -q 'No tests were found' "$out"; then
      summary="FAILED: no tests ran"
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

# The sources keep the project's clang-format style; counted as one test.
format_check() {
  echo
  echo "=== format: clang-format over the tracked C++ files"
  local files
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
  if [ ${#files[@]} -eq 0 ]; then
    summaries+=("format: FAILED: no C++ files found")
    failed=$((failed + 1))
  elif clang-format --dry-run -Werror "${files[@]}"; then
    summaries+=("format: ${#files[@]} files formatted")
    passed=$((passed + 1))
  else
    summaries+=("format: FAILED (clang-format -i on the files above)")
    failed=$((failed + 1))
  fi
}

format_check
stage plain
stage asan
stage tsan
if command -v clang++ >/dev/null; then
  stage fuzz
else
  summaries+=("fuzz: clang++ not found")
  failed=$((failed + 1))
fi
stage windows

echo
echo "=== summary"
for line in "${summaries[@]}"; do
  echo "$line"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
