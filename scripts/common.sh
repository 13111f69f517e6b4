# SPDX-License-Identifier: GPL-3.0-or-later
# Shared set-up for the scripts and the tests: Debian packages, configure, build; what a
# test says and how it ends; and, from window.sh, a virtual X server and the window seen
# from outside. Sourced, not run, in the VM too (not by its init, which has busybox alone).
# Everything here is idempotent and quick when already done.

# What a script says to --help: the comment at its top, without the comment markers, the
# "#!" line and the licence line.
q5v_print_help() {
    sed -n '1{/^#!/d};/SPDX-License-Identifier/d;/^#/!q;s/^# \{0,1\}//p' "$1"
}

# Refuses an argument that the script does not take: names it, then gives the script's
# --help text, on stderr, and ends the script with status 2.
q5v_refuse_argument() {
    { echo "Unknown option: $2"; echo; q5v_print_help "$1"; } >&2
    exit 2
}

# For the scripts that pass their arguments on to ctest, which would ignore a misspelt
# option in silence: refuses any option that ctest --help does not list, a value given
# after "=" or joined to a short option (-j8) included. Called before anything is
# installed; on a machine without CMake yet, the first run cannot check.
q5v_refuse_unknown_ctest_options() {
    local script="$1" known argument name
    shift
    command -v ctest >/dev/null || return 0
    known=$(ctest --help | grep -E '^  -' | grep -oE -- '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9.-]*' | tr -d ' ,')
    for argument in "$@"; do
        [[ "$argument" == -* ]] || continue
        name="${argument%%=*}"
        grep -qxF -e "$name" -e "${name:0:2}" <<<"$known" || q5v_refuse_argument "$script" "$argument"
    done
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    q5v_print_help "$0"
    exit 0
fi

set -euo pipefail

Q5V_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
Q5V_BUILD="${Q5V_BUILD:-$Q5V_ROOT/build}"
Q5V_JOBS="${Q5V_JOBS:-$(nproc)}"

# What a fresh Debian 12 needs to build, run and package the updater, and the X tools that
# every command with a window under test uses.
Q5V_PACKAGES=(
    cmake g++ make pkg-config ccache
    juce-modules-source          # JUCE 7 with its CMake support; pulls the -dev libraries it needs
    libgtest-dev zlib1g-dev
    python3                      # the strict JSON reader of the terminal updater's --json test
    dpkg-dev                     # dpkg-shlibdeps, which works out the package's Depends
    xvfb xauth xdotool x11-utils imagemagick
)
# What runs the Ansible example in its test and in the system test's VM.
Q5V_CONTRIB_PACKAGES=(ansible-core)
# What the package test checks the .deb with.
Q5V_PACKAGE_CHECK_PACKAGES=(lintian appstream desktop-file-utils man-db file binutils)
# What the system test's guest runs from the host (the VM's own needs come from vm-run.sh).
Q5V_SYSTEM_TEST_PACKAGES=(alsa-utils tesseract-ocr tesseract-ocr-eng)
# The fuzzers' compiler.
Q5V_FUZZ_PACKAGES=(cmake make clang-14 libclang-rt-14-dev llvm-14)

# Everything ./scripts/test needs, so that no test ever installs anything itself.
q5v_test_packages() {
    printf '%s\n' "${Q5V_PACKAGES[@]}" "${Q5V_CONTRIB_PACKAGES[@]}" "${Q5V_PACKAGE_CHECK_PACKAGES[@]}" \
        "${Q5V_SYSTEM_TEST_PACKAGES[@]}"
    "$Q5V_ROOT/tests/system/vm-run.sh" --packages
}

# How long apt may wait for another apt or dpkg (an installation, unattended upgrades).
Q5V_APT_LOCK_TIMEOUT=600

q5v_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get as root, in the C locale (its messages are read below), never asking questions.
# Through env, because sudo drops the caller's environment.
q5v_apt_get() {
    q5v_as_root env DEBIAN_FRONTEND=noninteractive LC_ALL=C \
        apt-get -o DPkg::Lock::Timeout="$Q5V_APT_LOCK_TIMEOUT" "$@"
}

# Those of the packages named that dpkg does not count as installed. A package whose
# triggers are pending (or awaited: another package's are) is unpacked and configured like
# an installed one, and counts as installed; anything half-done or absent does not.
q5v_missing_packages() {
    local states package
    states=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "$@" 2>/dev/null || true)
    for package in "$@"; do
        awk -v wanted="$package" '
            $1 == wanted && ($2 == "installed" || $2 == "triggers-pending" || $2 == "triggers-awaited") { found = 1 }
            END { exit !found }' <<<"$states" || echo "$package"
    done
}

