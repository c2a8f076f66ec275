#!/usr/bin/env bash
# A hostile desktop for one program, for about a minute: a storm of random
# presses and releases of the keys it polls and of others, the focus taken
# away and given back while keys are held, minimise and restore, moves,
# full screen and maximise forced on it by the window manager, another
# desktop, and close requests by wmctrl and Alt+F4. The program must keep
# running, read no key as held while it lacks the focus, hold no key after
# the storm, keep its memory, and end on Esc with status 0.
#
# Usage: hostile_desktop_test.sh PROGRAM_PATH [SECONDS]
#
# SECONDS (default 30) is how long the storm lasts; it goes on past that
# until every key the program polls has been pressed. The checks before and
# after it wait for frames, so at a low frame rate they take longer. The
# environment variable WT_SEED picks the storm (any number from 0 to 65535);
# without it the seed is random. Either way it is printed at the start and
# in the summary, so that a failure can be replayed with WT_SEED=N.
# shellcheck disable=SC2016,SC2154,SC2034,SC2317
set -uo pipefail

if (($# < 1 || $# > 2)) || [[ ! -x $1 ]] || [[ $# == 2 && ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 PROGRAM_PATH [SECONDS]" >&2
  exit 2
fi
program=$1
duration=${2:-30}
name=$(basename "$program")
name=${name%.*}
case $name in
  tracking) readout_colour=0275F0 ;;
  pursuit) readout_colour=0275BE ;;
  *)
    echo "$0: $name is neither tracking nor pursuit" >&2
    exit 2
    ;;
esac
main_colour=C80000
shot_colour=C0C000

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wt_require wmctrl xmessage

# Under AddressSanitizer every freed block waits in a quarantine of up to
# 256 MiB before it is reused, so resident memory grows with any allocation
# that SDL or Xlib makes per event and says nothing about the program. No
# effect on a build without it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"

seed=${WT_SEED:-$(od -An -N2 -tu2 /dev/urandom | tr -d " ")}
RANDOM=$seed
wt_log "storm seed $seed (WT_SEED=$seed replays it)"


# --- figures for the summary ------------------------------------------------------------
keys_sent=0          # presses (each followed by its release, sooner or later)
polled_sent=0        # ... of keys the program polls
events=0             # desktop events the program lived through
declare -A event_counts=()
count_event() {
  events=$((events + 1))
  event_counts[$1]=$((${event_counts[$1]:-0} + 1))
}

# --- pictures ---------------------------------------------------------------------------

# pic NAME: a picture of the client area; sets p_file, p_sum (a digest of its
# pixels), p_heading (the read-out's number, empty when it does not read
# cleanly) and p_line (where a heading line drawn from the main object's
# start points, empty when there is none).
pic() {
  local lit=$wt_dir/$1.lit text
  pic_sum "$1"
  wt_lit_pixels "$p_file" >"$lit"
  text=$(wt_read_text "$lit" 320 10 "$readout_colour" 25)
  [[ $text =~ ^"Main object's angle:"([0-9]{1,3})$ ]] && p_heading=${BASH_REMATCH[1]} || p_heading=
  p_line=$(wt_line_heading "$lit" "$main_colour" 320 220 | cut -d' ' -f1)
  p_shots=$(wt_colour_pixels "$lit" "$shot_colour" | wc -l)
}

# pic_sum NAME: only the picture (p_file), its digest (p_sum) and the frame
# count just before it was taken (p_frame).
pic_sum() {
  p_file=$wt_dir/$1.png
  p_frame=$(wt_frames)
  wt_client_shot "$wid" "$p_file"
  p_sum=$(convert "$p_file" -depth 8 rgb:- 2>/dev/null | md5sum | cut -d' ' -f1)
}

# Frames until everything that moves without a key has stopped: pursuit's
# shots fly 80 frames.
if [[ $name == pursuit ]]; then settle=90; else settle=10; fi

# --- keys -----------------------------------------------------------------------------------
polled_keys=(1 2 space Up Left Right KP_Up KP_Left KP_Right KP_8 KP_4 KP_6)
other_keys=(a z q x m 3 0 minus slash Return Tab BackSpace Shift_L Shift_R Control_L Control_R
  F1 F5 F12 Down Home End Prior Next Delete Insert KP_End KP_Down KP_Begin KP_1 KP_2 KP_5
  KP_Add KP_Enter Num_Lock Caps_Lock)
turning_keys=(Left Right KP_Left KP_Right KP_4 KP_6)
held=() # keys pressed and not yet released

