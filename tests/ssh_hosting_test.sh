#!/usr/bin/env bash
# jixgen as the only program of an SSH account, set up as docs/hosting.md
# says (its commands, sshd, PAM, settings and HAProxy files are taken from
# there), on private sshds at free loopback ports with their own host key,
# configuration, throw-away client key and accounts. Then, through `ssh -tt`
# clients in pseudo-terminals (tools/ssh_applicants.cpp):
#   - an ordinary local account cannot become the applicants' account;
#   - 24 applicants at once through the worked example at the normal pace,
#     each delivered into new/ with its record and a start and an end line in
#     the log, and one more whose client is killed inside a role
#     questionnaire (delivered as a hang-up with its finished section);
#   - one who stops typing, with idle_timeout = 3; one whose jixgen is
#     killed with SIGKILL (its run stays in tmp/);
#   - two whose clients send ACCESSIBLE=1: plain lines, no escape byte,
#     the worked example answered a line at a time and delivered;
#   - an inbox that cannot take a folder and one nearly full: one line to the
#     applicant and one in the log each;
#   - a burst of 100 connections at once, from 100 addresses: none dropped;
#     and past MaxStartups, what the applicant's ssh says;
#   - `ssh -N`, which starts no jixgen: the connection is closed; a client
#     that stops answering mid-run: dropped, its run delivered as a hang-up;
#   - a guest without a key; the client's own command and forwardings
#     refused; the staff take the runs and tidy the inbox;
#   - two hosts behind a real HAProxy, sharing one inbox, 24 applicants each,
#     every session in a pid namespace of its own (so the jixgen processes
#     share their process ids): no run folder collides; the balancer's limit
#     per source holds.
# Needs root (accounts, sshd, mounts, namespaces). Prints the figures; exit
# code 0 when all held.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$top/scripts/ensure-packages.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "ssh_hosting_test: needs root (it makes accounts and runs sshd)" >&2
  exit 1
fi
ensure_packages openssh-server openssh-client passwd login util-linux bsdutils procps haproxy systemd \
  cmake g++ make pkg-config libgtest-dev libvterm-dev binutils
cd "$top"
cmake --preset default >/dev/null
cmake --build --preset default --target jixgen jixgen-login ssh_applicants >/dev/null
build="$top/build"

id=$$
user="jixapply$id"
group="jixstaff$id"
staff="jixstaffer$id"
tryer="jixlocal$id"
work="$(mktemp -d /tmp/jxs-XXXXXX)"
chmod 755 "$work"
service="jixsshd$id" # sshd's PAM service is its program's name
pids=()
mounted=""

cleanup() {
  set +e
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null && kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  for pid in $(pgrep -u "$user"); do kill -KILL "$pid"; done 2>/dev/null
  [ -n "$mounted" ] && umount "$mounted"
  rm -f "/etc/pam.d/$service"
  userdel --remove "$user" 2>/dev/null
  userdel "$staff" 2>/dev/null
  userdel "$tryer" 2>/dev/null
  groupdel "$group" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/sshd.log" ] && echo "sshd's last words:" >&2 && tail -n 8 "$work/sshd.log" >&2
  exit 1
}

# The docs' paths and names, as this test has them.
prefix="$work/usr/local"
bin="$prefix/bin/jixgen"
config="$work/etc/jixgen/jixgen.conf"
inbox="$work/srv/jixgen/inbox"
log="$work/var/log/jixgen/runs.log"
dropin="$work/etc/ssh/sshd_config.d/jixgen.conf"
# The guide starts from the package (/usr/bin, /usr/sbin); this test installs
# from the source, the guide's other way, under its own prefix.
localize() {
  sed -e "s|/usr/local/bin|$prefix/bin|g" -e "s|/usr/bin/jixgen|$prefix/bin/jixgen|g" \
    -e "s|/usr/sbin/jixgen-login|$prefix/sbin/jixgen-login|g" -e "s|/etc/jixgen|$work/etc/jixgen|g" \
    -e "s|/srv/jixgen|$work/srv/jixgen|g" -e "s|/var/log/jixgen|$work/var/log/jixgen|g" \
    -e "s|/home/apply|/home/$user|g" -e "s|\bapply\b|$user|g" -e "s|\bjixstaff\b|$group|g" \
    -e "s|\balice\b|$staff|g"
}
# The text of the first fenced block after the first line that holds the text.
docs_block() {
  awk -v name="$1" 'found && /^```/ { if (inside) exit; inside = 1; next }
                    inside { print }
                    !found && index($0, name) { found = 1 }' "$top/docs/hosting.md"
}
# The text of the here-document that writes the file.
docs_heredoc() {
  awk -v name="$1" 'index($0, "cat > " name " <<") { inside = 1; next }
                    inside && /^EOF$/ { exit }
                    inside { print }' "$top/docs/hosting.md"
}
run_docs() { # what the block after the text says to run
  local text
  text="$(docs_block "$1" | localize)"
  [ -n "$text" ] || fail "docs/hosting.md: no commands after \"$1\""
  bash -euo pipefail -c "$text" || fail "docs/hosting.md: the commands after \"$1\" failed: $text"
}