# apt-get update. It takes the package lists' lock, which DPkg::Lock::Timeout does not cover
# (apt-get gives up at once when another update holds it), so it is waited for here.
q5v_apt_update() {
    local deadline=$((SECONDS + Q5V_APT_LOCK_TIMEOUT)) errors said=no
    errors=$(mktemp)
    until q5v_apt_get update -qq 2>"$errors"; do
        if ! grep -q -e 'Could not get lock' -e 'Unable to lock' "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
            cat "$errors" >&2
            rm -f "$errors"
            return 1
        fi
        if [ "$said" = no ]; then
            echo "Waiting for another apt-get update to finish (up to $Q5V_APT_LOCK_TIMEOUT s)..."
            said=yes
        fi
        sleep 3
    done
    cat "$errors" >&2
    rm -f "$errors"
}

# Installs those of the packages named that are not installed, waiting for apt's locks
# rather than failing while another installation runs.
q5v_install_packages() {
    local missing
    mapfile -t missing < <(q5v_missing_packages "$@")
    [ "${#missing[@]}" -gt 0 ] || return 0
    echo "Installing Debian packages: ${missing[*]}"
    # Stale lists only make the install fail with a clearer message than this would.
    q5v_apt_update || echo "apt-get update failed; installing from the package lists at hand." >&2
    q5v_apt_get install -y -qq --no-install-recommends "${missing[@]}"
    mapfile -t missing < <(q5v_missing_packages "${missing[@]}")
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Still not installed after apt-get install: ${missing[*]}" >&2
        return 1
    fi
}

# For the tests, which never install anything: fails, naming what is missing.
q5v_require_packages() {
    local missing
    mapfile -t missing < <(q5v_missing_packages "$@")
    [ "${#missing[@]}" -gt 0 ] || return 0
    echo "Missing Debian packages: ${missing[*]}. ./scripts/test installs them before the" \
         "tests start (or: apt-get install ${missing[*]})." >&2
    return 1
}

q5v_configure() {
    if [ ! -f "$Q5V_BUILD/CMakeCache.txt" ]; then
        cmake -S "$Q5V_ROOT" -B "$Q5V_BUILD" -DCMAKE_BUILD_TYPE="${Q5V_BUILD_TYPE:-Debug}" "$@"
    elif [ "$#" -gt 0 ]; then
        cmake -S "$Q5V_ROOT" -B "$Q5V_BUILD" "$@"
    fi
}

q5v_build() {
    cmake --build "$Q5V_BUILD" -j "$Q5V_JOBS" "$@"
}

# The firmware image given to a script's --image, as an absolute path: the build folder is
# elsewhere, so CMake's cache must hold one. When there is no file to read there, says so
# with the script's own option, on stderr, and fails: image=$(q5v_image_path ...) || exit 2.
q5v_image_path() {
    local script="$1" image="$2" problem=""
    if [ -z "$image" ]; then
        problem="--image needs the firmware image file"
    elif [ ! -e "$image" ]; then
        problem="There is no file $image"
    elif [ ! -f "$image" ]; then
        problem="$image is not a file"
    elif [ ! -r "$image" ]; then
        problem="The firmware image $image cannot be read (its permissions do not let you)"
    fi
    if [ -n "$problem" ]; then
        echo "$problem: $script --image FILE takes the released 327680-byte firmware image file." >&2
        return 1
    fi
    echo "$(cd "$(dirname "$image")" && pwd)/$(basename "$image")"
}

# The image the configured build embeds.
q5v_firmware_image() {
    sed -n 's/^Q5V_FIRMWARE_IMAGE:FILEPATH=//p' "$Q5V_BUILD/CMakeCache.txt"
}

# The updater, or with "demo" the demo, that a configured build folder makes: the folder's
# cache names the build type, and with it the folder the program lands in.
q5v_updater_in() {
    local build="$1" target=q5v_updater_app name=q5v-updater type
    [ "${2:-}" != demo ] || { target=q5v_updater_demo; name=q5v-updater-demo; }
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
    echo "$build/${target}_artefacts/${type:-Debug}/$name"
}

# ---- what the tests say, and how they end ---------------------------------------------

# A test's verdicts. 125 is the status CTest is told to count as a skip (SKIP_RETURN_CODE),
# so that a case which could not run here is not reported as passed.
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }
skip() { echo "SKIP: $*" >&2; exit 125; }

