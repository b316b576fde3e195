#!/usr/bin/env bash
# The test command: installs what is missing, checks that the machine lets an
# ordinary user run the tests, checks the format of the sources, then builds
# and runs every test in the five builds of CMakePresets.json:
#   plain  build/       plain build (gcc), every test but the benchmarks
#   asan   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer, the same tests
#   tsan   build-tsan/  ThreadSanitizer, the tests labelled `threaded`
#   fuzz   build-fuzz/  clang + libFuzzer, the fuzz targets for a bounded time each
#   windows build-windows/ the Windows programs (mingw-w64), their tests under Wine
# The five builds run side by side; each stage's tests start once its build
# (and, for windows, the plain build whose Linux programs its mixed LAN tests
# run) is done, as many stages at a time as the cores carry. Each stage logs to
# its build folder (test-all-build.log, test-all-ctest.log); the command prints
# each stage's result as it ends, the output of its failed tests, and at the
# end one line "N passed, N failed" over all runs. Exit status 0 only when
# everything passed. One stage alone:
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
# The delay taps of the poor-link test (tests/lan/lan.sh) open /dev/net/tun,
# which a user namespace does not open for its user: the device's own mode
# must. Root opens both whatever the settings.
if [ "$(id -u)" -ne 0 ]; then
  if ! unshare --user --map-current-user --keep-caps --net --mount true 2>/dev/null; then
    echo "test-all: user namespaces are switched off; switch them on (sysctl -w kernel.unprivileged_userns_clone=1 user.max_user_namespaces=15000) or run as root"
    exit 1
  fi
  if [ ! -r /dev/net/tun ] || [ ! -w /dev/net/tun ]; then
    echo "test-all: /dev/net/tun is not open to $(id -un) (mode $(stat -c %a /dev/net/tun 2>/dev/null || echo missing)); open it (sudo modprobe tun; sudo chmod 0666 /dev/net/tun) or run as root"
    exit 1
  fi
elif [ ! -c /dev/net/tun ]; then
  echo "test-all: /dev/net/tun is missing; load it (modprobe tun)"
  exit 1
fi

cores=$(nproc)
# Builds: all five at once, each with half the cores (at least one); they
# finish at different times, so the cores stay busy to the end.
build_jobs=$(((cores + 1) / 2))
# Tests: each stage's ctest takes test_jobs jobs, of which at most half
# whole-program tests (the `desktop` resource of tests/CMakeLists.txt: an
# Xvfb, the programs and the recogniser each), and stages start while their
# jobs fit into one and a half times the cores (the tests wait on programs,
# Xvfb and sockets part of the time). On two cores that is one stage at a
# time, two jobs, as the presets have it.
test_jobs=$((cores / 2 > 2 ? cores / 2 : 2))
test_budget=$((cores * 3 / 2 > test_jobs ? cores * 3 / 2 : test_jobs))

passed=0
failed=0
declare -A summary=()       # stage -> its result
declare -A part_summary=()  # stage -> its timed tests' result
start=$SECONDS

elapsed() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
dir_of() { if [ "$1" = plain ]; then echo build; else echo "build-$1"; fi; }

# The sources keep the project's clang-format style; counted as one test.
format_check() {
  echo "=== format: clang-format over the tracked C++ files"
  local files
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
  if [ ${#files[@]} -eq 0 ]; then
    summary[format]="format: FAILED: no C++ files found"
    failed=$((failed + 1))
  elif clang-format --dry-run -Werror "${files[@]}"; then
    summary[format]="format: ${#files[@]} files formatted"
    passed=$((passed + 1))
  else
    summary[format]="format: FAILED (clang-format -i on the files above)"
    failed=$((failed + 1))
  fi
}

# build <preset>: configure and build one build of CMakePresets.json into its
# folder (run in the background; the exit status says whether it built). The
# compilers run at a lower priority: the tests that start while other builds
# still compile time programs, speech and sockets against real time, and a
# compiler can wait.
build() {
  local dir
  dir=$(dir_of "$1")
  mkdir -p "$dir"
  { nice -n 10 cmake --preset "$1" && nice -n 10 cmake --build --preset "$1" --parallel "$build_jobs"; } \
    >"$dir/test-all-build.log" 2>&1
}

# run_tests <preset> [timed]: the stage's ctest, its output in its build
# folder (run in the background). The folder, the selection of tests and
# their sanitizer options live in the preset. The timed tests, those on the
# test LAN, hold the programs to the kernel's timers on a link, which they
# mostly wait on. Started beside the builds and the other stages' tests, they
# brought the load to 30 to 50, where Orca's speech missed its bounds (and,
# with those tests given priority over the others, the Wine tests missed
# theirs): they run as a ctest of their own once every other stage's tests
# have ended, two jobs a build, the builds' side by side where the budget
# carries them (one at a time on 2 cores). They are picked by name, as a
# preset's label filter overrides one given to ctest.
timed_tests='^(e2e|wine)_lan_'
jobs_of() {
  if [ -z "${2:-}" ]; then echo "$test_jobs"; else echo 2; fi
}
run_tests() {
  local dir jobs slots filter=(-E "$timed_tests") part=
  jobs=$(jobs_of "$1" "${2:-}")
  slots=$((jobs / 2 > 0 ? jobs / 2 : 1))
  dir=$root/$(dir_of "$1")
  if [ "${2:-}" = timed ]; then
    slots=$jobs filter=(-R "$timed_tests") part=-timed
  fi
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"desktop": [{"id": "0", "slots": %d}]}]}\n' \
    "$slots" >"$dir/test-all-resources$part.json"
  ctest --preset "$1" "${filter[@]}" -j "$jobs" --resource-spec-file "$dir/test-all-resources$part.json" \
    >"$dir/test-all-ctest$part.log" 2>&1
}

