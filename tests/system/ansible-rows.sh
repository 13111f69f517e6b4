#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced inside the VM by updater-over-alsa.sh after terminal-rows.sh: the Ansible example,
# contrib/ansible/update-q5v.yml, run by ansible-playbook over a local connection, so
# that it meets `q5v-update --all --json` updating real emulators over the sequencer. Every
# Q5v the guest has then is one of the row's own: these rows run when no other row's
# emulator is up, or --all would update that one too.

playbook="$here/../../contrib/ansible/update-q5v.yml"

# The playbook on this machine, as an inventory of one host reached without SSH. Its
# output goes to $out/<name>-ansible.log, its status to $played.
run_playbook() {
    local name="$1" home
    # ansible-playbook keeps its temporary and async folders under HOME, and reads an
    # ansible.cfg from the folder it starts in: both the row's own, on the guest's overlay.
    # The folders are named outright: the async job's side and the side that polls it may
    # take "~" from different places (HOME, or the user's entry), and then miss each other.
    home=$(mktemp -d)
    played=0
    ( cd "$home" &&
      HOME="$home" ANSIBLE_LOCAL_TEMP="$home/local-tmp" ANSIBLE_REMOTE_TEMP="$home/remote-tmp" \
          ANSIBLE_ASYNC_DIR="$home/async" ANSIBLE_CONFIG="$home/none.cfg" ANSIBLE_NOCOLOR=1 \
          ANSIBLE_PYTHON_INTERPRETER=auto_silent \
          ansible-playbook -i localhost, -c local "$playbook" -e "q5v_update_program=$cli" ) \
        >"$out/$name-ansible.log" 2>&1 || played=$?
    rm -rf "$home"
    echo "$name: ansible-playbook ended with status $played"
    grep -E '^ *"[0-9]+:[0-9]+/[0-9]+:[0-9]+: |^fatal: |^localhost +:' "$out/$name-ansible.log" || true
}

# The device "<input address>/<output address>" of the emulator with process id $1, as
# q5v-update --all names it: its client's ports, as --list gives them.
device_of() {
    local client
    client=$(client_of_pid "$1")
    [ -n "$client" ] || fail "no sequencer client of process $1: $(aconnect -l)"
    echo "$client:[0-9]+/$client:[0-9]+"
}

# The report's line for a device (a regular expression from device_of), with its text.
expect_reported() {
    local name="$1" device="$2" text="$3"
    grep -qE "^ *\"$device: $text" "$out/$name-ansible.log" \
        || fail "$name: the report does not say $device: $text: $(cat "$out/$name-ansible.log")"
}

# The emulator behind a device that completed: its flash equals the image.
expect_flash_equal() {
    local name="$1" pid="$2" status=0
    wait "$pid" || status=$?
    tail -n 3 "$out/$name-emulator.log"
    grep -q "REJECTED" "$out/$name-emulator.log" && fail "$name: $(grep -m1 REJECTED "$out/$name-emulator.log")"
    [ "$status" -eq 0 ] && grep -q "flash EQUALS" "$out/$name-emulator.log" \
        || fail "$name: the device's flash does not equal the image (status $status)"
}

# Two devices, both complete: the host passes, and the report gives each its text.
ansible_all_completed() {
    local pids=() devices=() row
    for row in ansible-ok-a ansible-ok-b; do
        start_emulator "$row" --name "Q5v Fleet ${row##*-}"
        pids+=("$emulator_pid")
        devices+=("$(device_of "$emulator_pid")")
    done
    run_playbook ansible-all-completed
    [ "$played" -eq 0 ] || fail "ansible-all-completed: status $played, expected 0: $(tail -n 20 "$out/ansible-all-completed-ansible.log")"
    grep -qE '^localhost +: .* failed=0 ' "$out/ansible-all-completed-ansible.log" \
        || fail "ansible-all-completed: the host is not counted as passed"
    expect_reported ansible-all-completed "${devices[0]}" '\\"Version update completed!\\"'
    expect_reported ansible-all-completed "${devices[1]}" '\\"Version update completed!\\"'
    expect_flash_equal ansible-ok-a "${pids[0]}"
    expect_flash_equal ansible-ok-b "${pids[1]}"
}

# Of two devices one refuses packet 3: the host fails, and the failure names that device
# with "Time out error. 3-(1)", and not the other, which completes.
ansible_packet_refused() {
    local refusing good refusing_pid good_pid failure
    start_emulator ansible-refusing --name "Q5v Fleet Refusing" --fault packet:3=FF
    refusing_pid=$emulator_pid
    refusing=$(device_of "$refusing_pid")
    start_emulator ansible-good --name "Q5v Fleet Good"
    good_pid=$emulator_pid
    good=$(device_of "$good_pid")
    run_playbook ansible-packet-refused
    [ "$played" -eq 2 ] || fail "ansible-packet-refused: status $played, expected 2 (a failed host): $(tail -n 20 "$out/ansible-packet-refused-ansible.log")"
    grep -qE '^localhost +: .* failed=1 ' "$out/ansible-packet-refused-ansible.log" \
        || fail "ansible-packet-refused: the host is not counted as failed"
    failure=$(grep '^fatal: \[localhost\]: FAILED!' "$out/ansible-packet-refused-ansible.log" || true)
    grep -qE "Not completed: $refusing: \\\\\"Time out error\. 3-\(1\)\\\\\"" <<<"$failure" \
        || fail "ansible-packet-refused: the failure does not name $refusing with 3-(1): $failure"
    ! grep -qE "$good" <<<"$failure" || fail "ansible-packet-refused: the failure names $good, which completed: $failure"
    expect_reported ansible-packet-refused "$good" '\\"Version update completed!\\"'
    kill "$refusing_pid" 2>/dev/null || true
    wait "$refusing_pid" 2>/dev/null || true
    tail -n 3 "$out/ansible-refusing-emulator.log"
    expect_flash_equal ansible-good "$good_pid"
}

ansible_rows() {
    ansible_all_completed
    ansible_packet_refused
}
