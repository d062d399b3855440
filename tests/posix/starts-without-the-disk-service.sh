#!/usr/bin/env bash
# The programs a script or a file manager starts again and again load the
# disk service's library (libsystemd, and what it brings) only when a card's
# device needs it: none of them names it, and a run that needs no card maps
# none of it.
#
#   starts-without-the-disk-service.sh PROGRAM...
set -euo pipefail
failed=0
for program in "$@"; do
  if readelf -d "$program" | grep -q 'NEEDED.*libsystemd'; then
    echo "$program is linked to libsystemd" >&2
    failed=1
  fi
  # The dynamic loader names each library it maps.
  if LD_DEBUG=files "$program" --version 2>&1 >/dev/null | grep -q 'file=libsystemd'; then
    echo "$program --version loads libsystemd" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "$# programs start without the disk service's library"
exit "$failed"