# 1. The programs, installed as the docs say, under this test's prefix.
docs_block "Build and install them" | grep -q '^cmake --install build --strip$' ||
  fail "docs/hosting.md: no cmake --install --strip"
cmake --install build --strip --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/jixgen" ] && [ -x "$prefix/sbin/jixgen-login" ] || fail "cmake --install left out a program"
# Read with readelf, which fails loudly where it is missing or cannot read
# the program, so that this check never passes for want of a tool.
sections="$(readelf -S -W "$bin")" || fail "readelf cannot read $bin"
grep -q ' \.text ' <<<"$sections" || fail "readelf shows no .text in $bin"
grep -qE ' \.(symtab|debug_info) ' <<<"$sections" && fail "--strip left the symbols in"

# 2. The accounts, as the docs make them (the staff member is made first, as
# an existing user is), and an ordinary local user who is not staff.
useradd --no-create-home --shell /usr/sbin/nologin "$staff"
useradd --no-create-home --shell /bin/sh "$tryer"
run_docs "One account for all applicants"
home="$(getent passwd "$user" | cut -d: -f6)"
[ "$(getent passwd "$user" | cut -d: -f7)" = "$prefix/sbin/jixgen-login" ] || fail "the account's shell"
id -nG "$staff" | grep -qw "$group" || fail "the staff member is not in the group"
ssh-keygen -q -t ed25519 -N "" -C "throw-away applicant key" -f "$work/client_key"
cp "$work/client_key.pub" "$work/applicant-keys.pub"
(cd "$work" && run_docs "its own line in the")
# The guest board's PAM line, in a PAM file of this test's sshd of its own.
pam_line="$(docs_block "this line, put first in that file" | localize)"
grep -q "pam_succeed_if.so quiet user = $user\$" <<<"$pam_line" || fail "docs/hosting.md: no PAM line for the guest"
printf '%s\n@include sshd\n' "$pam_line" >"/etc/pam.d/$service"

# No local user can become the account: su meets the locked password.
out="$(printf '\n' | timeout 20 runuser -u "$tryer" -- env SHELL=/bin/sh script -qec "su $user -c id" /dev/null 2>&1 || true)"
if grep -q "uid=$(id -u "$user")" <<<"$out"; then fail "su let a local user become the account: $out"; fi
grep -qi "authentication failure" <<<"$out" || fail "su did not refuse as expected: $out"
echo "an ordinary local account's su to the applicants' account failed: $(tr -d '\r' <<<"$out" | tail -n 1)"

# 3. The inbox.
run_docs "the staff group may read and tidy it"
[ -d "$inbox/new" ] && [ -d "$inbox/cur" ] && [ -d "$inbox/tmp" ] || fail "docs/hosting.md: the inbox was not made"

# 4. The settings (the pace and the idle timeout change per round below; the
# log goes to a file the test reads).
install -d -m 755 "$(dirname "$config")"
docs_heredoc /etc/jixgen/jixgen.conf | localize >"$config.docs"
grep -q "^inbox = $inbox\$" "$config.docs" || fail "docs/hosting.md: no settings file found"
grep -q "^inbox_min_free = 64 MiB\$" "$config.docs" || fail "docs/hosting.md: no inbox_min_free"
run_docs "be able to write there"
settings() { # pace, idle timeout[, inbox]
  grep -v -e '^idle_timeout' -e '^log' -e '^inbox =' "$config.docs" >"$config"
  printf 'pace = %s\nidle_timeout = %s\nlog = %s\ninbox = %s\n' "$1" "$2" "$log" "${3:-$inbox}" >>"$config"
}
logged() { grep -c -F -e "$1" "$log" 2>/dev/null || true; }

