#!/usr/bin/env bash
# The disk service tried for real. On a system bus of its own (dbus-daemon
# with its own configuration, reached through DBUS_SYSTEM_BUS_ADDRESS) it
# starts systemd-udevd (unless one runs already), polkitd and udisksd,
# makes a read-only loop device over a small card image and a normal user
# who may not open it, and shows that:
#   - with a polkit rule that grants the user org.freedesktop.udisks2.open-device,
#     tamberlin-cli's rescue of the device, run as the user, writes the
#     photos, owned by the user, and the desktop program's way to a card
#     reads the same bytes;
#   - with a rule that asks for the user's own password, polkit asks it on
#     the terminal the rescue runs in, and the rescue goes on once it is given;
#   - with no rule, the rescue is refused with its message, and so is the
#     desktop program;
#   - with udisksd stopped, both say that there is no disk service.
# It stops everything it started and removes the loop device, the user and
# the rules. Where it cannot run (not root, no loop device, the packages
# not installable) it says why and exits 0; a part that cannot run here is
# skipped with its reason.
#
#   scripts/disk-service.sh [BUILD]   BUILD: the test preset's folder (build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

passed=0 failed=0 skipped=0
pass() { echo "  ok: $*"; passed=$((passed + 1)); }
fail() { echo "  FAILED: $*"; failed=$((failed + 1)); }
skip_part() { echo "  skipped: $*"; skipped=$((skipped + 1)); }
finish() { echo "disk service: $passed passed, $failed failed, $skipped skipped"; }
skip_all() {
  echo "disk service: skipped: $*"
  skipped=1
  finish
  exit 0
}

[ "$(id -u)" -eq 0 ] || skip_all "not root: it starts system services and makes a loop device and a user"
source scripts/packages.sh
scripts/install-packages.sh "${DISK_SERVICE_PACKAGES[@]}" ||
  skip_all "udisks2, polkit or udev could not be installed"
[ -e /dev/loop-control ] && losetup -f >/dev/null 2>&1 || skip_all "no loop device can be made here"

# The programs, built as scripts/test.sh builds them.
[ -d "$build" ] || cmake --preset test >/dev/null
cmake --build "$build" --target tamberlin-cli tamberlin_open_card make_cli_fixtures >/dev/null

work=$(mktemp -d /tmp/tamberlin-disk-service.XXXXXX)
chmod 755 "$work"
user="tamberlin-disk-$$"
rules=()
loop=
pids=()
udevd_ours=
udev_rule=
run_udev_made=
run_udisks_made=
run_dbus_made=

