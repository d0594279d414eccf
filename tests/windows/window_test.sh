#!/bin/sh
# The window test of skarvel.exe under wine, on the X display and in the
# wine prefix that scripts/windows-test made (DISPLAY, WINEPREFIX):
#   - the window opens titled "Skarvel 2002" and shows the title picture the
#     native window shows, pixel for pixel (both a first start, with no
#     settings file), started from a folder without the data, which it
#     finds beside skarvel.exe;
#   - --replay of the committed mission ends on the simulator's end picture
#     (all but the start button and the lines at the foot, which the window
#     draws over it);
#   - keys sent by their place on the keyboard (X key codes) reach it: the
#     games they play earn places, and the kept table is written to
#     %APPDATA%\Skarvel\hall-of-fame in the prefix as the first place opens,
#     and replaced by the second game's save;
#   - a shot's sound reaches an ALSA file sink through SDL's WASAPI and
#     wine's ALSA driver, as long and as loud as fire.wav.
# Every wait is bounded, each on the condition it waits for.
#   window_test.sh WINDOWS_DIR NATIVE_DIR SOURCE OUT
# WINDOWS_DIR holds skarvel.exe with SDL2.dll and the data, as the archive
# does; NATIVE_DIR the native skarvel and skarvel-sim.
set -eu
windows_dir=$1
native_dir=$2
source=$3
out=$4
rm -rf "$out"
mkdir -p "$out"
wine=${WINE:-wine}
pid=
fail() {
  echo "window test: $*" >&2
  exit 1
}
stop_game() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  pid=
}
trap stop_game EXIT

# The one window named "Skarvel 2002"; waits up to $1 seconds for it.
find_window() {
  i=0
  while [ $i -lt $(( $1 * 10 )) ]; do
    w=$(xdotool search --name '^Skarvel 2002$' 2>/dev/null | head -1 || true)
    if [ -n "$w" ] && xwininfo -id "$w" 2>/dev/null | grep -q IsViewable; then
      echo "$w"
      return 0
    fi
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}
# Window $1's pixels into $2 (PNG).
shot() { import -window "$1" "png:$2" 2>/dev/null; }
# The count of pixels that differ between two pictures, the start button's
# rectangle ($3 = mask) blacked out in both when asked.
differing() {
  case "${3:-}" in
    # What the window draws over the game's picture: the start button (its
    # place on the form, app/form1_dfm.cpp) and the lines at the foot.
    mask) box="rectangle 264,408 402,432 rectangle 0,452 639,511" ;;
    # The lines under the title's button: the notice of a first start.
    notice) box="rectangle 0,452 639,511" ;;
    *) box= ;;
  esac
  if [ -n "$box" ]; then
    convert "$1" -fill black -draw "$box" "$out/a.png"
    convert "$2" -fill black -draw "$box" "$out/b.png"
    set -- "$out/a.png" "$out/b.png"
  fi
  compare -metric AE "$1" "$2" null: 2>&1 || true
}
# Waits up to $2 seconds for window $1 to show picture $3; 0 when it did.
shows() {
  end=$(( $(date +%s) + $2 ))
  while [ "$(date +%s)" -le "$end" ]; do
    if shot "$1" "$out/now.png" && [ "$(differing "$out/now.png" "$3" "${4:-}")" = 0 ]; then
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# ---- The title picture, native and under wine.
SDL_AUDIODRIVER=dummy "$native_dir/skarvel" --data "$source/data" \
  > "$out/native.log" 2>&1 &
pid=$!
w=$(find_window 30) || fail "the native window did not open"
# The native window's first picture, once two shots agree.
shot "$w" "$out/native-title.png"
i=0
while :; do
  sleep 0.3
  shot "$w" "$out/again.png"
  [ "$(differing "$out/again.png" "$out/native-title.png")" = 0 ] && break
  cp "$out/again.png" "$out/native-title.png"
  i=$((i + 1))
  [ $i -lt 50 ] || fail "the native title picture does not settle"
done
stop_game

# The game's folder in the prefix's %APPDATA%, empty: a first start.
appdata=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -name Roaming | head -1)
[ -n "$appdata" ] || fail "no AppData\\Roaming in the prefix"
table="$appdata/Skarvel/hall-of-fame"
rm -rf "$appdata/Skarvel"
# Started from a folder without the data: it finds them beside itself.
cd "$out"
SDL_AUDIODRIVER=dummy $wine "$windows_dir/skarvel.exe" > "$out/title.log" 2>&1 &
pid=$!
w=$(find_window 60) || fail "skarvel.exe opened no window titled \"Skarvel 2002\""
echo "window test: skarvel.exe opened its window \"Skarvel 2002\""
geometry=$(xwininfo -id "$w" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = 640x512 ] || fail "the window is $geometry at 1366x768, not 640x512"
shows "$w" 30 "$out/native-title.png" ||
  fail "the title picture differs from the native window's in $(differing "$out/now.png" "$out/native-title.png") pixels"