# 5. sshd: the docs' file, included by a configuration of this test's own
# (the port, the host key, nobody else let in, a server locale of C). The
# unused-connection timeout and the alive checks are shortened so that the
# test need not wait.
install -d "$(dirname "$dropin")"
docs_block /etc/ssh/sshd_config.d/jixgen.conf | localize |
  sed -e 's/^\( *UnusedConnectionTimeout\) .*/\1 2/' -e 's/^ClientAliveInterval .*/ClientAliveInterval 1/' \
    -e 's/^ClientAliveCountMax .*/ClientAliveCountMax 2/' >"$dropin"
grep -q "^ClientAliveInterval 1\$" "$dropin" && grep -q "^ClientAliveCountMax 2\$" "$dropin" ||
  fail "docs/hosting.md: no alive checks"
grep -q "ForceCommand $bin\$" "$dropin" || fail "docs/hosting.md: no sshd configuration found"
grep -q "^PerSourceMaxStartups " "$dropin" || fail "docs/hosting.md: no PerSourceMaxStartups"
ssh-keygen -q -t ed25519 -N "" -f "$work/host_key"
ln -s /usr/sbin/sshd "$work/$service"
# sshd's privilege separation folder stays: another sshd (another run of
# this test, say) may need it after this one is over.
install -d -m 755 /run/sshd
sshd_config() { # port, drop-in file
  cat <<EOF
ListenAddress 127.0.0.1
Port $1
HostKey $work/host_key
PidFile none
UsePAM yes
PrintMotd no
PrintLastLog no
AllowUsers $user
SetEnv LC_ALL=C LANG=C
Include $2
EOF
}
sshd_pid=""
start_sshd() { # port
  sshd_config "$1" "$dropin" >"$work/sshd_config"
  "$work/$service" -t -f "$work/sshd_config" || fail "sshd -t"
  "$work/$service" -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 100); do
    grep -q "Server listening" "$work/sshd.log" && return 0
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$sshd_pid" 2>/dev/null
  wait "$sshd_pid" 2>/dev/null
  sshd_pid=""
  return 1
}
listening() { # port: something listens on it (read from the kernel's table, no connection made)
  local hex
  hex=$(printf ':%04X' "$1")
  local tables=(/proc/net/tcp)
  [ -r /proc/net/tcp6 ] && tables+=(/proc/net/tcp6)
  awk -v port="$hex" '$4 == "0A" && substr($2, length($2) - 4) == port { found = 1 } END { exit !found }' \
    "${tables[@]}"
}
# A port below the kernel's range for outgoing connections, which this
# test's hundreds of loopback connections (and their TIME_WAITs) fill, not
# listened on, and not given out before: in $free.
used_ports=" "
free=""
free_port() {
  local low
  low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range)
  [ "$low" -gt 12000 ] || low=61000
  for _ in $(seq 100); do
    free=$((10000 + RANDOM % (low - 10000)))
    [[ "$used_ports" == *" $free "* ]] || listening "$free" || break
  done
  used_ports+="$free "
}
port=""
for _ in $(seq 20); do
  free_port
  candidate=$free
  if start_sshd "$candidate"; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || fail "sshd would not start: $(cat "$work/sshd.log")"
pids+=("$sshd_pid")
"$work/$service" -T -f "$work/sshd_config" -C "user=$user,host=board.example,addr=192.0.2.1" |
  grep -i -E '^(forcecommand|permittty|disableforwarding|unusedconnectiontimeout|maxstartups|acceptenv)' \
    >"$work/effective"
