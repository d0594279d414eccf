#!/bin/sh
# The installer under wine's msiexec, in the prefix scripts/windows-test
# made (WINEPREFIX): it puts skarvel.exe, SDL2.dll, the nine data files, the
# README and the licence into Program Files\Skarvel 2002 with a Start menu
# entry, and its uninstall takes all of them away again.
#   msi_test.sh MSI DATA_FILE...
set -eu
msi=$1
shift
wine=${WINE:-wine}
fail() {
  echo "msi test: $*" >&2
  exit 1
}
folder="$WINEPREFIX/drive_c/Program Files/Skarvel 2002"
entry() { find "$WINEPREFIX/drive_c" -name 'Skarvel 2002.lnk' 2>/dev/null | head -1; }
timeout 300 $wine msiexec /i "Z:$msi" /qn || fail "msiexec /i failed"
for f in skarvel.exe SDL2.dll README.txt LICENSE.txt "$@"; do
  [ -f "$folder/$f" ] || fail "$f is not in $folder after the install"
done
[ -n "$(entry)" ] || fail "no Start menu entry after the install"
echo "msi test: installed into Program Files\\Skarvel 2002 with a Start menu entry"
timeout 300 $wine msiexec /x "Z:$msi" /qn || fail "msiexec /x failed"
[ ! -e "$folder" ] || fail "left after the uninstall: $(ls "$folder")"
[ -z "$(entry)" ] || fail "the Start menu entry is left after the uninstall"
echo "msi test: the uninstall left nothing"