echo "window test: the title picture is the native window's, pixel for pixel"
if grep -q 'lacks' "$out/title.log"; then
  fail "the data beside skarvel.exe were not found: $(cat "$out/title.log")"
fi
cd "$windows_dir"

# ---- Keys by their place: Return (key code 36) starts a game, Return
# fires and Tab (23) bombs, until a place is earned; the name is typed into
# the prompt by the places of z, o, e (52, 32, 26) and Return closes it.
stop_game
mkdir -p "$appdata/Skarvel"
printf 'keep_scores = yes\r\n' > "$appdata/Skarvel/skarvel.conf"
SDL_AUDIODRIVER=dummy $wine ./skarvel.exe > "$out/play.log" 2>&1 &
pid=$!
w=$(find_window 60) || fail "skarvel.exe opened no window to play in"
# With a settings file it is no first start: no notice under the button.
shows "$w" 30 "$out/native-title.png" notice || fail "no title picture to start from"
# The keyboard to the window (no window manager here gives it).
xdotool windowfocus "$w"
play_until_a_place() {
  before=$1
  end=$(( $(date +%s) + 120 ))
  while [ "$(date +%s)" -le "$end" ]; do
    xdotool keydown 36 keydown 23
    sleep 0.05
    xdotool keyup 36 keyup 23
    sleep 0.05
    if [ -f "$table" ] && [ "$(cat "$table")" != "$before" ]; then
      return 0
    fi
  done
  return 1
}
name_it() {
  # The prompt, "HISCORES", takes the keyboard; keys pressed as it opens
  # do nothing there: a second's wait.
  i=0
  until p=$(xdotool search --onlyvisible --name '^HISCORES$' 2>/dev/null | head -1) && [ -n "$p" ]; do
    i=$((i + 1))
    [ $i -lt 100 ] || fail "no name prompt opened"
    sleep 0.1
  done
  sleep 1.5
  xdotool windowfocus "$p"
  # What the prompt offers (the last name) goes first.
  for k in 1 2 3 4 5 6 7 8 9 10 11 12; do xdotool key 22; done
  for code in $1; do
    xdotool key "$code"
    sleep 0.1
  done
  xdotool key 36
  # The window has the keyboard again.
  sleep 0.5
  xdotool windowfocus "$w"
}
play_until_a_place "" || fail "no place earned, or the table was not written to $table"
name_it "52 32 26"
# The save with the name.
end=$(( $(date +%s) + 20 ))
until grep -q ' zoe$' "$table" 2>/dev/null; do
  [ "$(date +%s)" -le "$end" ] || fail "the name typed did not reach the kept table: $(cat "$table")"
  sleep 0.2
