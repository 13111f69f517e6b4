# Shared set-up for scripts/run and scripts/test: Debian packages, configure, build.
# Sourced, not run. Everything here is idempotent and quick when already done.

set -euo pipefail

Q5V_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
Q5V_BUILD="${Q5V_BUILD:-$Q5V_ROOT/build}"
Q5V_JOBS="${Q5V_JOBS:-$(nproc)}"

# What a fresh Debian 12 needs to build, test and run the updater.
Q5V_PACKAGES=(
    cmake g++ make pkg-config ccache
    juce-modules-source          # JUCE 7 with its CMake support; pulls the -dev libraries it needs
    libgtest-dev zlib1g-dev
    xvfb xauth xdotool x11-utils imagemagick
)

q5v_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

q5v_install_packages() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing Debian packages: ${missing[*]}"
        q5v_as_root apt-get update -qq
        DEBIAN_FRONTEND=noninteractive q5v_as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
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

# A virtual X server for the GUI tests. Bare Xvfb has no window manager, so the atoms
# JUCE only looks up (never creates) do not exist, and Xlib then ends a test process on
# BadAtom. Interning them once, on a server that keeps them (-noreset), avoids that.
q5v_start_xvfb() {
    local fifo display_number=""
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # -displayfd: Xvfb picks a free display itself and reports it, so parallel tests never collide.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    Q5V_XVFB_PID=$!
    read -r -t "${Q5V_XVFB_WAIT:-60}" display_number <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$display_number" ]; then
        kill "$Q5V_XVFB_PID" 2>/dev/null || true
        echo "Could not start a virtual X server (Xvfb)." >&2
        return 1
    fi
    export DISPLAY=":$display_number"
    local atom
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
                _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_WINDOW_TYPE \
                _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_ALLOWED_ACTIONS \
                _NET_WM_ACTION_RESIZE _NET_WM_ACTION_FULLSCREEN _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_CLOSE \
                _NET_FRAME_EXTENTS _NET_WORKAREA _MOTIF_WM_HINTS _WIN_HINTS KWM_WIN_DECORATION \
                _KDE_NET_WM_WINDOW_TYPE_OVERRIDE; do
        xprop -root -format _Q5V_WM_ATOM 32a -set _Q5V_WM_ATOM "$atom"
    done
    trap 'kill "$Q5V_XVFB_PID" 2>/dev/null || true' EXIT
}

# The image the configured build embeds.
q5v_firmware_image() {
    sed -n 's/^Q5V_FIRMWARE_IMAGE:FILEPATH=//p' "$Q5V_BUILD/CMakeCache.txt"
}
