#!/usr/bin/env bash
# Makes the demo's sounds with sox (and oggenc for the music): the background music, the hall's
# dripping, and the footsteps (f001.wav for characters with one animation per direction, and
# three steps for sound group 1).
# Usage: demo/sounds.sh GAMEDIR
set -euo pipefail
game=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Music: a slow arpeggio of plucked notes over a soft drone, 22050 Hz stereo, looped by the game.
notes=(A3 C4 E4 A4 G3 B3 D4 G4 F3 A3 C4 F4 E3 G3 B3 E4)
parts=()
for i in "${!notes[@]}"; do
  sox -n -r 22050 -c 2 -b 16 "$tmp/n$i.wav" synth 0.3 pluck "${notes[$i]}" fade 0 0.3 0.1 vol 0.8
  parts+=("$tmp/n$i.wav")
done
sox "${parts[@]}" "$tmp/melody.wav"
sox -n -r 22050 -c 2 -b 16 "$tmp/drone.wav" synth 4.8 sine A2 sine E3 vol 0.3
sox -m "$tmp/melody.wav" "$tmp/drone.wav" "$tmp/music.wav"
oggenc -Q -q 3 -o "$game/music.ogg" "$tmp/music.wav"
# A drop of water: a short falling tone.
sox -n -r 22050 -c 1 -b 16 "$game/drip.wav" synth 0.12 sine 1800-600 fade 0 0.12 0.08 vol 0.6
# Footsteps: short filtered noise bursts, a little different each.
sox -n -r 22050 -c 1 -b 16 "$game/f001.wav" synth 0.09 brownnoise fade 0 0.09 0.07 lowpass 900 vol 0.9
lengths=(0 0.08 0.09 0.1)
for i in 1 2 3; do
  sox -n -r 22050 -c 1 -b 16 "$game/step$i.wav" synth "${lengths[$i]}" brownnoise fade 0 "${lengths[$i]}" 0.06 \
    lowpass $((600 + 200 * i)) vol 0.9
done