grep -q "^permittty yes" "$work/effective" && grep -q "^disableforwarding yes" "$work/effective" &&
  grep -q "^acceptenv ACCESSIBLE" "$work/effective" &&
  grep -q "^forcecommand $bin" "$work/effective" && grep -q "^unusedconnectiontimeout 2" "$work/effective" &&
  grep -q "^maxstartups 200:30:400" "$work/effective" || fail "the configuration does not hold: $(cat "$work/effective")"

echo "ssh_hosting_test: sshd on 127.0.0.1:$port, account $user, inbox $inbox"
printf '[127.0.0.1]:%s %s\n' "$port" "$(cut -d' ' -f1-2 "$work/host_key.pub")" >"$work/known_hosts"
options=(-F /dev/null -o UserKnownHostsFile="$work/known_hosts" -o StrictHostKeyChecking=yes -o BatchMode=yes
  -o LogLevel=ERROR)
key=(-o IdentitiesOnly=yes -i "$work/client_key")
with_key=(ssh -tt "${options[@]}" -p "$port" "${key[@]}" "$user@127.0.0.1")
# Applicants at once come from addresses of their own, as PerSourceMaxStartups expects.
each=(ssh -tt "${options[@]}" -p "$port" "${key[@]}" -b "127.0.3.{n}" "$user@127.0.0.1")
guest=(ssh -tt "${options[@]}" -p "$port" -o PubkeyAuthentication=no -o PreferredAuthentications=password
  "$user@127.0.0.1")
uid="$(id -u "$user")"
applicants() { # mode, count, client...
  local mode=$1 count=$2
  shift 2
  "$build/ssh_applicants" "$mode" "$count" "$inbox" "$uid" "$sshd_pid" -- "$@"
}
runs() { find "$inbox/$1" -mindepth 1 -maxdepth 1 -type d | wc -l; }
started=$SECONDS

