#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one shell command inside a small qemu VM whose kernel has the ALSA sequencer and
# virtual raw MIDI ports, which the machines we build on may lack (no /dev/snd).
#
#   tests/system/vm-run.sh [options] <guest-command...>
#
# The guest's / is the host's / (read-only over virtio-9p, with a RAM overlay on top), so
# everything installed or built here is there at the same paths. The command runs through
# /bin/sh -c, as root, in the current folder; its output comes out here and its exit code
# becomes ours. 124: the VM did not finish in time. 125: qemu cannot run here ("SKIP: ...").
# See tests/system/README.md.

set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The package checks and skip; it neither builds nor installs anything here.
source "$HERE/../../scripts/common.sh"
CACHE="${Q5V_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/q5v-vm}"
MEMORY="${Q5V_VM_MEMORY:-2048}"
CPUS="${Q5V_VM_CPUS:-2}"
MACHINE="${Q5V_VM_MACHINE:-microvm}"
TIMEOUT="${Q5V_VM_TIMEOUT:-600}"
# Every feature TCG has, so whatever was built here runs, but not ERMS: with it glibc
# copies big blocks with rep movsb, which TCG runs about eight times slower.
CPU_MODEL="${Q5V_VM_CPU_MODEL:-max,erms=off,fsrm=off}"
LOG="${Q5V_VM_LOG:-}"
VERBOSE="${Q5V_VM_VERBOSE:-0}"

# Host packages: qemu and what builds the initramfs. alsa-utils is for the guest, which
# runs the host's programs (aconnect, aseqdump, amidi). Never installed from here:
# ./scripts/test installs them (it asks `vm-run.sh --packages`) before any test runs.
PACKAGES=(qemu-system-x86 busybox-static kmod cpio xz-utils alsa-utils)

# Drivers the guest loads at boot, dependencies first (worked out from modules.dep).
MODULES=(virtio_mmio virtio_pci virtio_console virtio-rng 9pnet_virtio 9p overlay
         snd-hrtimer snd-seq snd-seq-dummy snd-virmidi)

usage() {
    cat <<'EOF'
usage: tests/system/vm-run.sh [options] <guest-command...>
       tests/system/vm-run.sh --prepare
       tests/system/vm-run.sh --packages

Boots a qemu VM with /dev/snd/seq and virtual raw MIDI ports, runs the command there
through /bin/sh -c (the words are joined by spaces, as ssh does) and exits with its code.

options:
  --timeout SECONDS  stop the VM after this long and exit 124 (default 600)
  --rw DIR           make host folder DIR writable in the guest, at the same path
                     (repeatable); everything else the guest writes is lost at the end
  --log FILE         write the guest's console (kernel and boot messages) to FILE
  --prepare          only fetch the kernel and build the initramfs, then exit
  --packages         list the Debian packages this needs on the host, one a line
  -h, --help         this text

environment: Q5V_VM_CACHE (kernel and initramfs cache), Q5V_VM_MEMORY (MiB, 2048),
Q5V_VM_CPUS (2), Q5V_VM_MACHINE (microvm or pc), Q5V_VM_VERBOSE=1 (show the console live).

exit code: the command's; 124 if the VM did not finish in time; 125 ("SKIP: ...") if
qemu cannot run here or a package it needs is missing; 1 if the VM stopped without
running the command to its end.
EOF
}

say() { echo "vm-run: $*" >&2; }

# Skips, naming what to install, unless dpkg counts every package as installed (with its
# triggers pending or awaited too: it is unpacked and configured).
check_packages() {
    local missing
    mapfile -t missing < <(q5v_missing_packages "$@")
    [ "${#missing[@]}" -eq 0 ] || \
        skip "missing Debian packages: ${missing[*]} (apt-get install ${missing[*]}; ./scripts/test does)"
}

# The kernel package behind Debian's linux-image-amd64, e.g. linux-image-6.1.0-59-amd64.
kernel_package() {
    LC_ALL=C apt-cache depends linux-image-amd64 2>/dev/null \
        | awk '/^ *Depends: linux-image-[0-9]/ { print $2; exit }'
}

