# The local run's pieces each run in a session of their own and are stopped as whole process groups: npm and the
# node it starts go together. Sourced by run.sh and stand-ins.sh.

# Sends TERM to each group and returns once none of their processes is left: a group's leader may end before the
# servers it started have closed their ports. What is still there after 30 s gets KILL.
stop_groups() {
  local pgid tries
  for pgid in "$@"; do kill -TERM -- "-$pgid" 2>/dev/null || true; done
  wait "$@" 2>/dev/null || true
  for ((tries = 0; tries < 300; tries++)); do
    groups_alive "$@" || return 0
    sleep 0.1
  done
  for pgid in "$@"; do kill -KILL -- "-$pgid" 2>/dev/null || true; done
}

# Whether any of the groups still holds a process that has not ended (a zombie has).
groups_alive() {
  ps -eo pgid=,stat= | awk -v groups=" $* " 'index(groups, " " $1 " ") && $2 !~ /^Z/ { alive = 1 } END { exit !alive }'
}
