#!/usr/bin/env bash
# Builds the Debian package, build-package/tamberlin_VERSION_ARCH.deb, with
# CPack from the optimised build (the "package" preset, with Debian's
# hardening flags), and checks it as Debian and a new user would meet it:
# lintian with no error, the desktop entry and the AppStream metainfo
# validated, the package installed with apt-get on this machine, its man
# page rendered, --help and completion in bash, the installed tamberlin-cli
# restoring, extracting and rescuing made files as a user without rights,
# the installed thumbnailer's entry and command on made photos, by hand and
# through GNOME's thumbnail factory,
# the desktop program started from its menu entry on a virtual display
# (a picture of it in build-package/installed-window.png), and apt-get
# purge leaving no file of it behind. Installs what it needs; needs root
# (or sudo) for the install. Ends with a count of the checks.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600)

passed=0 failed=0
pass() { echo "  ok: $*"; passed=$((passed + 1)); }
fail() { echo "  FAILED: $*"; failed=$((failed + 1)); }

# Built as Debian builds its packages: every hardening flag of
# dpkg-buildflags, and its optimisation (-O2) rather than CMake's -O3 for a
# release, at which GCC 12 also warns of overlaps inside std::string that
# cannot happen.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset package -DTAMBERLIN_WERROR=$werror -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
nice cmake --build --preset package
rm -f build-package/tamberlin_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls "$PWD"/build-package/tamberlin_*.deb)
package=tamberlin

echo "== $(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb" | awk '{ print $1, $3, $6, $7, $8 }'

work=$(mktemp -d)
chmod 755 "$work"
xvfb= wm= installed=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  # A failed run takes the package out again.
  [ -n "$installed" ] && "${apt_get[@]}" purge "$package" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

echo "== lintian"
if lintian --fail-on error --display-info --pedantic "$deb" >"$work/lintian" 2>&1; then
  pass "lintian finds no error ($(grep -c "^W:" "$work/lintian" || true) warnings, $(grep -c "^[IP]:" "$work/lintian" || true) notes)"
else
  fail "lintian finds errors"
fi
sed 's/^/    | /' "$work/lintian"

dpkg-deb -x "$deb" "$work/files"
if desktop-file-validate "$work/files/usr/share/applications/tamberlin.desktop"; then
  pass "desktop-file-validate: the desktop entry is valid"
else
  fail "desktop-file-validate finds the desktop entry invalid"
fi
# "Open with Tamberlin" for X3F photos, and folders, from a file manager.
entry="$work/files/usr/share/applications/tamberlin.desktop"
if grep -qx 'MimeType=image/x-sigma-x3f;' "$entry" && grep -q '^Exec=tamberlin %F$' "$entry"; then
  pass "the desktop entry opens X3F photos and folders (MimeType, %F)"
else
  fail "the desktop entry does not offer to open X3F photos: $(grep -E '^(Exec|MimeType)=' "$entry")"