# tests_done <preset> [timed]: counts the stage's results and prints its summary
# and the output of each test that did not pass.
tests_done() {
  local name=$1 part=${2:-} dir line bad total
  dir=$(dir_of "$name")
  local out=$dir/test-all-ctest${part:+-$part}.log
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -n 1)
  if [ -z "$line" ]; then
    # A stage that selects nothing has lost its tests: that is a failure too.
    if grep -q 'No tests were found' "$out"; then
      line="FAILED: no tests ran"
    else
      line="ctest did not finish"
      tail -n 40 "$out"
    fi
    failed=$((failed + 1))
  else
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    if [ "$bad" -gt 0 ]; then
      # ctest prints a failed test's output whole under the line that ends
      # it (outputOnFailure); two ctests share the folder's LastTest.log.
      awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { inside = ($0 !~ / Passed +[0-9.]+ sec$/) }
        /^ +Start +[0-9]+: / || /^[0-9]+% tests passed/ { inside = 0 }
        inside' "$out"
      sed -n '/^The following tests FAILED:/,$p' "$out"
    fi
  fi
  if [ -n "$part" ]; then
    part_summary[$name]="; $part: $line"
  else
    summary[$name]="$name: $line"
  fi
  echo "=== $name${part:+ $part}: $line (tests $(elapsed $((SECONDS - began[$name$part]))), at $(elapsed $((SECONDS - start))); log: $out)"
}

format_check

stages=(windows asan plain tsan fuzz)
timed_stages=(plain asan windows)  # the builds that register timed tests
if ! command -v clang++ >/dev/null; then
  summary[fuzz]="fuzz: clang++ not found"
  failed=$((failed + 1))
  stages=(windows asan plain tsan)
fi

echo "=== building ${stages[*]} side by side ($cores cores: $build_jobs jobs each)"
declare -A job=()    # pid -> "build <stage>" or "test <stage>"
declare -A state=()  # stage -> building, built, testing, done
declare -A began=()  # stage -> when its tests started
for name in "${stages[@]}"; do
  build "$name" &
  job[$!]="build $name"
  state[$name]=building
done

running_jobs=0
plain_failed=
start_tests() {
  local name
  for name in "${stages[@]}"; do
    [ "${state[$name]}" = built ] || continue
    # The mixed LAN tests of the Windows stage run the plain build's programs.
    if [ "$name" = windows ]; then
      [ "${state[plain]}" = building ] && continue
      if [ -n "$plain_failed" ]; then
        summary[windows]="windows: not tested, the plain build failed"
        failed=$((failed + 1))
        state[windows]=done
        continue
      fi
    fi
    local jobs
    jobs=$(jobs_of "$name")
    [ $((running_jobs + jobs)) -le "$test_budget" ] || [ "$running_jobs" -eq 0 ] || break
    echo "=== $name: tests ($jobs jobs)"
    run_tests "$name" &
    job[$!]="test $name"
    began[$name]=$SECONDS
    state[$name]=testing
    running_jobs=$((running_jobs + jobs))
  done
  # The timed tests once every other stage's tests have ended.
  for name in "${stages[@]}"; do
    [ "${state[$name]}" = done ] || return
  done
  for name in "${timed_stages[@]}"; do
    [ "${state[$name]}${state[timed$name]:-}" = done ] || continue
    [[ "${summary[$name]}" == "$name: "*"% tests passed"* ]] || continue
    [ $((running_jobs + $(jobs_of "$name" timed))) -le "$test_budget" ] || [ "$running_jobs" -eq 0 ] || return
    echo "=== $name timed: the tests on the test LAN ($(jobs_of "$name" timed) jobs)"
    run_tests "$name" timed &
    job[$!]="timed $name"
    began[${name}timed]=$SECONDS
    state[timed$name]=testing
    running_jobs=$((running_jobs + $(jobs_of "$name" timed)))
  done
}

while [ ${#job[@]} -gt 0 ]; do
  pid=
  wait -n -p pid "${!job[@]}"
  status=$?
  [ -n "$pid" ] || continue
  read -r what name <<<"${job[$pid]}"
  unset "job[$pid]"
  dir=$(dir_of "$name")
  if [ "$what" = build ]; then
    if [ "$status" -eq 0 ]; then
      echo "=== $name: built in $dir/ ($(elapsed $((SECONDS - start))) in)"
      state[$name]=built
    else
      tail -n 60 "$dir/test-all-build.log"
      echo "=== $name: build FAILED (full log: $dir/test-all-build.log)"
      summary[$name]="$name: build failed"
      failed=$((failed + 1))
      state[$name]=done
      [ "$name" = plain ] && plain_failed=1
    fi
  elif [ "$what" = timed ]; then
    running_jobs=$((running_jobs - $(jobs_of "$name" timed)))
    tests_done "$name" timed
    state[timed$name]=done
  else
    running_jobs=$((running_jobs - $(jobs_of "$name")))
    tests_done "$name"
    state[$name]=done
  fi
  start_tests
done

echo
echo "=== summary ($(elapsed $((SECONDS - start))))"
for name in format plain asan tsan fuzz windows; do
  [ -n "${summary[$name]:-}" ] && echo "${summary[$name]}${part_summary[$name]:-}"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