# 24 at once, fades and all, one more killed half-way: what an applicant
# costs on the wire, in memory and in CPU. Each is delivered with its record
# and has a start and an end line in the log.
settings 100 0
applicants halfway 24 "${each[@]}" || fail "24 applicants at once"
[ "$(runs new)" -eq 25 ] && [ "$(runs tmp)" -eq 0 ] || fail "expected 25 runs in new/, found $(runs new), $(runs tmp) in tmp/"
for folder in "$inbox"/new/*; do
  ref="$(basename "$folder")"
  grep -q "^ref = $ref\$" "$folder/run" || fail "the record of $ref: $(cat "$folder/run")"
  [ "$(logged "run $ref started: client 127.0.3.")" -eq 1 ] &&
    [ "$(logged "run $ref ended: ")" -eq 1 ] || fail "the log lacks a start or an end of $ref: $(cat "$log")"
done
[ "$(logged " ended: finished, exit code 0, 97 lines, ")" -eq 24 ] &&
  [ "$(logged " ended: hang-up, exit code 255, ")" -eq 1 ] || fail "the log's end lines: $(cat "$log")"
echo "25 runs delivered into new/, each with its record and a start and an end line in the log"

# The run record: every key it holds is documented in docs/hosting.md, in
# the documented order, and reads back as the run went.
documented="$(awk '/^## The run record/ { on = 1; next } /^## / { on = 0 }
                   on && /^\| `/ { split($0, f, "`"); print f[2] }' "$top/docs/hosting.md")"
record="$(ls -d "$inbox"/new/* | head -n 1)/run"
order="$(cut -d' ' -f1 "$record")"
[ "$(grep -x -F -f <(echo "$order") <<<"$documented")" = "$order" ] || fail "record keys not as documented: $order"
grep -q "^ended = finished\$" "$record" && grep -q "^file = QX-JIX.APP\$" "$record" &&
  grep -q "^lines = 97\$" "$record" && grep -q "^bytes = $(stat -c %s "$(dirname "$record")/QX-JIX.APP")\$" "$record" &&
  grep -q "^client_address = 127.0.3.[0-9]*\$" "$record" && grep -q "^host = $(hostname)\$" "$record" ||
  fail "the record does not read back as the run went: $(cat "$record")"

# One who stops typing; one whose jixgen is killed outright.
settings 0 3
applicants idle 1 "${with_key[@]}" || fail "the idle applicant"
applicants sigkill 1 "${with_key[@]}" || fail "the applicant whose jixgen was killed"
[ "$(runs tmp)" -eq 1 ] || fail "the killed run is not in tmp/"
echo "an idle run was delivered as idle; a run killed with SIGKILL stayed in tmp/ with its section"
rm -r "$inbox"/tmp/*

# Accessible mode asked for by the client, as docs/hosting.md shows: plain
# lines, the worked example answered a line at a time, delivered as any run.
settings 0 0
before=$(logged " ended: finished, exit code 0, 97 lines, ")
accessible=(ssh -tt "${options[@]}" -o SetEnv=ACCESSIBLE=1 -p "$port" "${key[@]}" -b "127.0.5.{n}" "$user@127.0.0.1")
applicants accessible 2 "${accessible[@]}" || fail "applicants in accessible mode"
[ $(($(logged " ended: finished, exit code 0, 97 lines, ") - before)) -eq 2 ] ||
  fail "the log's end lines of the accessible runs: $(tail -n 4 "$log")"
echo "2 applicants with ssh -o SetEnv=ACCESSIBLE=1: plain lines without an escape byte, their runs delivered"

left=$(pgrep -c -u "$user" -x jixgen || true)
[ "$left" -eq 0 ] || fail "$left jixgen processes left behind"
echo "no jixgen process left behind"

# An inbox that cannot take a run, and one nearly full: the applicant gets
# one line that tells nothing of the server, the log one line with why.
refused() { # what the log says
  local out code=0 before told="jixgen: the group cannot take applications just now"
  before=$(logged "refused: ")
  out="$("${with_key[@]}" </dev/null 2>&1)" || code=$?
  out="$(tr -d '\r' <<<"$out")"
  [ "$code" -eq 1 ] && [ "$out" = "$told" ] || fail "expected one line \"$told\", got $code: $out"
  [ $(($(logged "refused: ") - before)) -eq 1 ] && [ "$(logged "refused: $1 (client 127.0.0.1 port ")" -ge 1 ] ||
    fail "the log did not get one line for: $1"
}
settings 0 0
chmod 0550 "$inbox/tmp"
refused "cannot make a folder for this run in the inbox $inbox: Permission denied"
chmod 2770 "$inbox/tmp"
full="$work/srv/full"
install -d -o "$user" -g "$group" -m 2770 "$full"
if mount -t tmpfs -o size=16m,mode=2770,uid="$uid",gid="$(getent group "$group" | cut -d: -f3)" tmpfs "$full"; then
  mounted="$full"
  settings 0 0 "$full"
  refused "the inbox $full has 16 MiB free, less than inbox_min_free (64 MiB)"
  umount "$full"
  mounted=""
else
  echo "no tmpfs could be mounted here: a limit above the disk's free space stands in for a full disk"
  settings 0 0
  echo "inbox_min_free = 1024 GiB" >>"$config"
  refused "the inbox $inbox has $(($(stat -f -c '%a * %S' "$inbox") / 1048576)) MiB free, less than inbox_min_free (1048576 MiB)"
fi
settings 0 0
echo "an unwritable inbox and a nearly full one were one line to the applicant (no path) and one in the log each"

# A burst of 100 connections at once, each from an address of its own (as
# applicants are): the documented limits drop none. jixgen answers each
# (there is no terminal) with exit code 1; a dropped connection is 255.
burst_start=$SECONDS
for n in $(seq 100); do
  ssh -T "${options[@]}" -p "$port" "${key[@]}" -b "127.0.1.$n" "$user@127.0.0.1" </dev/null \
    >/dev/null 2>"$work/burst.$n" &
  burst[n]=$!
done
dropped=0
for n in $(seq 100); do
  code=0
  wait "${burst[n]}" || code=$?
  [ "$code" -eq 1 ] || dropped=$((dropped + 1))
done
[ "$dropped" -eq 0 ] || fail "$dropped of a burst of 100 connections were dropped: $(cat "$work"/burst.* | sort | uniq -c)"
echo "a burst of 100 connections at once: none dropped ($((SECONDS - burst_start)) s)"

# ssh -N starts no jixgen: the unused connection is closed all the same.
n_start=$(date +%s%N)
code=0
timeout 30 ssh -N "${options[@]}" -p "$port" "${key[@]}" "$user@127.0.0.1" </dev/null 2>"$work/n.err" || code=$?
n_took=$((($(date +%s%N) - n_start) / 1000000))
[ "$code" -eq 255 ] || fail "ssh -N was not closed by the server: $code $(cat "$work/n.err")"
echo "ssh -N: the connection was closed by the server after $n_took ms"

# A client that stops answering (a laptop closed mid-run) is dropped by the
# alive checks, and its run delivered as at a hang-up.
applicants silent 1 "${with_key[@]}" || fail "the client that stopped answering"

# sshd still serves: a new applicant on the guest login, no key.
applicants whole 1 "${guest[@]}" || fail "a new applicant on the guest login"

# Step 5: whatever the client asks for, it gets jixgen (here without a terminal, so
# jixgen says it needs one) and no forwarding.
plain=(ssh -T "${options[@]}" -p "$port" "${key[@]}")
code=0
"${plain[@]}" "$user@127.0.0.1" cat /etc/passwd </dev/null >"$work/asked.out" 2>"$work/asked.err" || code=$?
[ "$code" -eq 1 ] && grep -q "^jixgen: standard input is not a terminal" "$work/asked.err" ||
  fail "a command of the client's own ran: $code $(cat "$work/asked.out" "$work/asked.err")"
code=0
"${plain[@]}" -o ExitOnForwardFailure=yes -R 127.0.0.1:0:127.0.0.1:"$port" "$user@127.0.0.1" \
  </dev/null >/dev/null 2>"$work/forward.err" || code=$?
[ "$code" -eq 255 ] && grep -q "forwarding failed" "$work/forward.err" ||
  fail "a forwarding was let through: $code $(cat "$work/forward.err")"
# A closed group has no PAM line: keys only.
echo "@include sshd" >"/etc/pam.d/$service"
code=0
"${guest[@]}" >/dev/null 2>"$work/guest.err" </dev/null || code=$?
[ "$code" -eq 255 ] && grep -q "Permission denied" "$work/guest.err" || fail "a guest got in without the PAM line: $code"
code=0
"${plain[@]}" "$user@127.0.0.1" </dev/null >/dev/null 2>&1 || code=$?
[ "$code" -eq 1 ] || fail "the key no longer logs in without the PAM line: $code"
echo "the client's own command, a forwarding and, for a closed group, a login without a key were refused"

# 9. The staff take the new runs into cur/ and tidy: the group reads every
# file, retention deletes only what was taken, nobody else looks in.
folder="$(ls -d "$inbox"/new/* | head -n 1)"
[ "$(stat -c '%a %G' "$folder")" = "2770 $group" ] || fail "a run folder is $(stat -c '%a %G' "$folder")"
[ "$(stat -c '%a %G' "$folder/QX-JIX.APP")" = "660 $group" ] || fail "a file is $(stat -c '%a %G' "$folder/QX-JIX.APP")"
[ "$(stat -c '%a %G' "$folder/run")" = "660 $group" ] || fail "a record is $(stat -c '%a %G' "$folder/run")"
taken=$(runs new)
# Taken by hand, as the docs' line does it, for each run by its name.
take_line="$(docs_block "Any of these:" | localize | grep ' mv new/REF cur/' | sed -e 's/ *#.*//' || true)"
[ -n "$take_line" ] || fail "docs/hosting.md: no line that takes a run by hand"
for ref in $(ls "$inbox/new"); do
  runuser -u "$staff" -- bash -c "${take_line//REF/$ref}" || fail "the staff cannot take $ref: $take_line"