# Fails, naming each of the commands given that is missing here.
q5v_require_commands() {
    local command missing=()
    for command in "$@"; do
        command -v "$command" >/dev/null || missing+=("$command")
    done
    [ "${#missing[@]}" -eq 0 ] || fail "missing here: ${missing[*]} (./scripts/test and ./scripts/test-windows install what the tests use)"
}

# Adds a command, in trap's words, to what runs when the script ends; the last added runs
# first. Unlike traps of their own, a later one does not undo an earlier one, and a
# subshell runs only what it added itself, not its parent's.
q5v_at_exit() {
    Q5V_AT_EXIT+=("$BASHPID $1")
    trap q5v_run_at_exit EXIT
}

q5v_run_at_exit() {
    local i
    for ((i = ${#Q5V_AT_EXIT[@]} - 1; i >= 0; i--)); do
        [ "${Q5V_AT_EXIT[i]%% *}" != "$BASHPID" ] || eval "${Q5V_AT_EXIT[i]#* }" || true
    done
}
Q5V_AT_EXIT=()

# ---- waits bounded by the clock -------------------------------------------------------

# How many times longer every bound below lasts, a whole number: 1, and 3 in the system
# test's VM (Q5V_VM is set there), whose 2 vCPUs are emulated without KVM on a host that
# may be busy: a program there can take three times as long to start or to answer.
Q5V_TIME_SCALE="${Q5V_TIME_SCALE:-$([ -z "${Q5V_VM:-}" ] && echo 1 || echo 3)}"
case "$Q5V_TIME_SCALE" in
    ''|*[!0-9]*|0) echo "Q5V_TIME_SCALE wants a whole number of at least 1, not '$Q5V_TIME_SCALE'" >&2; exit 2 ;;
esac
# How long a poll sleeps between two looks, in seconds.
Q5V_POLL_EVERY="${Q5V_POLL_EVERY:-0.1}"

# Milliseconds on a steady clock (since boot): /proc/uptime, read without starting a
# process. A bound is a deadline on it, never a count of sleeps: a sleep on a loaded
# machine lasts as long as the scheduler likes, so N of them bound nothing.
q5v_now_ms() {
    local uptime
    if read -r uptime _ 2>/dev/null </proc/uptime; then
        echo $(( ${uptime%.*} * 1000 + 10#${uptime#*.} * 10 ))
    else
        date +%s%3N
    fi
}

# The moment ms milliseconds (times Q5V_TIME_SCALE) from now, on q5v_now_ms's clock.
q5v_deadline_in() {
    echo $(( $(q5v_now_ms) + $1 * Q5V_TIME_SCALE ))
}

# True until the deadline (from q5v_deadline_in) has passed.
q5v_before() {
    [ "$(q5v_now_ms)" -lt "$1" ]
}

# Runs the command given until it succeeds, every Q5V_POLL_EVERY seconds, for at most
# tenths tenths of a second (times Q5V_TIME_SCALE); true once it has succeeded. It is
# always run at least once, and once more at the deadline, so that a look that came too
# late only because the machine was slow still counts.
q5v_poll_within() {
    local deadline
    deadline=$(q5v_deadline_in $(( $1 * 100 )))
    shift
    while q5v_before "$deadline"; do
        "$@" && return 0
        sleep "$Q5V_POLL_EVERY"
    done
    "$@"
}

# True while process pid runs.
q5v_running() {
    kill -0 "$1" 2>/dev/null
}

# True once process pid has ended.
q5v_ended() {
    ! kill -0 "$1" 2>/dev/null
}

# True once process pid has ended; waits for it at most tenths tenths of a second.
q5v_ended_within() {
    q5v_poll_within "$2" q5v_ended "$1"
}

# Waits for a program started by this shell to end and fails unless it ends with the status
# expected. The bound, tenths of a second (default 300) on the clock, is generous: on a
# loaded 2-core machine a Debug build can take several seconds to act on an event.
q5v_expect_exit_status() {
    local pid="$1" expected="$2" tenths="${3:-300}" status=0
    q5v_ended_within "$pid" "$tenths" || fail "the program did not end within $((tenths * Q5V_TIME_SCALE / 10)) s"
    wait "$pid" || status=$?
    [ "$status" -eq "$expected" ] || fail "the program ended with status $status, expected $expected"
}

# The window seen from outside, and the virtual X server to show it on.
source "$Q5V_ROOT/scripts/window.sh"