# An ELF vmlinux out of a compressed bzImage, the way the kernel's extract-vmlinux does it:
# find the compressor's magic, decompress from there and keep the result if it is ELF.
# Booting it spares the guest decompressing itself, which is slow without KVM.
extract_vmlinux() {
    local image=$1 output=$2 entry magic tool offset
    for entry in 'fd377a585a00:xz -dc' '28b52ffd:zstd -dc' '1f8b0800:gzip -dc'; do
        magic=${entry%%:*}
        tool=${entry#*:}
        command -v "${tool%% *}" >/dev/null 2>&1 || continue
        # shellcheck disable=SC2001,SC2013 # sed works on any bash; one offset a line
        for offset in $(LC_ALL=C grep -aboP "$(sed 's/../\\x&/g' <<<"$magic")" "$image" | cut -d: -f1); do
            # Trailing bytes after the stream make the tool complain; the output is whole.
            tail -c "+$((offset + 1))" "$image" | $tool >"$output" 2>/dev/null || true
            if [ "$(head -c 4 "$output" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
                return 0
            fi
        done
    done
    rm -f "$output"
    return 1
}

# $CACHE/kernel: the extracted kernel package, its modules indexed by depmod, and a
# vmlinux. Fetched once with apt-get download, never installed: no /boot, no initrd.
prepare_kernel() {
    [ -f "$CACHE/kernel/ready" ] && return 0
    local package work release modules_dir base
    package="${Q5V_VM_KERNEL_PACKAGE:-$(kernel_package)}"
    [ -n "$package" ] || skip "no Debian kernel package (linux-image-amd64) is known to apt (apt-get update; ./scripts/test does)"

    say "fetching $package (once; cached in $CACHE)"
    rm -rf "$CACHE"/kernel.new.*
    work="$(mktemp -d "$CACHE/kernel.new.XXXXXX")"
    if ! (cd "$work" && apt-get -o APT::Sandbox::User="$(id -un)" download "$package" >download.log 2>&1); then
        cat "$work/download.log" >&2
        rm -rf "$work"
        skip "could not download $package"
    fi
    dpkg-deb -x "$work"/*.deb "$work/root"
    rm -f "$work"/*.deb

    modules_dir="$(find "$work/root" -maxdepth 4 -path '*/lib/modules/*' -type d -prune | head -n 1)"
    [ -n "$modules_dir" ] || skip "$package has no kernel modules"
    release="${modules_dir##*/}"
    echo "$release" >"$work/release"
    base="${modules_dir%/lib/modules/*}"
    echo "$CACHE/kernel${base#"$work"}" >"$work/modules.base"
    depmod -b "$base" "$release"

    cp "$work/root/boot/vmlinuz-$release" "$work/vmlinuz"
    extract_vmlinux "$work/vmlinuz" "$work/vmlinux" || say "no vmlinux in the kernel image; booting the bzImage"
    touch "$work/ready"
    rm -rf "$CACHE/kernel"
    mv "$work" "$CACHE/kernel"
}

# $CACHE/initramfs-<hash>.cpio: static busybox, init.sh as /init and the drivers above,
# decompressed (busybox insmod may not read .ko.xz) and listed in load order.
# The name changes with its contents, so editing init.sh rebuilds it.
prepare_initramfs() {
    local release base load_list hash work path name seen=" "
    release="$(cat "$CACHE/kernel/release")"
    base="$(cat "$CACHE/kernel/modules.base")"

    load_list="$(
        for name in "${MODULES[@]}" ${Q5V_VM_EXTRA_MODULES:-}; do
            modprobe -d "$base" -S "$release" --show-depends "$name" \
                || { echo "vm-run: no module $name in $release" >&2; exit 1; }
        done | awk '$1 == "insmod" { print $2 }'
    )" || skip "the guest kernel lacks a driver we need"

    hash="$( { cat "$HERE/init.sh"; echo "$release"; echo "$load_list"; sha256sum </bin/busybox; } \
        | sha256sum | cut -c1-16)"
    INITRAMFS="$CACHE/initramfs-$hash.cpio"
    [ -f "$INITRAMFS" ] && return 0

    say "building the initramfs"
    work="$(mktemp -d "$CACHE/initramfs.new.XXXXXX")"
    mkdir -p "$work/root/bin" "$work/root/modules"
    cp /bin/busybox "$work/root/bin/busybox"
    cp "$HERE/init.sh" "$work/root/init"
    chmod 0755 "$work/root/init" "$work/root/bin/busybox"
    while read -r path; do
        [ -n "$path" ] || continue
        name="${path##*/}"
        name="${name%.xz}" name="${name%.zst}" name="${name%.gz}"
        case "$seen" in *" $name "*) continue ;; esac
        seen="$seen$name "
        case "$path" in
            *.xz) xz -dc "$path" >"$work/root/modules/$name" ;;
            *.zst) zstd -dc "$path" >"$work/root/modules/$name" ;;
            *.gz) gzip -dc "$path" >"$work/root/modules/$name" ;;
            *) cp "$path" "$work/root/modules/$name" ;;
        esac
        echo "$name" >>"$work/root/modules/load.list"
    done <<<"$load_list"
    # Uncompressed: unpacking a few MiB costs the guest less than decompressing them.
    (cd "$work/root" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) >"$work/initramfs.cpio"
    rm -f "$CACHE"/initramfs-*.cpio
    mv "$work/initramfs.cpio" "$INITRAMFS"
    rm -rf "$work"
}

