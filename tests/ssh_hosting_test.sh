#!/usr/bin/env bash
# jixgen as the login program of an SSH account, set up as docs/hosting.md
# says (its sshd and settings files are taken from there), on a private sshd
# at a free loopback port with its own host key, configuration, throw-away
# client key and accounts. Then, through `ssh -tt` clients in
# pseudo-terminals (tools/ssh_applicants.cpp):
#   - 24 applicants at once through the worked example at the normal pace,
#     with the same initials and answers of their own, and one more whose
#     client is killed inside a role questionnaire;
#   - one who stops typing, with idle_timeout = 3;
#   - a new applicant on the guest login without a key once all that is over,
#     with no jixgen left behind; the staff collect the files.
# Needs root (accounts, sshd). Prints the figures; exit code 0 when all held.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$top/scripts/ensure-packages.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "ssh_hosting_test: needs root (it makes accounts and runs sshd)" >&2
  exit 1
fi
ensure_packages openssh-server openssh-client passwd procps cmake g++ make pkg-config libgtest-dev libvterm-dev
cd "$top"
cmake --preset default >/dev/null
cmake --build --preset default --target jixgen ssh_applicants >/dev/null
build="$top/build"

id=$$
user="jixapply$id"
group="jixstaff$id"
staff="jixstaffer$id"
work="$(mktemp -d /tmp/jxs-XXXXXX)"  # short: the closing line shows the folder whole
chmod 755 "$work"
sshd_pid=""
made_run_sshd=""