press() {
  xdotool keydown "$1"
  keys_sent=$((keys_sent + 1))
  sent[$1]=1
  local k
  for k in "${polled_keys[@]}"; do
    if [[ $k == "$1" ]]; then
      polled_sent=$((polled_sent + 1))
      break
    fi
  done
}
release() { xdotool keyup "$1"; }

release_all() {
  local k
  for k in "${held[@]}"; do release "$k"; done
  held=()
}

hold_more() {
  press "$1"
  held+=("$1")
}

# tap KEY FRAMES: press, hold until the program has run that many frames
# with the key down, release.
tap() {
  press "$1"
  wt_run_frames $(($2 + 1))
  release "$1"
}

# random_key: sets k to a key, a polled one seven times in ten; keys not
# yet sent come first, so that every one of them is pressed.
declare -A sent=()
pick_from() {
  local fresh=() key
  for key in "$@"; do [[ -n ${sent[$key]:-} ]] || fresh+=("$key"); done
  if ((${#fresh[@]})); then
    k=${fresh[RANDOM % ${#fresh[@]}]}
  else
    k=${*:RANDOM % $# + 1:1}
  fi
}
random_key() {
  if ((RANDOM % 10 < 7)); then pick_from "${polled_keys[@]}"; else pick_from "${other_keys[@]}"; fi
}
sent_of() {
  local n=0 key
  for key in "$@"; do [[ -n ${sent[$key]:-} ]] && n=$((n + 1)); done
  echo "$n"
}

is_held() {
  local k
  for k in "${held[@]}"; do [[ $k == "$1" ]] && return 0; done
  return 1
}

unhold() {
  local k rest=()
  for k in "${held[@]}"; do [[ $k == "$1" ]] || rest+=("$k"); done
  held=("${rest[@]}")
  release "$1"
}

# --- the desktop ----------------------------------------------------------------------------------
wt_start_x 1024x768x24
wt_start_wm

# The other window sits in the top-left corner, where the program's window
# never goes, so that it hides nothing of the program's pictures.
other_pid=
start_other() {
  xmessage -geometry +0+0 -name other -title other "another window" >/dev/null 2>&1 &
  other_pid=$!
  wt_pids+=("$other_pid")
  other=$(wt_wait_window other) || other=
}
focus_other() {
  if [[ -z $other_pid ]] || ! wt_is_running "$other_pid"; then
    start_other
  fi
  [[ -n $other ]] && wt_focus "$other"
}
active_is() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }

still_running() {
  if ! wt_is_running "$wt_program_pid"; then
    wt_fail "$name is still running after $1"
    wt_program_output | head -n 40 >&2
    return 1
  fi
  return 0
}

start_other
started_ms=$(wt_now_ms)
wt_open "$name" "$program"
wid=$wt_wid
wt_focus "$wid"
# Memory is measured from the end of the first 60 frames, once everything
# that is set up for the run has been.
wt_run_frames 60
rss_start=$(wt_rss_kib "$wt_program_pid")
rss_peak=$rss_start
note_rss() {
  local r
  r=$(wt_rss_kib "$wt_program_pid")
  [[ -n $r ]] && ((r > rss_peak)) && rss_peak=$r
}

# --- first, the focus rules where the numbers can be read ----------------------------------------
# The AI goes off so that nothing moves but what the keys move, and so that
# pursuit's chasers do not gather round the main object and take its shots.
wt_focus "$wid"
tap 2 3
wt_run_frames 10

if [[ $name == pursuit ]]; then
  press space
  wt_run_frames 30
  pic space_a
  shots_a=$p_shots
  focus_other
  away=false
  active_is "$other" && away=true
  count_event focus
  # The shots already in flight live 80 frames.
  wt_run_frames 90
  most=0
  for n in 1 2 3; do
    pic "space_away_$n"
    ((p_shots > most)) && most=$p_shots
    wt_run_frames 15
  done
  wt_check "Space held fires while the window has the focus ($shots_a shot pixels)" eval '((shots_a > 0))'
  wt_check "... and no new shot appears over three pictures once another window has it ($most shot pixels at most)" \
    eval '$away && ((most == 0))'
  wt_focus "$wid"
  wt_run_frames 30
  pic space_back
  wt_check "given the focus back with Space still down, it fires again ($p_shots shot pixels)" \
    eval '((p_shots > 0))'
  release space
  wt_run_frames 90
  pic space_up
  wt_check "released, it fires no more ($p_shots shot pixels)" eval '((p_shots == 0))'
fi

press Left
wt_run_frames 15
pic left_a
a=$p_heading a_line=$p_line
wt_run_frames 15
pic left_b
b=$p_heading b_line=$p_line
focus_other
count_event focus
away=false
active_is "$other" && away=true
wt_run_frames 10
readings=()
lines=()
for n in 1 2 3 4; do
  pic "left_away_$n"
  readings+=("${p_heading:-?}")
  lines+=("${p_line:-?}")
  wt_run_frames 20
done
wt_check "Left held turns the main object while the window has the focus (heading $a, then $b; line at $a_line, then $b_line)" \
  eval '[[ -n $a && -n $b && $a != "$b" && -n $b_line ]] && (($(wt_angle_gap "$b_line" "$b") <= 3))'
wt_check "... another window took the focus" $away
wt_check "... after which, over four pictures, the heading line stays put (${lines[*]}) and so does the read-out (${readings[*]})" \
  eval '[[ ${readings[0]} != "?" && ${lines[0]} != "?" ]] &&
        [[ $(printf "%s\n" "${readings[@]}" | sort -u | wc -l) == 1 && $(printf "%s\n" "${lines[@]}" | sort -u | wc -l) == 1 ]]'
wt_focus "$wid"
count_event focus
wt_run_frames 10
pic left_back_a
c=$p_heading
wt_run_frames 15
pic left_back_b
d=$p_heading
wt_check "given the focus back with Left still down, the main object turns again ($c, then $d)" \
  eval '[[ -n $c && -n $d && $c != "$d" ]]'

# Minimised with Left down: it may turn only until the minimise has taken
# effect, not in the 60 frames it stays minimised.
pic left_before_min
e=$p_heading
e_frame=$p_frame
xdotool windowminimize --sync "$wid" >/dev/null 2>&1
min_frame=$(wt_frames)
count_event minimise
minimised=false
wt_is_viewable "$wid" || minimised=true
wt_run_frames 60
release Left
wt_focus "$wid"
count_event restore
# The restored window shows its picture again once the program has redrawn it.
deadline=$((SECONDS + wt_slack_s))
while pic left_restored && [[ -z $p_heading ]] && ((SECONDS < deadline)); do
  wt_wait_frames 1 || break
done
f=$p_heading
# 3 degrees for each frame counted from the picture before to the end of the
# minimise, and for the frame or two until the program sees it.
turned=$((((e - ${f:-0}) % 360 + 360) % 360))
most=$((3 * (${min_frame:-0} - ${e_frame:-0} + 3)))
wt_check "minimised for 60 frames with Left down, it did not go on turning ($e before, $f after: $turned degrees, at most $most before the minimise took effect)" \
  eval '$minimised && [[ -n $e && -n $f ]] && ((turned <= most))'
wt_run_frames 10
pic left_up_a
g=$p_heading
wt_run_frames 20
pic left_up_b
wt_check "Left released while minimised stays released ($g, then $p_heading)" \
  eval '[[ -n $g && $g == "$p_heading" ]]'

# Left held with a key pressed after it, so that the X server repeats only
# that other key: once the focus is back, Left is still down and must count.
press Left
wt_run_frames 5
press a
wt_run_frames 10
focus_other
count_event focus
wt_run_frames 10
wt_focus "$wid"
count_event focus
wt_run_frames 10
pic two_held_a
h=$p_heading
wt_run_frames 15
pic two_held_b
wt_check "given the focus back with Left and then A still down, Left counts again ($h, then $p_heading)" \
  eval '[[ -n $h && -n $p_heading && $h != "$p_heading" ]]'
release a
release Left
wt_run_frames 10
still_running "the focus checks" || wt_finish

# freeze_check WAY: with the AI off and a few keys held (one of them turns the
# main object, so the picture must change while they count), takes the keys
# away from the program by WAY (focus or minimise): from then on nothing may
# move, and once the keys are released after the focus is back, nothing does.
freeze_checks=0
freeze_check() {
  local way=$1 k n changed frozen released keys=()
  release_all
  wt_focus "$wid"
  tap 2 3
  wt_run_frames "$settle"
  # The turning key goes down last: it is the one the X server repeats,
  # which is what brings a held key back once the focus returns.
  for ((n = RANDOM % 3; n > 0; n--)); do
    random_key
    case $k in Left | Right | KP_Left | KP_Right | KP_4 | KP_6 | 1 | Num_Lock | Caps_Lock) continue ;; esac
    [[ " ${keys[*]} " == *" $k "* ]] || keys+=("$k")
  done
  keys+=("${turning_keys[RANDOM % ${#turning_keys[@]}]}")
  pic_sum freeze_0
  local before=$p_sum
  for k in "${keys[@]}"; do hold_more "$k"; done
  wt_run_frames 15
  pic_sum freeze_1
  changed=false
  [[ $p_sum != "$before" ]] && changed=true
  if [[ $way == focus ]]; then
    focus_other
    count_event focus
    wt_run_frames "$settle"
    pic_sum freeze_2
    local still=$p_sum
    wt_run_frames 30
    pic_sum freeze_3
    frozen=false
    [[ $p_sum == "$still" ]] && active_is "$other" && frozen=true
    wt_focus "$wid"
    count_event focus
  else
    xdotool windowminimize --sync "$wid" >/dev/null 2>&1
    count_event minimise
    wt_run_frames 60
    wt_focus "$wid"
    count_event restore
    frozen=true # not visible while minimised: the release check below shows the rest
  fi
  wt_run_frames 10
  pic_sum freeze_4
  local back=$p_sum
  wt_run_frames 15
  pic_sum freeze_5
  local resumed=false
  [[ $p_sum != "$back" ]] && resumed=true
  release_all
  wt_run_frames "$settle"
  pic_sum freeze_6
  local settled=$p_sum
  wt_run_frames 30
  pic_sum freeze_7
  released=false
  [[ $p_sum == "$settled" ]] && released=true
  freeze_checks=$((freeze_checks + 1))
  wt_check "freeze check $freeze_checks ($way, holding ${keys[*]}): the keys count while focused" $changed
  [[ $way == focus ]] && wt_check "... nothing moves while another window has the focus" $frozen
  wt_check "... they count again once the focus is back" $resumed
  wt_check "... and once released nothing moves" $released
}

# --- the storm -------------------------------------------------------------------------------------
storm_end_ms=$(($(wt_now_ms) + duration * 1000))
# One freeze check halfway through the storm, another after it.
next_freeze_ms=$((($(wt_now_ms) + storm_end_ms) / 2))
freeze_done=false
storm_over() {
  (($(wt_now_ms) >= storm_end_ms)) && $freeze_done &&
    (($(sent_of "${polled_keys[@]}") == ${#polled_keys[@]}))
}
until storm_over; do
  for ((n = 1 + RANDOM % 3; n > 0; n--)); do
    random_key
    if is_held "$k"; then
      unhold "$k"
    elif ((RANDOM % 10 < 3 && ${#held[@]} < 3)); then
      hold_more "$k"
    else
      tap "$k" $((1 + RANDOM % 12))
    fi
  done
  r=$((RANDOM % 100))
  if ((r < 45)); then
    : # keys only
  elif ((r < 57)); then
    # Away and back with keys down.
    ((${#held[@]} == 0)) && hold_more "${polled_keys[RANDOM % ${#polled_keys[@]}]}"
    focus_other
    count_event focus
    wt_run_frames $((RANDOM % 30))
    ((RANDOM % 2)) && unhold "${held[RANDOM % ${#held[@]}]}"
    wt_focus "$wid"
    count_event focus
  elif ((r < 65)); then
    xdotool windowminimize --sync "$wid" >/dev/null 2>&1
    count_event minimise
    wt_run_frames $((RANDOM % 40))
    ((${#held[@]} > 0 && RANDOM % 2)) && unhold "${held[RANDOM % ${#held[@]}]}"
    wt_focus "$wid"
    count_event restore
  elif ((r < 77)); then
    if ((RANDOM % 2)); then
      wmctrl -i -c "$wid"
    else
      wt_focus "$wid"
      xdotool key alt+F4
    fi
    count_event close
  elif ((r < 82)); then
    timeout 5 xdotool windowmove --sync "$wid" $((200 + RANDOM % 180)) $((100 + RANDOM % 180)) >/dev/null 2>&1
    count_event move
  elif ((r < 86)); then
    focus_other
    xdotool windowraise "$other" >/dev/null 2>&1
    wt_run_frames 5
    wt_focus "$wid"
    count_event raise
  elif ((r < 90)); then
    wmctrl -i -r "$wid" -b add,fullscreen
    count_event fullscreen
    wt_run_frames $((10 + RANDOM % 30))
    wmctrl -i -r "$wid" -b remove,fullscreen
  elif ((r < 95)); then
    wmctrl -s 1
    count_event desktop
    wt_run_frames $((RANDOM % 30))
    wmctrl -s 0
    wt_focus "$wid"
  else
    wmctrl -i -r "$wid" -b toggle,maximized_vert,maximized_horz
    count_event maximise
    wt_run_frames $((RANDOM % 20))
    wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz
  fi
  still_running "a storm of $keys_sent keys and $events desktop events" || break
  note_rss
  if ! $freeze_done && (($(wt_now_ms) >= next_freeze_ms)); then
    if ((RANDOM % 3)); then freeze_check focus; else freeze_check minimise; fi
    still_running "freeze check $freeze_checks" || break
    freeze_done=true
  fi
done

# --- after the storm -------------------------------------------------------------------------------
if wt_is_running "$wt_program_pid"; then
  release_all
  wmctrl -i -r "$wid" -b remove,fullscreen,maximized_vert
  wmctrl -i -r "$wid" -b remove,maximized_horz
  wmctrl -s 0
  wt_focus "$wid"
  wt_run_frames 10
  wt_geometry "$wid"
  wt_check "after the storm the window is open and viewable" wt_is_viewable "$wid"
  wt_check "... with a client area of 640 x 480 (${wt_w} x ${wt_h})" eval '[[ $wt_w == 640 && $wt_h == 480 ]]'
  # The cross is drawn under the main object (and pursuit's shots), which
  # the storm may have driven onto it: white may be missing where they are,
  # but nowhere else, and nothing white lies off the cross.
  cross=$( (
    for ((x = 50; x <= 110; x++)); do echo "$x 80"; done
    for ((y = 50; y <= 110; y++)); do [[ $y == 80 ]] || echo "80 $y"; done
  ) | sort)
  cross_ok() {
    local white
    white=$(wt_colour_pixels "$wt_dir/after_storm.lit" FFFFFF | sort)
    on_cross=$(comm -12 <(echo "$white") <(echo "$cross") | wc -l)
    off_cross=$(comm -23 <(echo "$white") <(echo "$cross") | grep -c .)
    ((on_cross >= 100 && off_cross == 0))
  }
  deadline=$((SECONDS + wt_slack_s))
  until pic after_storm && cross_ok || ((SECONDS >= deadline)); do
    wt_wait_frames 1 || break
  done
  wt_check "... showing the compass cross where it belongs ($on_cross of its 121 pixels white, $off_cross white pixels off it)" \
    cross_ok
  cp "$p_file" "$wt_dir/after-storm-picture.png"
  freeze_check focus
  note_rss
  rss_end=$(wt_rss_kib "$wt_program_pid")
  growth=$((rss_end - rss_start))
  wt_check "its own resident memory (anonymous and shared) at the end is within 1 MiB of that after the first 60 frames ($rss_start KiB, then $rss_end KiB)" \
    eval '((growth <= 1024 && growth >= -1024))'
  polled_kinds=$(sent_of "${polled_keys[@]}")
  other_kinds=$(sent_of "${other_keys[@]}")
  wt_check "every key the program polls was pressed in the storm ($polled_kinds of ${#polled_keys[@]}; and $other_kinds of ${#other_keys[@]} others)" \
    eval '((polled_kinds == ${#polled_keys[@]}))'
  wt_check "nothing was printed while the program ran" wt_output_is_empty

  wt_focus "$wid"
  ended=false
  wt_press_until_exit Escape && ended=true
  ran_s=$(awk -v ms=$(($(wt_now_ms) - started_ms)) 'BEGIN { printf "%.1f", ms / 1000 }')
  wt_check "Esc ends $name within 3 frames after the storm (it ran $wt_exit_frames after the press)" \
    eval '$ended && ((wt_exit_frames <= 3))'
  wt_check "... with exit status 0 (got ${wt_status:-none})" eval '[[ $wt_status == 0 ]]'
  wt_check "... printing nothing" wt_output_is_empty
else
  rss_end='?' growth='?' ran_s='?'
fi

breakdown=
for kind in focus minimise restore close move raise fullscreen desktop maximise; do
  breakdown+=" $kind ${event_counts[$kind]:-0},"
done
printf '%s\n' "hostile desktop: $name ran ${ran_s} s (seed $seed): $keys_sent key presses sent, each released again ($polled_sent of polled keys; ${polled_kinds:-?} of ${#polled_keys[@]} polled and ${other_kinds:-?} of ${#other_keys[@]} other keys), $events desktop events survived (${breakdown%,} ), $freeze_checks freeze checks; resident memory $rss_start KiB after the first 60 frames, $rss_end KiB at the end (${growth} KiB), peak $rss_peak KiB"

if [[ -n ${WT_KEEP_PICTURES:-} && -e $wt_dir/after-storm-picture.png ]]; then
  cp "$wt_dir/after-storm-picture.png" "$WT_KEEP_PICTURES/$name-after-storm.png"
fi
wt_finish