done
echo "window test: keys by their place played a game; its place and name are kept in %APPDATA%\\Skarvel\\hall-of-fame"
named=$(cat "$table")
# A second game after the table's grace: its save replaces the file.
sleep 1.5
xdotool windowfocus "$w"
play_until_a_place "$named" || fail "the second game's place did not replace the kept table"
name_it "38 57 57"
end=$(( $(date +%s) + 20 ))
until grep -q ' ann$' "$table" 2>/dev/null && grep -q ' zoe$' "$table"; do
  [ "$(date +%s)" -le "$end" ] || fail "the second save did not keep both names: $(cat "$table")"
  sleep 0.2
done
ls "$appdata/Skarvel" | grep -q '\.new-' && fail "a new file of a save was left: $(ls "$appdata/Skarvel")"
echo "window test: the second save replaced the table, both places kept"
stop_game

# ---- The committed mission replayed ends on the simulator's end picture.
"$native_dir/skarvel-sim" --data "$source/data" --keys "$source/tests/replays/mission.keys" \
  --screenshot "$out/sim-end.bmp" > /dev/null
convert "$out/sim-end.bmp" "$out/sim-end.png"
SDL_AUDIODRIVER=dummy $wine ./skarvel.exe --replay "Z:$source/tests/replays/mission.keys" \
  > "$out/replay.log" 2>&1 &
pid=$!
w=$(find_window 60) || fail "skarvel.exe --replay opened no window"
shows "$w" 400 "$out/sim-end.png" mask ||
  fail "the replay did not end on the simulator's picture ($(differing "$out/now.png" "$out/sim-end.png" mask) pixels differ)"
echo "window test: the mission replayed ends on the simulator's end picture"
stop_game

# ---- A shot's sound through Windows' own audio (SDL's WASAPI under wine's
# ALSA driver) into an ALSA file sink. Wine mixes in 32-bit floats, two
# channels at 48 kHz (the most the sink allows), so SDL resamples the
# 22050 Hz sound: what is held is that it arrives, as long and as loud as
# fire.wav, not byte for byte.
mkdir -p "$out/home"
printf 'pcm.!default {\n  type file\n  slave.pcm "null"\n  file "%s"\n  format "raw"\n}\n' \
  "$out/sink.raw" > "$out/home/.asoundrc"
$wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f > /dev/null 2>&1
rm -f "$out/sink.raw"
HOME="$out/home" $wine ./skarvel.exe > "$out/sound.log" 2>&1 &
pid=$!
w=$(find_window 60) || fail "skarvel.exe opened no window to play a sound in"
shows "$w" 30 "$out/native-title.png" notice || fail "no title picture to start a game from"
xdotool windowfocus "$w"
xdotool key 36
sleep 1.5
# One shot: it leaves, with its sound, as Return is let go.
xdotool keydown 36
sleep 0.1
xdotool keyup 36
sleep 1
stop_game
[ -s "$out/sink.raw" ] || fail "nothing reached the ALSA sink"
sox -t raw -e floating-point -b 32 -c 2 -r 48000 "$out/sink.raw" "$out/heard.wav" silence 1 1 0.1%
sox "$source/data/fire.wav" -n stat 2> "$out/fire.stat"
sox "$out/heard.wav" -n stat 2> "$out/heard.stat"
value() { awk -v k="$1" -F: '$1 ~ k {gsub(/ /, "", $2); print $2; exit}' "$2"; }
fire_peak=$(value "Maximum amplitude" "$out/fire.stat")
heard_peak=$(value "Maximum amplitude" "$out/heard.stat")
fire_length=$(value "Length" "$out/fire.stat")
heard_length=$(value "Length" "$out/heard.stat")
awk -v f="$fire_peak" -v h="$heard_peak" -v fl="$fire_length" -v hl="$heard_length" \
  'BEGIN { exit !(h > 0.85 * f && h < 1.15 * f && hl >= fl) }' ||
  fail "the sink heard a peak of $heard_peak for $heard_length s, fire.wav has $fire_peak for $fire_length s"
echo "window test: a shot's sound reached the ALSA sink (peak $heard_peak, fire.wav $fire_peak)"
echo "window test: passed"
