# The program's windows on an X server without a window manager, for the scripts that drive it
# with xdotool as a user would. Sourced; needs xwininfo and xdotool.

# The shown top-level window with the exact title $1 and, when $2 gives it, the size WIDTHxHEIGHT
# (several of the program's windows share a title), as xdotool names windows (decimal).
live_window_of() {
  local id
  for id in $(xwininfo -root -children | awk -v name="\"$1\":" -v size="${2:-}" '
    $1 ~ /^0x/ && index(substr($0, index($0, $1) + length($1) + 1), name) == 1 &&
      (size == "" || index($0, " " size "+")) { print $1 }'); do
    if xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
      echo $((id))
      return 0
    fi
  done
}
live_window_shown() {
  [ -n "$(live_window_of "$@")" ]
}
# The upper left corner of window $1 on the screen: x y.
live_window_origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }'
}
# Whether window $1 has the keyboard focus.
live_has_focus() {
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
# How many top-level windows are on screen (a list's open popup is one more).
live_windows_on_screen() {
  local id count=0
  for id in $(xwininfo -root -children | awk '/^ +0x/ { print $1 }'); do
    xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && count=$((count + 1))
  done
  echo "$count"
}
