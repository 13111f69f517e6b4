#!/bin/busybox sh
# SPDX-License-Identifier: GPL-3.0-or-later
# PID 1 of the test VM that vm-run.sh boots. It runs twice:
#   stage 1, from the initramfs: load the drivers, build the root (the host's / read-only
#            over 9p with a tmpfs overlay on top), then switch_root into it;
#   stage 2, in that root: run the guest command once, leave its exit code on the
#            writable run share and power the VM off.
# Busybox is the only program it relies on, so it works whatever the host's / has.

PATH=/bin:/sbin:/usr/bin:/usr/sbin
export PATH

BB=/bin/busybox
RUN=/run/q5v-vm            # where the writable run share sits in the final root
LOWER_OPTIONS=trans=virtio,version=9p2000.L,msize=512000

# Seconds since boot lead each line, like the kernel's own messages.
say() { echo "[$($BB cut -d' ' -f1 /proc/uptime)] q5v-vm: $*"; }

# A kernel whose init ends panics; with panic=-1 and qemu's -no-reboot that stops the VM.
# Rebooting on purpose goes the same way and is quicker than waiting for a panic.
stop() {
    $BB sync
    $BB reboot -f
    $BB sleep 5
    exit 1
}

die() {
    say "FAILED: $*"
    stop
}

# Whole seconds since boot, a steady clock.
uptime_seconds() {
    $BB cut -d. -f1 /proc/uptime
}

# The 9p tags show up once the virtio driver has probed; probing is synchronous on
# insmod, but retrying for a few seconds (on the clock) costs nothing and spares us a
# flaky boot.
mount_9p() {
    tag=$1 target=$2 options=$3
    give_up_at=$(($(uptime_seconds) + 5))
    while [ "$(uptime_seconds)" -lt "$give_up_at" ]; do
        $BB mount -t 9p -o "$options" "$tag" "$target" 2>/dev/null && return 0
        $BB sleep 0.2
    done
    $BB mount -t 9p -o "$options" "$tag" "$target"
}

stage1() {
    /bin/busybox mkdir -p /proc /sys /dev /sbin /usr/bin /usr/sbin
    /bin/busybox --install -s
    mount -t proc proc /proc
    mount -t sysfs sysfs /sys
    mount -t devtmpfs devtmpfs /dev
    exec </dev/console >/dev/console 2>&1
    say "loading drivers"

    while read -r module parameters; do
        [ -n "$module" ] || continue
        # shellcheck disable=SC2086 # module parameters are separate words on purpose
        insmod "/modules/$module" $parameters || die "could not load $module"
    done </modules/load.list

    say "mounting the host's root"
    mkdir -p /lower /upper /newroot
    mount_9p hostroot /lower "ro,$LOWER_OPTIONS,cache=loose" || die "could not mount the host's root"
    mount -t tmpfs -o mode=0755 upper /upper || die "no tmpfs for the overlay"
    mkdir -p /upper/data /upper/work
    mount -t overlay overlay -o lowerdir=/lower,upperdir=/upper/data,workdir=/upper/work /newroot \
        || die "could not mount the overlay"

    mount -t tmpfs -o mode=0755 run /newroot/run || die "no /run"
    mkdir -p "/newroot$RUN"
    mount_9p q5vrun "/newroot$RUN" "$LOWER_OPTIONS" || die "could not mount the run share"

    # Host folders the caller asked to see writable, each at its own path.
    if [ -f "/newroot$RUN/rw.list" ]; then
        while read -r tag path; do
            [ -n "$tag" ] || continue
            mkdir -p "/newroot$path" || die "no folder $path for a writable share"
            mount_9p "$tag" "/newroot$path" "$LOWER_OPTIONS" || die "could not mount $path writable"
        done <"/newroot$RUN/rw.list"
    fi

    # The whole module tree of the guest's kernel, so modprobe works for anything extra.
    if [ -f "/newroot$RUN/modules.dir" ]; then
        modules_dir=$(cat "/newroot$RUN/modules.dir")
        release=$(uname -r)
        if [ -d "/newroot$modules_dir" ]; then
            mkdir -p "/newroot/lib/modules/$release" \
                && mount --bind "/newroot$modules_dir" "/newroot/lib/modules/$release"
        fi
    fi

    mount --move /dev /newroot/dev || die "could not move /dev"
    mount --move /proc /newroot/proc || die "could not move /proc"
    mount --move /sys /newroot/sys || die "could not move /sys"

    # Stage 2 must not depend on the host having busybox, so both travel in /run.
    mkdir -p /newroot/run/q5v-init
    cp /bin/busybox /init /newroot/run/q5v-init/ || die "could not copy stage 2"
    say "switching to the host's root"
    # switch_root must be PID 1 itself. Should it fail, init ends and the kernel's panic
    # message ("Attempted to kill init") stops the VM and tells why in the log.
    # shellcheck disable=SC2093
    exec switch_root /newroot /run/q5v-init/busybox sh /run/q5v-init/init stage2
}

stage2() {
    BB=/run/q5v-init/busybox
    bb=$BB
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    export PATH

    $bb mkdir -p /dev/pts /dev/shm
    $bb mount -t devpts -o gid=5,mode=0620,ptmxmode=0666 devpts /dev/pts
    $bb mount -t tmpfs -o mode=1777 shm /dev/shm
    [ -e /dev/fd ] || $bb ln -s /proc/self/fd /dev/fd
    # /tmp stays the overlay, not a fresh tmpfs: a work tree may live under the host's
    # /tmp. The host's X sockets and locks there would only mislead the guest's servers.
    $bb rm -rf /tmp/.X11-unix /tmp/.ICE-unix /tmp/.X*-lock
    $bb mkdir -p -m 1777 /tmp/.X11-unix /tmp/.ICE-unix
    $bb chmod 1777 /tmp /tmp/.X11-unix /tmp/.ICE-unix
    $bb hostname q5v-vm
    $bb ip link set lo up 2>/dev/null || $bb ifconfig lo 127.0.0.1 up

    home=/root
    if ! { $bb mkdir -p "$home" && $bb touch "$home/.q5v-vm" && $bb rm -f "$home/.q5v-vm"; } 2>/dev/null; then
        home=/tmp/home
        $bb mkdir -p "$home"
    fi

    # The command's own output goes to the virtio console, which the host shows as
    # vm-run.sh's output; this console (the log) keeps the boot messages.
    out=/dev/hvc0
    [ -c "$out" ] || out=/dev/console

    cwd=/
    [ -f "$RUN/cwd" ] && cwd=$($bb cat "$RUN/cwd")
    say "running the command in $cwd"
    # The command sees a clean environment, as a login would give it.
    # shellcheck disable=SC2016 # $1 and $2 are for the inner shell
    $bb env -i PATH="$PATH" HOME="$home" USER=root LOGNAME=root SHELL=/bin/sh \
        TERM=dumb LANG=C.UTF-8 TMPDIR=/tmp Q5V_VM=1 \
        /bin/sh -c 'cd "$1" 2>/dev/null || cd /; exec /bin/sh -c "$(cat "$2")"' \
        q5v-vm "$cwd" "$RUN/command" </dev/null >"$out" 2>&1
    rc=$?
    say "the command exited with $rc"
    echo "$rc" >"$RUN/rc.tmp" && $bb mv "$RUN/rc.tmp" "$RUN/rc"
    stop
}

case "${1:-}" in
    stage2) stage2 ;;
    *) stage1 ;;
esac
