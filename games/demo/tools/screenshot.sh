#!/usr/bin/env bash
# Makes docs/demo.png: plays the demo under Xvfb with scripted keys (Enter
# leaves the title card; three coins, up a little, once the opening card is
# down the next coin) until it pauses, and takes the window with
# ImageMagick's import. Run from the repository root after building
# build/bin/tolmi.
set -eu
out=${1:-docs/demo.png}
bin=${TOLMI:-build/bin/tolmi}
work=$(mktemp -d)
trap 'kill "$game" "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r games/demo "$work/demo"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(tr -dc 0-9 < "$work/display")"
(cd "$work" && DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy SDL_VIDEO_WINDOW_POS=0,0 \
  exec "$OLDPWD/$bin" --keys 2+13,4-13,4+275,29-275,30+273,32-273,102+275,131-275,132+112,134-112 demo/demo.tmi) &
game=$!
for _ in $(seq 200); do grep -q '^shot ' "$work/demo/demo.txt" 2>/dev/null && break; sleep 0.1; done
grep -q '^shot ' "$work/demo/demo.txt" || { echo "screenshot: the demo did not pause" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
DISPLAY=$display import -silent -window root -crop 640x480+0+0 +repage "$out"
echo "screenshot: $out"