prepare() {
    check_packages "${PACKAGES[@]}"
    command -v qemu-system-x86_64 >/dev/null 2>&1 || skip "no qemu-system-x86_64"
    mkdir -p "$CACHE"
    # Parallel runs on a fresh machine must not fetch and build over each other.
    exec 9>"$CACHE/lock"
    flock 9
    prepare_kernel
    prepare_initramfs
    flock -u 9
    exec 9>&-
}

prepare_only=0
rw_dirs=()
while [ "$#" -gt 0 ]; do
    case "$1" in
        --timeout) TIMEOUT="${2:?--timeout needs a number of seconds}"; shift 2 ;;
        --timeout=*) TIMEOUT="${1#*=}"; shift ;;
        --rw) rw_dirs+=("${2:?--rw needs a folder}"); shift 2 ;;
        --rw=*) rw_dirs+=("${1#*=}"); shift ;;
        --log) LOG="${2:?--log needs a file}"; shift 2 ;;
        --log=*) LOG="${1#*=}"; shift ;;
        --prepare) prepare_only=1; shift ;;
        --packages) printf '%s\n' "${PACKAGES[@]}"; exit 0 ;;
        -h|--help) usage; exit 0 ;;
        --) shift; break ;;
        -*) usage >&2; exit 2 ;;
        *) break ;;
    esac
done
case "$TIMEOUT" in ''|*[!0-9]*) say "--timeout wants whole seconds, not '$TIMEOUT'"; exit 2 ;; esac
if [ "$prepare_only" -eq 0 ] && [ "$#" -eq 0 ]; then
    usage >&2
    exit 2
fi

prepare
[ "$prepare_only" -eq 1 ] && exit 0

RUN_DIR="$(mktemp -d "${TMPDIR:-/tmp}/q5v-vm.XXXXXX")"
own_log=0
if [ -z "$LOG" ]; then
    LOG="$RUN_DIR/console.log"
    own_log=1
fi
qemu_pid=
keep_run_dir=0
# shellcheck disable=SC2317 # called from the trap
cleanup() {
    if [ -n "$qemu_pid" ]; then kill "$qemu_pid" 2>/dev/null || true; fi
    if [ "$keep_run_dir" -eq 0 ]; then rm -rf "$RUN_DIR"; fi
}
q5v_at_exit cleanup
trap 'exit 130' INT
trap 'exit 143' TERM

# What the guest's init reads from the run share.
printf '%s\n' "$*" >"$RUN_DIR/command"
printf '%s\n' "$PWD" >"$RUN_DIR/cwd"
echo "$(cat "$CACHE/kernel/modules.base")/lib/modules/$(cat "$CACHE/kernel/release")" >"$RUN_DIR/modules.dir"
rw_paths=()
for dir in "${rw_dirs[@]}"; do
    [ -d "$dir" ] || { say "--rw $dir: no such folder"; exit 2; }
    rw_paths+=("$(cd "$dir" && pwd -P)")
done

# microvm boots in about half the time of pc, but its guest cannot calibrate the TSC
# by itself, so it is told the host's rate (under TCG the guest reads the host's TSC).
tsc_khz="$(awk -F: '/^cpu MHz/ { printf "%d", $2 * 1000; exit }' /proc/cpuinfo)"
case "$MACHINE" in
    microvm) if [ -z "$tsc_khz" ] || [ "$tsc_khz" -le 0 ]; then MACHINE=pc; fi ;;
    pc|q35) ;;
    *) say "Q5V_VM_MACHINE must be microvm, pc or q35"; exit 2 ;;
esac