fi
metainfo=$(ls "$work"/files/usr/share/metainfo/*.metainfo.xml)
if appstreamcli validate --no-net --pedantic "$metainfo"; then
  pass "appstreamcli validate --no-net: $(basename "$metainfo") is valid"
else
  fail "appstreamcli validate finds $(basename "$metainfo") invalid"
fi

# What the system holds, but for apt's and dpkg's own books and caches, and
# the logs: the same before the install and after the purge.
system_files() {
  find /usr /etc /opt /srv /var -xdev \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache \
    -o -path /var/log -o -path /var/tmp -o -path /var/mail -o -path /var/spool \) -prune -o -print 2>/dev/null | sort
}
# Another package installed meanwhile (by another build on this machine)
# brings its files: those are not this package's.
not_owned() { while IFS= read -r path; do dpkg -S "$path" >/dev/null 2>&1 || echo "$path"; done; }

if dpkg -s "$package" >/dev/null 2>&1; then
  echo "$package was installed before; it is purged first"
  "${apt_get[@]}" purge "$package" >/dev/null
fi
system_files >"$work/before"

echo "== apt-get install $(basename "$deb")"
installed=1
if "${apt_get[@]}" install "$deb" >"$work/install" 2>&1; then
  pass "apt-get installs it, with its dependencies: $(dpkg-query -W -f='${Depends}' "$package")"
else
  fail "apt-get install failed: $(tail -5 "$work/install")"
fi
dpkg -L "$package" >"$work/listed"

# A user with no rights and an empty home, in a folder of its own.
home="$work/home"
mkdir -p "$home"
chown nobody: "$home"
as_user() { "${as_root[@]}" setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }

echo "== tamberlin-cli --help, man tamberlin-cli"
if as_user tamberlin-cli --help >"$work/help" && grep -q "rescue" "$work/help"; then
  pass "tamberlin-cli --help lists the commands"
else
  fail "tamberlin-cli --help failed"
fi
bash tests/posix/man-says-what-help-says.sh /usr/bin/tamberlin-cli docs/man/tamberlin-cli.1.scd >/dev/null &&
  pass "the man page says what the installed tamberlin-cli --help says" ||
  fail "the man page and the installed --help do not agree"
# Where dpkg is told to leave man pages out (as in some container images),
# the package's own copy is rendered instead.
installed_man=1
if grep -rqs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
  echo "  (dpkg here leaves man pages out: the package's own copies are rendered)"
  installed_man=
fi
for name in tamberlin-cli tamberlin; do
  if [ -n "$installed_man" ]; then
    asked=("$name")
  else
    asked=(-l "$work/files/usr/share/man/man1/$name.1.gz")
  fi
  if MANWIDTH=80 man --warnings "${asked[@]}" >"$work/$name.man" 2>"$work/$name.warnings" &&
    [ ! -s "$work/$name.warnings" ] && grep -q "^SEE ALSO" "$work/$name.man"; then
    pass "man $name renders without a warning ($(wc -l <"$work/$name.man") lines)"
  else
    fail "man $name: $(cat "$work/$name.warnings")"
  fi
done
sed -n '1,12p' "$work/tamberlin-cli.man" | sed 's/^/    | /'

echo "== bash completion"
if bash -c 'source /usr/share/bash-completion/bash_completion && __load_completion tamberlin-cli && complete -p tamberlin-cli' \
  >/dev/null 2>&1; then
  pass "bash-completion finds tamberlin-cli's completion by itself"
else
  fail "bash-completion does not find tamberlin-cli's completion"
fi
bash tests/posix/completion.sh /usr/bin/tamberlin-cli /usr/share/bash-completion/completions/tamberlin-cli &&
  pass "Tab completes commands, options, X3F files and folders" || fail "the installed completion"

echo "== the installed tamberlin-cli on made files, as a user without rights"
# The same files and commands with the build that scripts/test.sh tests:
# the installed program must write the same bytes.
[ -d build ] || cmake --preset test >/dev/null
cmake --build build --target make_cli_fixtures tamberlin-cli >/dev/null
mkdir "$work/made"
build/tests/make_cli_fixtures "$work/made"
chmod -R a+rX "$work/made"
run_all() { # SIDE TAMBERLIN_CLI
  cp -r "$work/made" "$home/$1"
  chown -R nobody: "$home/$1"
  (
    cd "$home/$1"
    as_user "$2" acquire --camf saved.CMF good.X3F
    as_user "$2" restore --camf saved.CMF lost.x3f cut.X3F
    as_user "$2" extract good.X3F
    as_user "$2" rescue card.img rescued
  ) >"$work/$1.out" 2>&1 || true
}
cp build/cli/tamberlin-cli "$work/tested-cli"
run_all installed /usr/bin/tamberlin-cli
run_all tested "$work/tested-cli"
sed 's/^/    | /' "$work/installed.out"
if diff -r "$home/tested" "$home/installed" && diff "$work/tested.out" "$work/installed.out" &&
  [ "$(grep -c ' created$' "$work/installed.out")" -eq 3 ] &&
  diff -r "$work/made/card" "$home/installed/rescued"; then
  pass "the installed tamberlin-cli restores, extracts and rescues, byte for byte as the tested build"
else
  fail "the installed tamberlin-cli does not write what the tested build writes"
fi

echo "== the thumbnailer, as the desktop's thumbnail factories find and run it"
# Its entry, as GNOME's factory and tumbler read it: a program on the path
# and a command of %s, %i and %o, for the type shared-mime-info gives .x3f.
thumbnailer=/usr/share/thumbnailers/tamberlin.thumbnailer
exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer" 2>/dev/null || true)
if [ "$(sed -n '1p' "$thumbnailer" 2>/dev/null)" = "[Thumbnailer Entry]" ] &&
  [ "$(PATH=/usr/bin:/bin command -v "$(sed -n 's/^TryExec=//p' "$thumbnailer")")" = /usr/bin/tamberlin-thumbnailer ] &&
  grep -qx 'MimeType=image/x-sigma-x3f;' "$thumbnailer" &&
  grep -q 'type="image/x-sigma-x3f"' /usr/share/mime/packages/freedesktop.org.xml; then
  pass "$thumbnailer names the installed program for image/x-sigma-x3f: $exec_line"
else
  fail "$thumbnailer is not as the factories read it"
fi
cmake --build build --target make_thumbnail_photos >/dev/null
photos="$home/photos"
mkdir "$photos"
build/tests/make_thumbnail_photos "$photos"
chown -R nobody: "$photos"
wrong=0
while read -r name width height what; do
  command=${exec_line//%s/256}
  command=${command//%i/$photos/$name}
  command=${command//%o/$photos/$name.png}
  read -ra words <<<"$command"
  status=0
  as_user "${words[@]}" || status=$?
  if [ "$width" = 0 ]; then
    [ "$status" = 1 ] && [ ! -e "$photos/$name.png" ] || { echo "  $name ($what): status $status"; wrong=1; }
  else
    [ "$status" = 0 ] && file -b "$photos/$name.png" | grep -q "^PNG image data, $width x $height," ||
      { echo "  $name ($what): status $status, $(file -b "$photos/$name.png" 2>&1)"; wrong=1; }
  fi
done <"$photos/photos.txt"
[ "$wrong" = 0 ] && pass "its command makes each photo's thumbnail, turned, or none with status 1" ||
  fail "its command's thumbnails are not the photos'"
rm -f "$photos"/*.png
factory=0
cp tests/posix/gnome-thumbnail-factory.py "$work/"
as_user /usr/bin/python3 "$work/gnome-thumbnail-factory.py" "$photos" >"$work/factory" 2>&1 || factory=$?
sed 's/^/    | /' "$work/factory"
case $factory in
  0) pass "GNOME's thumbnail factory makes the thumbnails through it, in its sandbox" ;;
  77) echo "  skipped: GNOME's thumbnail factory: $(tail -n1 "$work/factory")" ;;
  *) fail "GNOME's thumbnail factory does not make the thumbnails through it" ;;
esac

echo "== tamberlin from its menu entry, on a virtual display"
displayfile="$work/display"
Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$displayfile")"
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
# As a menu starts it: by the desktop entry's Exec line.
gio launch /usr/share/applications/tamberlin.desktop >"$work/launch" 2>&1 &
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tamberlin$' 2>/dev/null | head -n1 || true)
if [ -n "$window" ]; then
  # Its File menu opened, as a user's first look would.
  sleep 1
  xdotool windowactivate --sync "$window" key alt+f
  sleep 1
  shot=build-package/installed-window.png
  import -window root "$shot"
  spread=$(convert "$shot" -format '%[fx:standard_deviation]' info:)
  pid=$(xdotool getwindowpid "$window")
  [ "$(readlink "/proc/$pid/exe")" = /usr/bin/tamberlin ] &&
    pass "the menu entry starts /usr/bin/tamberlin, whose window shows (picture: $shot, spread $spread)" ||
    fail "the window is not the installed program's"
  kill "$pid"
else
  fail "no Tamberlin window showed within 30 s: $(cat "$work/launch")"
fi
kill "$wm" "$xvfb" 2>/dev/null || true
wm= xvfb=

echo "== apt-get purge $package"
"${apt_get[@]}" purge "$package" >"$work/purge" 2>&1 || fail "apt-get purge failed: $(tail -5 "$work/purge")"
installed=
system_files >"$work/after"
left=$(while IFS= read -r path; do [ -e "$path" ] && [ ! -d "$path" ] && echo "$path"; done <"$work/listed" || true)
added=$(comm -13 "$work/before" "$work/after" | not_owned)
gone=$(comm -23 "$work/before" "$work/after" | head -20)
if dpkg -s "$package" >/dev/null 2>&1; then
  fail "dpkg still knows $package after the purge"
elif [ -n "$left" ] || [ -n "$added" ]; then
  fail "the purge left files behind: $left $added"
else
  pass "the purge left no file of it: $(wc -l <"$work/before") paths before the install, $(wc -l <"$work/after") after the purge, the same"
fi
[ -z "$gone" ] || echo "  (gone meanwhile, not by this package: $gone)"

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
