#!/usr/bin/env bash
# The end-to-end tests leave no process running when they end: a case ended
# for the next, also one whose shell ignores hangups (as under nohup), a
# terminal that hung up while its program still ran, and a case still open
# when its test ends leave neither the program nor its terminal's shell or
# sleep behind.
source "$(dirname "$0")/lib/harness.sh" "$1"

nested=$E2E_WORK/nested
mkdir "$nested"
cat >"$E2E_WORK/cases.sh" <<'CASES'
source "$HARNESS" "$1"
e2e_image disk.img $((32 * 1024 * 1024))
for before in true "trap '' HUP"; do
  E2E_BEFORE=$before e2e_start disk.img
  e2e_wait_at 14 3 "80h (C:\\)"
  e2e_keys Escape
  e2e_expect_clean_end
  e2e_next_case
done

# The program finishes its run as an abort once its terminal is gone.
e2e_start disk.img
e2e_start_long_run
pid=$(e2e_program_pid)
tmux -L "$E2E_SOCKET" kill-server
while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
sleep 1
e2e_next_case

E2E_BEFORE="trap '' HUP" e2e_start disk.img
e2e_wait_at 14 3 "80h (C:\\)"
CASES
HARNESS="$(dirname "$0")/lib/harness.sh" TMPDIR=$nested bash "$E2E_WORK/cases.sh" "$E2E_BUILD" ||
  e2e_fail "the nested cases failed"

# Every process of the nested cases stood in a work directory under $nested.
left_behind() {
  local process folder
  for process in /proc/[0-9]*; do
    folder=$(readlink "$process/cwd" 2>/dev/null) || continue
    [[ "$folder" == "$nested"/* ]] && echo "${process#/proc/} $(tr '\0' ' ' <"$process/cmdline")"
  done
  return 0
}
deadline=$((SECONDS + 5))
while [ -n "$(left_behind)" ]; do
  [ $SECONDS -lt $deadline ] || e2e_fail "processes left behind: $(left_behind)"
  sleep 0.1
done
echo "passed"