done
[ "$(runs new)" -eq 0 ] && [ "$(runs cur)" -eq "$taken" ] || fail "the runs were not all taken"
install -d -o "$staff" "$work/staff/applications"
runuser -u "$staff" -- cp -r "$inbox/cur/." "$work/staff/applications/" || fail "the staff cannot copy cur/"
[ "$(find "$work/staff/applications" -name QX-JIX.APP | wc -l)" -eq "$taken" ] || fail "the copy is not whole"
old="$(ls -d "$inbox"/cur/* | head -n 1)"
touch -d "31 days ago" "$old"
while read -r line; do
  runuser -u "$staff" -- bash -c "$line" || fail "the staff cannot tidy the inbox: $line"
done < <(docs_block "Retention deletes only what was taken" | localize)
[ ! -e "$old" ] && [ "$(runs cur)" -eq $((taken - 1)) ] || fail "retention did not delete just the old taken run"
if runuser -u nobody -- ls "$inbox" >/dev/null 2>&1; then fail "another account can look into the inbox"; fi
echo "the staff took $taken runs into cur/ and tidied them; nobody else could look in"

# 11. Two hosts behind HAProxy, sharing the inbox. Each host is an sshd in a
# UTS namespace of its own (its own host name), started for each connection
# in a pid namespace of its own, so that every session's jixgen has the same
# process id, as on hosts whose sessions run in containers.
sed -e 's/^PerSourceMaxStartups .*/PerSourceMaxStartups none/' "$dropin" >"$dropin.lb"
# Each is started until it listens, on a fresh port should the one chosen
# be taken meanwhile; started_pid is what was started.
started_pid=""
start_until_listening() { # port, log, command...
  local port=$1 log=$2
  shift 2
  "$@" 2>"$log" &
  started_pid=$!
  for _ in $(seq 200); do
    listening "$port" && kill -0 "$started_pid" 2>/dev/null && return 0
    kill -0 "$started_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$started_pid" 2>/dev/null
  wait "$started_pid" 2>/dev/null
  return 1
}
start_host() { # name; sets the host's port in port_of_NAME
  local candidate
  for _ in $(seq 10); do
    free_port
    candidate=$free
    sshd_config "$candidate" "$dropin.lb" >"$work/sshd_config.$1"
    if start_until_listening "$candidate" "$work/$1.log" unshare --uts bash -c "hostname $1 && exec \
        systemd-socket-activate -l 127.0.0.1:$candidate -a --inetd \
        unshare --pid --fork $work/$service -i -e -f $work/sshd_config.$1"; then
      pids+=("$started_pid")
      printf -v "port_of_$1" '%s' "$candidate"
      return 0
    fi
  done
  return 1
}
start_host jixhost1 && start_host jixhost2 || fail "the hosts would not start: $(cat "$work"/jixhost*.log)"
p1=$port_of_jixhost1 p2=$port_of_jixhost2
docs_block "/etc/haproxy/haproxy.cfg" | grep -q "balance leastconn" &&
  docs_block "/etc/haproxy/haproxy.cfg" | grep -q "tcp-check expect string SSH-2.0" ||
  fail "docs/hosting.md: no HAProxy configuration found"
