#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Ansible example, contrib/ansible/update-q5v.yml, run with ansible-playbook over a
# local connection against fake-q5v-update's canned runs: a host passes only when every
# device's own end and the run's final end say it completed, and the report names each
# device with what it ended with.
#   ansible-test.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
q5v_require_packages "${Q5V_CONTRIB_PACKAGES[@]}"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
playbook="$here/../../contrib/ansible/update-q5v.yml"
fake="$here/fake-q5v-update"
scratch=$(mktemp -d)
q5v_at_exit 'rm -rf "$scratch"'

# ansible-playbook writes under HOME (its temporary and async folders) and reads an
# ansible.cfg from the folder it starts in: both are kept to the scratch folder. The
# folders are named outright: the async job's side and the side that polls it may take
# "~" from different places (HOME, or the user's entry), and then miss each other.
export HOME="$scratch/home" ANSIBLE_LOCAL_TEMP="$scratch/local-tmp" ANSIBLE_REMOTE_TEMP="$scratch/remote-tmp"
export ANSIBLE_ASYNC_DIR="$scratch/async" ANSIBLE_CONFIG="$scratch/none.cfg" ANSIBLE_NOCOLOR=1
export ANSIBLE_PYTHON_INTERPRETER=auto_silent ANSIBLE_FORCE_COLOR=0
mkdir -p "$HOME"
cd "$scratch"

# Runs the playbook on this machine with the extra variables given (JSON); leaves its
# output in $scratch/<name>.log and its status in $played.
play() {
    local name="$1" vars="$2"
    shift 2
    played=0
    ansible-playbook -i localhost, -c local "$playbook" \
        -e "{\"q5v_update_program\": \"$fake\", \"q5v_update_poll\": 1}" -e "$vars" "$@" \
        >"$scratch/$name.log" 2>&1 || played=$?
}

# The line of the host's failure, which names what did not complete.
failure_of() {
    grep '^fatal: \[localhost\]: FAILED!' "$scratch/$1.log" || true
}

# run | status of ansible-playbook (0: the host passed, 2: it failed) | text the report
# must hold | text the failure must hold ("" when there is none) | text it must not hold
cases=(
    'all-completed|0|128:0/128:1: \"Version update completed!\"|||'
    'packet-refused|2|128:0/128:1: \"Time out error. 3-(1)\" The device refused a data packet|Not completed: 128:0/128:1: \"Time out error. 3-(1)\" The device refused|129:0/129:1'
    'no-q5v|2||status 5 (no_device): No Q5v answered|Not completed'
    'no-final-end|2|129:0/129:1: no end event|no final end event (exit status 139): Segmentation fault. Not completed: 129:0/129:1: no end event|128:0/128:1'
    'final-contradicted|2|129:0/129:1: Stopped during the update|counted 2 of 2 devices completed, but 1 of 2 ended so. Not completed: 129:0/129:1: Stopped|128:0/128:1'
    'stray-line|2||a line that is not a JSON event, so its run cannot be read: Updating through input 128:0|'
)
for case in "${cases[@]}"; do
    IFS='|' read -r run status reported failure absent <<<"$case"
    play "$run" "{\"q5v_update_options\": [\"$run\"]}"
    log="$scratch/$run.log"
    [ "$played" -eq "$status" ] || fail "$run: ansible-playbook ended with status $played, expected $status: $(tail -n 15 "$log")"
    if [ "$status" -eq 0 ]; then
        grep -q 'localhost *: .* failed=0 ' "$log" || fail "$run: the host is not counted as passed: $(tail -n 3 "$log")"
        [ -z "$(failure_of "$run")" ] || fail "$run: the host failed: $(failure_of "$run")"
    else
        grep -q 'localhost *: .* failed=1 ' "$log" || fail "$run: the host is not counted as failed: $(tail -n 3 "$log")"
        grep -qF -- "$failure" <<<"$(failure_of "$run")" || fail "$run: the failure does not say \"$failure\": $(failure_of "$run")"
    fi
    [ -z "$reported" ] || grep -qF -- "$reported" "$log" || fail "$run: the report does not say \"$reported\": $(cat "$log")"
    [ -z "$absent" ] || ! grep -qF -- "$absent" <<<"$(failure_of "$run")" || fail "$run: the failure names \"$absent\": $(failure_of "$run")"
    ok "$run: ansible-playbook status $played${failure:+, \"$failure\"}"
done

# The program and its options reach the host as words, never through a shell.
export FAKE_Q5V_ARGV="$scratch/argv"
play argv '{"q5v_update_options": ["all-completed", "$(touch injected); x", "a  b"]}'
[ "$played" -eq 0 ] || fail "argv: ansible-playbook ended with status $played: $(tail -n 15 "$scratch/argv.log")"
printf '%s\n' --all --json all-completed '$(touch injected); x' 'a  b' | cmp -s - "$FAKE_Q5V_ARGV" \
    || fail "argv: the program got other words: $(cat "$FAKE_Q5V_ARGV")"
[ ! -e injected ] && [ ! -e "$HOME/injected" ] || fail "argv: an option went through a shell"
ok "argv: the options arrive word for word"

# A program that is not there: the host fails, saying why.
play missing-program "{\"q5v_update_program\": \"$scratch/no-such-q5v-update\"}"
[ "$played" -eq 2 ] || fail "missing-program: ansible-playbook ended with status $played, expected 2: $(tail -n 15 "$scratch/missing-program.log")"
grep -qF "no final end event (exit status 2): [Errno 2] No such file" <<<"$(failure_of missing-program)" \
    || fail "missing-program: the failure does not say the program is missing: $(failure_of missing-program)"
ok "missing-program: the host fails"

# Check mode runs no update: there is no dry run of one.
rm -f "$FAKE_Q5V_ARGV"
play check-mode '{"q5v_update_options": ["all-completed"]}' --check
[ "$played" -eq 0 ] || fail "check-mode: ansible-playbook ended with status $played: $(tail -n 15 "$scratch/check-mode.log")"
[ ! -e "$FAKE_Q5V_ARGV" ] || fail "check-mode: the program ran: $(cat "$FAKE_Q5V_ARGV")"
ok "check-mode: nothing ran"
unset FAKE_Q5V_ARGV

# An update still running when the time given runs out: the host fails, saying so, and
# Ansible ends the program (the README says so). Its watcher on the host does that a few
# seconds after the playbook has given up, and only while its async folder is there.
export FAKE_Q5V_PID="$scratch/pid"
play hangs '{"q5v_update_options": ["hangs"], "q5v_update_timeout": 3}'
[ "$played" -eq 2 ] || fail "hangs: ansible-playbook ended with status $played, expected 2: $(tail -n 15 "$scratch/hangs.log")"
grep -qF "no final end event" <<<"$(failure_of hangs)" && grep -qF "did not complete within" <<<"$(failure_of hangs)" \
    || fail "hangs: the failure does not say the time ran out: $(failure_of hangs)"
hung=$(cat "$FAKE_Q5V_PID")
if ! q5v_poll_within 300 q5v_ended "$hung"; then
    kill "$hung"
    fail "hangs: the program still ran 30 s after its time ran out"
fi
ok "hangs: the host fails when the time runs out, and the program is ended"

echo "PASS: the Ansible example"