# Ends what was started, in the reverse order, and leaves nothing behind.
cleanup() {
  set +e
  for rule in "${rules[@]}"; do rm -f "$rule"; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null && wait "${pids[$i]}" 2>/dev/null
  done
  [ -n "$loop" ] && losetup -d "$loop"
  if [ -n "$udev_rule" ]; then
    rm -f "$udev_rule"
    [ -n "$udevd_ours" ] || udevadm control --reload
  fi
  [ -n "$run_udisks_made" ] && rm -rf /run/udisks2
  [ -n "$run_udev_made" ] && rm -rf /run/udev
  [ -n "$run_dbus_made" ] && rmdir /run/dbus
  id "$user" >/dev/null 2>&1 && userdel "$user" 2>/dev/null
  # Nothing of the card may stay behind: no loop device, no mount.
  if [ -n "$loop" ] && losetup "$loop" 2>/dev/null | grep -qF "$work"; then
    fail "$loop was left over the card"
  fi
  if [ -n "$loop" ] && findmnt -rn -S "$loop" >/dev/null 2>&1; then
    fail "$loop is still mounted"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The programs where the user may run them, and the made card.
mkdir "$work/bin" "$work/fixtures"
cp "$build/cli/tamberlin-cli" "$build/tests/tamberlin_open_card" "$work/bin/"
"$build/tests/make_cli_fixtures" "$work/fixtures"
chmod -R a+rX "$work"

# The bus: as the system's, services may own only the names their own
# policies (/usr/share/dbus-1/system.d) give them, but nothing is started on
# demand: a service is there only while this script runs it.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus_socket"
cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>$DBUS_SYSTEM_BUS_ADDRESS</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Properties"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
  <includedir>/etc/dbus-1/system.d</includedir>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile 2>"$work/dbus.log" &
pids+=($!)

wait_for() { # SECONDS COMMAND...: until the command succeeds
  local tries=$(($1 * 10))
  shift
  for ((t = 0; t < tries; t++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
on_bus() { busctl --system --no-pager list --acquired 2>/dev/null | grep -q "^$1 "; }
wait_for 10 test -S "$work/system_bus_socket" || skip_all "dbus-daemon did not start: $(cat "$work/dbus.log")"

# udev, which udisks reads the devices from.
if ! udevadm control --ping >/dev/null 2>&1; then
  [ -d /run/udev ] || run_udev_made=1
  /lib/systemd/systemd-udevd >"$work/udevd.log" 2>&1 &
  pids+=($!)
  udevd_ours=1
  wait_for 10 udevadm control --ping || skip_all "systemd-udevd did not start: $(cat "$work/udevd.log")"
fi

# The card, read-only as a card reader's device is opened here, and to
# udisks not a disk of the system but a card in a reader, whose opening
# polkit asks about as org.freedesktop.udisks2.open-device.
loop=$(losetup --read-only -f --show "$work/fixtures/card.img")
udev_rule="/run/udev/rules.d/99-tamberlin-test-$$.rules"
mkdir -p /run/udev/rules.d
echo "KERNEL==\"${loop#/dev/}\", ENV{UDISKS_SYSTEM}=\"0\"" >"$udev_rule"
udevadm control --reload
udevadm trigger --action=add "$loop"
udevadm settle --timeout=10 || true
echo "card: $loop over a $(stat -c %s "$work/fixtures/card.img")-byte image with 3 photos${udevd_ours:+ (systemd-udevd started here)}"

/usr/lib/polkit-1/polkitd >"$work/polkitd.log" 2>&1 &
pids+=($!)
[ -d /run/udisks2 ] || run_udisks_made=1
/usr/libexec/udisks2/udisksd >"$work/udisksd.log" 2>&1 &
udisksd=$!
pids+=($udisksd)
wait_for 20 on_bus org.freedesktop.PolicyKit1 || skip_all "polkitd did not start: $(cat "$work/polkitd.log")"
wait_for 20 on_bus org.freedesktop.UDisks2 || skip_all "udisksd did not start: $(tail -5 "$work/udisksd.log")"
echo "services: dbus-daemon, polkitd $(dpkg-query -W -f='${Version}' polkitd) and udisksd $(dpkg-query -W -f='${Version}' udisks2) on $DBUS_SYSTEM_BUS_ADDRESS"

# A normal user, in no group that may read disks.
useradd --no-create-home --user-group --shell /bin/sh "$user"
home="$work/home"
mkdir "$home"
chown "$user:" "$home"
as_user=(setpriv --reuid="$user" --regid="$user" --init-groups --reset-env
  env HOME="$home" DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" PATH=/usr/bin:/bin)
as_user() { "${as_user[@]}" "$@"; }
if as_user head -c 1 "$loop" >/dev/null 2>&1; then
  skip_all "$user may read $loop itself"
fi
echo "user: $user, who may not open $loop"

# polkit reads its rules again when they change, and tells how many it
# read: the user's check is asked only once the new ones are in force.
rules_read() { sed -n 's/.*Finished loading, compiling and executing \([0-9]*\) rules.*/\1/p' "$work/polkitd.log" | tail -1; }
wait_for 10 test -n "$(rules_read)"
rules_before=$(rules_read)
rules_in_force() { [ "$(rules_read)" = "$((rules_before + ${#rules[@]}))" ]; }
rule() { # NAME RESULT: a rule for the user alone, put in place whole
  local file="/etc/polkit-1/rules.d/49-tamberlin-test-$$-$1.rules"
  cat >"$work/rule" <<EOF
polkit.addRule(function(action, subject) {
    if (action.id == "org.freedesktop.udisks2.open-device" && subject.user == "$user") {
        return polkit.Result.$2;
    }
});
EOF
  chmod 644 "$work/rule"
  rules+=("$file")
  mv "$work/rule" "$file"
  wait_for 10 rules_in_force
}
drop_rules() {
  rm -f "${rules[@]}"
  rules=()
  wait_for 10 rules_in_force
}

rescue() { # FOLDER: the rescue as the user, its lines in FOLDER.out and FOLDER.err
  local status=0
  as_user "$work/bin/tamberlin-cli" rescue "$loop" "$home/$1" </dev/null >"$home/$1.out" 2>"$home/$1.err" || status=$?
  sed 's/^/    | /' "$home/$1.out" "$home/$1.err"
  return $status
}
same_photos() { # FOLDER: the rescued photos are the card's, and the user's
  local name
  for name in rescued-0001.X3F rescued-0002.X3F rescued-0003.X3F; do
    cmp -s "$work/fixtures/card/$name" "$home/$1/$name" || return 1
    [ "$(stat -c %U "$home/$1/$name")" = "$user" ] || return 1
  done
}
desktop_open() { # the desktop program's way to the card, its bytes in card.bytes
  local status=0
  as_user "$work/bin/tamberlin_open_card" "$loop" </dev/null >"$home/card.bytes" 2>"$home/desktop.err" || status=$?
  sed 's/^/    | /' "$home/desktop.err"
  return $status
}

echo "== a rule grants $user org.freedesktop.udisks2.open-device"
if ! rule grant YES; then
  fail "polkit did not take the rule"
else
  if rescue granted; then
    if same_photos granted && [ "$(tail -1 "$home/granted.out")" = "3 X3F files rescued (3 whole), 0 previews" ]; then
      pass "tamberlin-cli rescue $loop, run as $user, wrote the card's 3 photos, owned by $user"
    else
      fail "the rescued photos are not the card's, or not $user's: $(ls -l "$home/granted")"
    fi
  else
    fail "the rescue as $user failed"
  fi
  if desktop_open && cmp -s "$home/card.bytes" "$work/fixtures/card.img"; then
    pass "the desktop program's way to $loop read the same card, byte for byte"
  else
    fail "the desktop program's way to $loop did not read the card"
  fi
fi
drop_rules || fail "polkit did not drop the rule"

echo "== a rule asks for $user's own password, on the terminal the rescue runs in"
password="tamberlin-$$-$RANDOM"
echo "$user:$password" | chpasswd
if ! rule self AUTH_SELF; then
  fail "polkit did not take the rule"
elif ! command -v script >/dev/null; then
  skip_part "no script(1) to give the rescue a terminal"
else
  # script(1) gives the rescue a terminal; the password is typed once the
  # agent asks for it. polkit's helper that checks the password is setuid,
  # and so reaches the system bus only at its standard place: there, in a
  # mount namespace of the rescue's own, is this script's bus.
  mkfifo "$work/keys"
  [ -d /run/dbus ] || { mkdir /run/dbus && run_dbus_made=1; }
  unshare --mount --propagation private sh -c \
    'mount -t tmpfs tmpfs /run/dbus && ln -s "$1" /run/dbus/system_bus_socket && shift && exec "$@"' \
    sh "$work/system_bus_socket" "${as_user[@]}" script -qfec "$work/bin/tamberlin-cli rescue $loop $home/asked" \
    /dev/null <"$work/keys" >"$work/screen" 2>&1 &
  typing=$!
  exec 3>"$work/keys"
  answered=
  if wait_for 30 grep -q "Password:" "$work/screen"; then
    printf '%s\n' "$password" >&3
    answered=1
  fi
  typed() { ! kill -0 "$typing" 2>/dev/null; }
  wait_for 60 typed || kill "$typing"
  wait "$typing" || true
  exec 3>&-
  sed 's/\r$//; s/^/    | /' "$work/screen"
  if [ -z "$answered" ]; then
    fail "polkit's agent asked for no password on the terminal"
  elif same_photos asked; then
    pass "polkit asked for $user's password on the terminal, and the rescue wrote the 3 photos, owned by $user"
  else
    fail "the password was given, but the photos were not rescued"
  fi
fi
passwd -d "$user" >/dev/null

echo "== no rule: polkit's defaults, with no agent to ask a password"
if ! drop_rules; then
  fail "polkit did not drop the rules"
else
  status=0
  rescue refused || status=$?
  if [ $status -eq 1 ] && grep -q "/dev/loop[0-9]*: you may not read it, and the disk service did not allow it (Not authorized" "$home/refused.err" &&
    grep -q "run the rescue with sudo" "$home/refused.err" && [ ! -e "$home/refused" ]; then
    pass "the rescue was refused, with its message and status 1, and wrote nothing"
  else
    fail "the rescue was not refused as it should be (status $status)"
  fi
  if ! desktop_open && grep -q "Reading $loop was not allowed: Not authorized" "$home/desktop.err"; then
    pass "the desktop program was refused too, with its message"
  else
    fail "the desktop program was not refused as it should be"
  fi
fi

echo "== udisksd stopped"
kill "$udisksd" && wait "$udisksd" 2>/dev/null || true
service_gone() { ! on_bus org.freedesktop.UDisks2; }
if ! wait_for 10 service_gone; then
  fail "udisksd did not stop"
else
  status=0
  rescue stopped || status=$?
  if [ $status -eq 1 ] && grep -q "you may not read it, and there is no disk service here to ask for it" "$home/stopped.err"; then
    pass "the rescue says there is no disk service, with status 1"
  else
    fail "the rescue did not say that there is no disk service (status $status)"
  fi
  if ! desktop_open && grep -q "there is no disk service here to ask for access" "$home/desktop.err"; then
    pass "the desktop program says there is no disk service"
  else
    fail "the desktop program did not say that there is no disk service"
  fi
fi

trap - EXIT
cleanup
finish
[ $failed -eq 0 ]