haproxy_pid=""
for _ in $(seq 10); do
  free_port
  hp=$free
  docs_block "/etc/haproxy/haproxy.cfg" | sed -e "s|bind :22|bind 127.0.0.1:$hp|" \
    -e "s|192.0.2.11:22|127.0.0.1:$p1|" -e "s|192.0.2.12:22|127.0.0.1:$p2|" >"$work/haproxy.cfg"
  haproxy -c -q -f "$work/haproxy.cfg" || fail "haproxy -c: $(haproxy -c -f "$work/haproxy.cfg" 2>&1)"
  if start_until_listening "$hp" "$work/haproxy.log" haproxy -db -f "$work/haproxy.cfg"; then
    haproxy_pid=$started_pid
    pids+=("$haproxy_pid")
    break
  fi
done
[ -n "$haproxy_pid" ] || fail "haproxy would not start: $(cat "$work/haproxy.log")"
printf '[127.0.0.1]:%s %s\n' "$hp" "$(cut -d' ' -f1-2 "$work/host_key.pub")" >>"$work/known_hosts"
before="$(ls "$inbox/new" | sort)"
lb=(ssh -tt "${options[@]}" -p "$hp" "${key[@]}" -b "127.0.2.{n}" "$user@127.0.0.1")
"$build/ssh_applicants" whole 48 "$inbox" "$uid" "$haproxy_pid" -- "${lb[@]}" || fail "48 applicants behind HAProxy"
mapfile -t made < <(comm -13 <(echo "$before") <(ls "$inbox/new" | sort))
[ "${#made[@]}" -eq 48 ] || fail "expected 48 new runs behind HAProxy, found ${#made[@]}"
on1=$(printf '%s\n' "${made[@]}" | grep -c '\.jixhost1$' || true)
on2=$(printf '%s\n' "${made[@]}" | grep -c '\.jixhost2$' || true)
pids_seen=$(printf '%s\n' "${made[@]}" | sed -e 's/.*\.P\([0-9]*\)R.*/\1/' | sort -u | tr '\n' ' ')
[ "$on1" -eq 24 ] && [ "$on2" -eq 24 ] || fail "the balancer gave $on1 and $on2 runs to the hosts"
[ "$(wc -w <<<"$pids_seen")" -le 3 ] || fail "the sessions did not share their process ids: $pids_seen"
grep -q "^host = jixhost2\$" "$inbox/new/$(printf '%s\n' "${made[@]}" | grep '\.jixhost2$' | head -n 1)/run" ||
  fail "the record does not name its host"