cleanup() {
  set +e
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
  for pid in $(pgrep -u "$user"); do kill -KILL "$pid"; done 2>/dev/null
  userdel --remove "$user" 2>/dev/null
  userdel "$staff" 2>/dev/null
  groupdel "$group" 2>/dev/null
  rm -rf "$work"
  [ -n "$made_run_sshd" ] && rmdir /run/sshd 2>/dev/null
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The docs' paths and names, as this test has them.
bin="$work/usr/local/bin/jixgen"
config="$work/etc/jixgen/jixgen.conf"
inbox="$work/srv/jixgen/inbox"
dropin="$work/etc/ssh/sshd_config.d/jixgen.conf"
localize() {
  sed -e "s|/usr/local/bin/jixgen|$bin|g" -e "s|/etc/jixgen/jixgen.conf|$config|g" \
    -e "s|/srv/jixgen/inbox|$inbox|g" -e "s|Match User apply|Match User $user|"
}
# The text of the first fenced block after the line that names the file.
docs_block() {
  awk -v name="$1" 'found && /^```/ { if (inside) exit; inside = 1; next }
                    inside { print }
                    index($0, name) { found = 1 }' "$top/docs/hosting.md"
}
# The text of the here-document that writes the file.
docs_heredoc() {
  awk -v name="$1" 'index($0, "cat > " name " <<") { inside = 1; next }
                    inside && /^EOF$/ { exit }
                    inside { print }' "$top/docs/hosting.md"
}

# 1. The program.
install -d "$(dirname "$bin")"
install -m 755 "$build/jixgen" "$bin"

# 2. The accounts: the applicants' (a guest without a password, and keys),
# the staff group with one member.
groupadd "$group"
useradd --create-home --shell /bin/sh --comment "JiX applications" "$user"
useradd --no-create-home --shell /usr/sbin/nologin "$staff"
usermod --append --groups "$group" "$staff"
passwd --delete "$user" >/dev/null
home="$(getent passwd "$user" | cut -d: -f6)"
ssh-keygen -q -t ed25519 -N "" -C "throw-away applicant key" -f "$work/client_key"
install -d -o "$user" -g "$user" -m 700 "$home/.ssh"
install -o "$user" -g "$user" -m 600 "$work/client_key.pub" "$home/.ssh/authorized_keys"

# 3. The inbox.
install -d -o root -g root -m 755 "$work/srv/jixgen"
install -d -o "$user" -g "$group" -m 2770 "$inbox"

# 4. The settings (the pace and the idle timeout change per round below).
install -d -m 755 "$(dirname "$config")"
docs_heredoc /etc/jixgen/jixgen.conf | localize >"$config.docs"
grep -q "^inbox = $inbox\$" "$config.docs" || fail "docs/hosting.md: no settings file found"
settings() {  # pace, idle timeout
  grep -v -e '^idle_timeout' "$config.docs" >"$config"
  printf 'pace = %s\nidle_timeout = %s\n' "$1" "$2" >>"$config"
}

# 5. sshd: the docs' file, included by a configuration of this test's own
# (the port, the host key, nobody else let in, a server locale of C).
install -d "$(dirname "$dropin")"
docs_block /etc/ssh/sshd_config.d/jixgen.conf | localize >"$dropin"
grep -q "ForceCommand .*$bin" "$dropin" || fail "docs/hosting.md: no sshd configuration found"
ssh-keygen -q -t ed25519 -N "" -f "$work/host_key"
if [ ! -d /run/sshd ]; then
  install -d -m 755 /run/sshd
  made_run_sshd=1
fi
start_sshd() {  # port
  cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $1
HostKey $work/host_key
PidFile none
UsePAM yes
PrintMotd no
PrintLastLog no
AllowUsers $user
SetEnv LC_ALL=C LANG=C
Include $dropin
EOF
  /usr/sbin/sshd -t -f "$work/sshd_config" || fail "sshd -t"
  /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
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
port=""
for _ in $(seq 20); do
  candidate=$((20000 + RANDOM % 40000))
  if start_sshd "$candidate"; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || fail "sshd would not start: $(cat "$work/sshd.log")"
/usr/sbin/sshd -T -f "$work/sshd_config" -C "user=$user,host=board.example,addr=192.0.2.1" |
  grep -i -E '^(forcecommand|permittty|disableforwarding)' >"$work/effective"
grep -q "^permittty yes" "$work/effective" && grep -q "^disableforwarding yes" "$work/effective" &&
  grep -q "^forcecommand .*$bin" "$work/effective" || fail "the Match block does not hold: $(cat "$work/effective")"

echo "ssh_hosting_test: sshd on 127.0.0.1:$port, account $user, inbox $inbox"
printf '[127.0.0.1]:%s %s\n' "$port" "$(cut -d' ' -f1-2 "$work/host_key.pub")" >"$work/known_hosts"
client=(ssh -tt -F /dev/null -p "$port" -o UserKnownHostsFile="$work/known_hosts" -o StrictHostKeyChecking=yes
  -o BatchMode=yes -o LogLevel=ERROR)
with_key=("${client[@]}" -o IdentitiesOnly=yes -i "$work/client_key" "$user@127.0.0.1")
guest=("${client[@]}" -o PubkeyAuthentication=no -o PreferredAuthentications=password "$user@127.0.0.1")
uid="$(id -u "$user")"
applicants() {  # mode, count, client...
  local mode=$1 count=$2
  shift 2
  "$build/ssh_applicants" "$mode" "$count" "$inbox" "$uid" "$sshd_pid" -- "$@"
}
runs() { find "$inbox" -mindepth 1 -maxdepth 1 -type d | wc -l; }
started=$SECONDS

# 24 at once, fades and all, one more killed half-way: what an applicant
# costs on the wire, in memory and in CPU.
settings 100 0
before=$(runs)
applicants halfway 24 "${with_key[@]}" || fail "24 applicants at once"
[ $(($(runs) - before)) -eq 25 ] || fail "expected 25 new run folders, found $(($(runs) - before))"

# One who stops typing.
settings 0 3
applicants idle 1 "${with_key[@]}" || fail "the idle applicant"

left=$(pgrep -c -u "$user" -x jixgen || true)
[ "$left" -eq 0 ] || fail "$left jixgen processes left behind"
echo "no jixgen process left behind"

# sshd still serves: a new applicant on the guest login, no key.
settings 0 0
applicants whole 1 "${guest[@]}" || fail "a new applicant on the guest login"

# Step 5: whatever the client asks for, it gets jixgen (here without a terminal, so
# jixgen says it needs one) and no forwarding.
plain=(ssh -T -F /dev/null -p "$port" -o UserKnownHostsFile="$work/known_hosts" -o BatchMode=yes
  -o IdentitiesOnly=yes -i "$work/client_key")
code=0
"${plain[@]}" "$user@127.0.0.1" cat /etc/passwd </dev/null >"$work/asked.out" 2>"$work/asked.err" || code=$?
[ "$code" -eq 1 ] && grep -q "^jixgen: standard input is not a terminal" "$work/asked.err" ||
  fail "a command of the client's own ran: $code $(cat "$work/asked.out" "$work/asked.err")"
code=0
"${plain[@]}" -o ExitOnForwardFailure=yes -R 127.0.0.1:0:127.0.0.1:"$port" "$user@127.0.0.1" \
  </dev/null >/dev/null 2>"$work/forward.err" || code=$?
[ "$code" -eq 255 ] && grep -q "forwarding failed" "$work/forward.err" ||
  fail "a forwarding was let through: $code $(cat "$work/forward.err")"
# For a closed group the password is locked: keys only.
usermod --password '*' "$user"
code=0
"${guest[@]}" >/dev/null 2>"$work/guest.err" </dev/null || code=$?
[ "$code" -eq 255 ] && grep -q "Permission denied" "$work/guest.err" || fail "the guest login outlived the lock: $code"
code=0
"${plain[@]}" "$user@127.0.0.1" </dev/null >/dev/null 2>&1 || code=$?
[ "$code" -eq 1 ] || fail "the key no longer logs in once the password is locked: $code"
echo "the client's own command, a forwarding and, once locked, a login without a key were refused"

# 7. The staff collect: the group reads every file, nobody else looks in.
folder="$(find "$inbox" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
[ "$(stat -c '%a %G' "$folder")" = "2770 $group" ] || fail "a run folder is $(stat -c '%a %G' "$folder")"
[ "$(stat -c '%a %G' "$folder/QX-JIX.APP")" = "660 $group" ] || fail "a file is $(stat -c '%a %G' "$folder/QX-JIX.APP")"
install -d -o "$staff" "$work/staff/applications"
runuser -u "$staff" -- cp -r "$inbox/." "$work/staff/applications/" || fail "the staff cannot copy the inbox"
[ "$(find "$work/staff/applications" -name QX-JIX.APP | wc -l)" -eq "$(runs)" ] || fail "the copy is not whole"
touch -d "8 days ago" "$folder"
runuser -u "$staff" -- find "$inbox" -mindepth 1 -maxdepth 1 -type d -mtime +7 -exec rm -r {} + ||
  fail "the staff cannot tidy the inbox"
[ ! -e "$folder" ] || fail "an old run folder stayed"
if runuser -u nobody -- ls "$inbox" >/dev/null 2>&1; then fail "another account can look into the inbox"; fi
echo "the staff read and tidied the inbox; nobody else could look in"

echo "ssh_hosting_test: all held ($((SECONDS - started)) s of sessions)"
