# Sourced by the bench scripts: everything a script makes it undoes on the
# way out, the last made first. Add the command that undoes a thing to
# `undo` as soon as the thing is made.
undo=()
cleanup() {
  local i
  for ((i = ${#undo[@]} - 1; i >= 0; i--)); do
    eval "${undo[i]}" || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