# Boots the VM once on machine $1 and waits for it. Sets status (qemu's, 124 when the
# time ran out) and booted (1 once the guest got as far as starting the command).
boot() {
    local machine=$1 transport=pci kernel="$CACHE/kernel/vmlinuz" index=0 path started
    local kernel_args="console=ttyS0 panic=-1 reboot=t mitigations=off random.trust_cpu=on"
    if [ "$machine" = microvm ]; then
        transport=device
        [ -f "$CACHE/kernel/vmlinux" ] && kernel="$CACHE/kernel/vmlinux"
        kernel_args+=" tsc=reliable tsc_early_khz=$tsc_khz"
    fi
    kernel_args+=" ${Q5V_VM_KERNEL_ARGS:-}"

    # shellcheck disable=SC2054 # qemu's options have commas of their own
    local args=(
        -nodefaults -no-user-config -display none -no-reboot
        -accel tcg,thread=multi -cpu "$CPU_MODEL" -smp "$CPUS" -m "$MEMORY"
        -kernel "$kernel" -initrd "$INITRAMFS" -append "$kernel_args"
        -chardev "file,id=console,path=$LOG,append=on" -serial chardev:console
        -fsdev "local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap"
        -device "virtio-9p-$transport,fsdev=hostroot,mount_tag=hostroot"
        -fsdev "local,id=q5vrun,path=$RUN_DIR,security_model=none"
        -device "virtio-9p-$transport,fsdev=q5vrun,mount_tag=q5vrun"
        -device "virtio-serial-$transport"
        -chardev "file,id=output,path=$RUN_DIR/output"
        -device "virtconsole,chardev=output"
        -device "virtio-rng-$transport"
    )
    if [ "$machine" = microvm ]; then
        args+=(-M "microvm,x-option-roms=off,isa-serial=on,rtc=on")
    else
        args+=(-M "$machine")
    fi
    rm -f "$RUN_DIR/rw.list"
    for path in "${rw_paths[@]}"; do
        args+=(-fsdev "local,id=rw$index,path=$path,security_model=none"
               -device "virtio-9p-$transport,fsdev=rw$index,mount_tag=rw$index")
        echo "rw$index $path" >>"$RUN_DIR/rw.list"
        index=$((index + 1))
    done

    rm -f "$RUN_DIR/rc"
    : >"$RUN_DIR/output"
    timeout --kill-after=10 "$TIMEOUT" qemu-system-x86_64 "${args[@]}" \
        </dev/null >"$RUN_DIR/qemu.log" 2>&1 &
    qemu_pid=$!
    # The command's output, live, until qemu is gone.
    tail -s 0.1 -n +1 -f --pid="$qemu_pid" "$RUN_DIR/output" &
    if [ "$VERBOSE" = 1 ]; then
        tail -s 0.1 -n 0 -f --pid="$qemu_pid" "$LOG" >&2 &
    fi

    # A guest that does not get to the command in BOOT_TIMEOUT seconds never will.
    booted=0
    started=$SECONDS
    while kill -0 "$qemu_pid" 2>/dev/null; do
        if [ "$booted" -eq 0 ]; then
            if grep -q 'q5v-vm: running the command' "$LOG"; then
                booted=1
            elif [ $((SECONDS - started)) -ge "$BOOT_TIMEOUT" ]; then
                say "the guest did not boot within $BOOT_TIMEOUT s on the $machine machine"
                kill "$qemu_pid" 2>/dev/null || true
            fi
        fi
        sleep 0.2
    done
    status=0
    wait "$qemu_pid" || status=$?
    qemu_pid=
    wait || true
    grep -q 'q5v-vm: running the command' "$LOG" && booted=1
    return 0
}

show_log_tail() {
    if [ "$own_log" -eq 1 ] && [ "$keep_run_dir" -eq 0 ]; then
        say "$1; the last lines of the guest console:"
    else
        say "$1; the last lines of the guest console ($LOG):"
    fi
    tail -n "$2" "$LOG" | sed 's/^/  | /' >&2
    if [ -s "$RUN_DIR/qemu.log" ]; then
        sed 's/^/  qemu: /' "$RUN_DIR/qemu.log" >&2
    fi
}

BOOT_TIMEOUT="${Q5V_VM_BOOT_TIMEOUT:-120}"
: >"$LOG"
began=$SECONDS
boot "$MACHINE"
# A guest that started but never got to the command on microvm gets one more try on pc,
# the better-trodden machine, unless the caller chose the machine.
if [ "$booted" -eq 0 ] && [ -s "$LOG" ] && [ "$status" -ne 124 ] \
    && [ "$MACHINE" = microvm ] && [ -z "${Q5V_VM_MACHINE:-}" ]; then
    say "trying again on the pc machine"
    echo "----- vm-run: second try, on the pc machine -----" >>"$LOG"
    MACHINE=pc
    boot pc
fi

if [ -f "$RUN_DIR/rc" ]; then
    rc="$(cat "$RUN_DIR/rc")"
    if [ "$rc" -ne 0 ]; then
        show_log_tail "the command exited with $rc after $((SECONDS - began)) s" 8
    fi
    exit "$rc"
fi
if [ ! -s "$LOG" ] && [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; then
    skip "qemu cannot run here: $(head -n 1 "$RUN_DIR/qemu.log")"
fi
# Whatever went wrong, the console log and qemu's messages stay for a look.
keep_run_dir=1
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    show_log_tail "the VM did not finish within $TIMEOUT s" 25
    exit 124
fi
show_log_tail "the VM stopped without the command's exit code (qemu exited with $status)" 25
exit 1