echo "behind HAProxy: 48 runs, $on1 on jixhost1 and $on2 on jixhost2, every jixgen with process id $pids_seen; no folder collided"
# Behind the balancer sshd sees the balancer as the client, and the balancer
# limits each source: the 11th connection in 10 s from one address is refused.
grep -q "^client_address = 127.0.0.1\$" "$inbox/new/${made[0]}/run" || fail "the record's client behind HAProxy"
for n in $(seq 12); do
  ssh -T "${options[@]}" -p "$hp" "${key[@]}" -b 127.0.4.1 "$user@127.0.0.1" </dev/null >/dev/null 2>&1 &
  limited[n]=$!
done
served=0 refused=0
for n in $(seq 12); do
  code=0
  wait "${limited[n]}" || code=$?
  case $code in 1) served=$((served + 1)) ;; 255) refused=$((refused + 1)) ;; esac
done
[ "$served" -eq 10 ] && [ "$refused" -eq 2 ] || fail "HAProxy's limit per source: $served served, $refused refused"
echo "HAProxy let 10 of 12 connections at once from one address through and refused the other 2"

# Past MaxStartups: sshd closes the connection before its greeting, and
# the applicant's ssh says so in ssh's own words, which docs/hosting.md
# quotes. One more sshd with the docs' file but a limit of 2, and two
# connections held open that never log in.
sed -e 's/^MaxStartups .*/MaxStartups 2:100:2/' "$dropin" >"$dropin.full"
full_pid=""
for _ in $(seq 10); do
  free_port
  fp=$free
  sshd_config "$fp" "$dropin.full" >"$work/sshd_config.full"
  if start_until_listening "$fp" "$work/sshd.full.log" "$work/$service" -D -e -f "$work/sshd_config.full"; then
    full_pid=$started_pid
    pids+=("$full_pid")
    break
  fi
done
[ -n "$full_pid" ] || fail "the sshd with a limit of 2 would not start: $(cat "$work/sshd.full.log")"
exec {hold1}<>"/dev/tcp/127.0.0.1/$fp" {hold2}<>"/dev/tcp/127.0.0.1/$fp"
read -r -t 10 -u "$hold1" _ && read -r -t 10 -u "$hold2" _ || fail "the held connections got no greeting"
code=0
out="$(ssh -T "${options[@]}" -o LogLevel=INFO -p "$fp" "${key[@]}" "$user@127.0.0.1" </dev/null 2>&1)" || code=$?
out="$(tr -d '\r' <<<"$out")"
exec {hold1}>&- {hold2}>&-
kill "$full_pid"
wait "$full_pid" 2>/dev/null || true
[ "$code" -eq 255 ] || fail "a connection past MaxStartups ended with $code: $out"
quoted="$(tr '\n' ' ' <"$top/docs/hosting.md")"
grep -q -e "Connection reset by peer" -e "Connection closed by" <<<"$out" && grep -qF "${out%%$'\n'*}" <<<"$quoted" ||
  fail "a connection past MaxStartups heard what docs/hosting.md does not quote: $out"
grep -q "past MaxStartups" "$work/sshd.full.log" && logged_drop=yes || logged_drop=no
echo "past MaxStartups the applicant's ssh said: $out (sshd's log at its default level named the drop: $logged_drop)"

echo "ssh_hosting_test: all held ($((SECONDS - started)) s of sessions)"
