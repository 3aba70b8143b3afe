#!/usr/bin/env bash
# Hostile tile pictures: a small compressed PNG may claim a picture of
# gigabytes, a small picture may carry a chunk of gigabytes. The game
# refuses, from the file's header, a tile wider or taller than 4096 pixels
# and tiles beyond one such picture in all, and from its size a file of more
# than 68 MiB; its peak memory stays under 300 MB on such level files: one
# PNG of 16384 x 16384 pixels (800 KB) named as a tile, one of 50 megapixels
# in all four slots, four of the largest side allowed, a 32 x 32 one with a
# 512 MiB text chunk, and the files that are decoded: a header that lies
# (32 x 32, the data of 16384 x 16384), an interlaced one of the largest
# side, text and colour-profile chunks that inflate to 1 GiB.
# Usage: sh_game_tiles.sh <source dir> <build dir>
# The game runs until its level is loaded, then it is ended. Its peak
# (maximum resident set, GNU time) is measured on a build without
# sanitizers only: their shadow memory and quarantine are no measure of the
# game's; a sanitized build still checks the refusals.
set -u

src=${1:?source dir}
build=${2:?build dir}
. "$src/tests/support/quorvex_bin.sh"
. "$src/tests/support/xvfb.sh"
. "$src/tests/support/timeouts.sh"

work=$(mktemp -d)
cleanup() {
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
xvfb_start || { echo "FAIL: Xvfb did not start"; exit 1; }
export ALSOFT_DRIVERS=null
export LSAN_OPTIONS="suppressions='$src/tests/support/game_lsan.supp':print_suppressions=0"

limit_kb=$((300 * 1024))
measure=1
grep -q '^KORVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && measure=
command -v /usr/bin/time >/dev/null || { echo "FAIL: GNU time (package time) is missing"; exit 1; }

failures=0
fail() {
    echo "FAIL [$case_name]: $*"
    failures=$((failures + 1))
}

# png FILE W H [KIND [ARG]]: a black RGB picture of W x H pixels,
# compressed row by row; KIND: text MIB (with a tEXt chunk of MIB MiB, zeros
# written sparse), lie WxH (its data that of a W x H picture), adam7
# (interlaced), ztxt MIB or iccp MIB (a chunk that inflates to MIB MiB)
png() {
    python3 - "$@" <<'PY'
import struct, sys, zlib
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
kind, arg = (sys.argv[4:] + ['', ''])[:2]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
def inflating_to(mib):
    z = zlib.compressobj(9)
    mega = bytes(1 << 20)
    return b''.join(z.compress(mega) for _ in range(mib)) + z.flush()
interlace = 1 if kind == 'adam7' else 0
dw, dh = map(int, arg.split('x')) if kind == 'lie' else (w, h)
z = zlib.compressobj(9)
row = bytes(1 + 3 * dw)
# an interlaced picture's seven passes take at most twice its rows
idat = b''.join(z.compress(row) for _ in range(dh * (1 + interlace))) + z.flush()
with open(path, 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, interlace)))
    if kind == 'text':
        size, key = int(arg) << 20, b'Comment\0'
        crc = zlib.crc32(b'tEXt' + key)
        for _ in range(int(arg)):
            crc = zlib.crc32(bytes(1 << 20), crc)
        f.write(struct.pack('>I', size + len(key)) + b'tEXt' + key)
        f.seek(size, 1)
        f.write(struct.pack('>I', crc))
    elif kind == 'ztxt':
        f.write(chunk(b'zTXt', b'Comment\0\0' + inflating_to(int(arg))))
    elif kind == 'iccp':
        f.write(chunk(b'iCCP', b'profile\0\0' + inflating_to(int(arg))))
    f.write(chunk(b'IDAT', idat) + chunk(b'IEND', b''))
PY
}

mkdir -p "$work/game/DATA/Levels"
cp "$src/game/DATA/2Dumb.ttf" "$work/game/DATA/"
png "$work/game/DATA/Levels/huge.png" 16384 16384
png "$work/game/DATA/Levels/fifty.png" 7072 7072
png "$work/game/DATA/Levels/side.png" 4096 4096
png "$work/game/DATA/Levels/chunked.png" 32 32 text 512
png "$work/game/DATA/Levels/lying.png" 32 32 lie 16384x16384
png "$work/game/DATA/Levels/interlaced.png" 4096 4096 adam7
png "$work/game/DATA/Levels/ztxt-bomb.png" 32 32 ztxt 1024
png "$work/game/DATA/Levels/iccp-bomb.png" 32 32 iccp 1024
good=DATA/Levels/rock.png
cp "$src/game/DATA/Levels/rock.png" "$work/game/DATA/Levels/"

# play NAME TILE1 TILE2 TILE3 TILE4: the game on a level of those tiles,
# ended once the level is loaded; its log in $work/err, its peak checked
play() {
    case_name=$1
    shift
    echo "384 64 1 0 0 32 32" >"$work/game/DATA/Levels/level1.txt"
    echo "$*" >>"$work/game/DATA/Levels/level1.txt"
    (cd "$work/game" && exec /usr/bin/time -v -o "$work/time" "${run_bin[@]}" -V DEBUG) >/dev/null 2>"$work/err" &
    local pid=$!
    wait_until 60 --while "$pid" grep -qF "Level DATA/Levels/level1.txt loaded" "$work/err"
    grep -qF "Level DATA/Levels/level1.txt loaded" "$work/err" || fail "the level did not load: $(tail -n 5 "$work/err")"
    # the game itself, not GNU time (pid), so that time writes its report
    local game
    for game in $(pgrep -P "$pid"); do kill -TERM "$game"; done
    wait "$pid" 2>/dev/null
    grep -qE 'AddressSanitizer|runtime error|LeakSanitizer' "$work/err" && fail "sanitizer report"
    if [ -n "$measure" ]; then
        local peak
        peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
        [ -n "$peak" ] || fail "no peak measured"
        echo "$case_name: peak $((${peak:-0} / 1024)) MB"
        [ "${peak:-0}" -lt "$limit_kb" ] || fail "peak of $((peak / 1024)) MB, more than 300 MB"
    fi
}
has() { grep -qF -- "$1" "$work/err" || fail "missing: $1"; }
hasnt() { grep -qF -- "$1" "$work/err" && fail "unexpected: $1"; }

play huge-tile DATA/Levels/huge.png $good $good $good
has "tile bmp DATA/Levels/huge.png of 16384 x 16384 pixels refused: at most 4096 pixels a side"
has "could not load tile bmp DATA/Levels/huge.png"

f=DATA/Levels/fifty.png
play fifty-megapixels-in-four-slots $f $f $f $f
has "tile bmp $f of 7072 x 7072 pixels refused: at most 4096 pixels a side"
[ "$(grep -c "could not load tile bmp $f" "$work/err")" = 4 ] || fail "not refused in each slot"

s=DATA/Levels/side.png
play largest-side-in-four-slots $s $s $s $s
[ "$(grep -c "could not load tile bmp $s" "$work/err")" = 3 ] || fail "not one tile loaded"
[ "$(grep -c "tile bmp $s of 4096 x 4096 pixels refused: the four tiles may have 16777216 pixels in all, 0 are left" "$work/err")" = 3 ] ||
    fail "the slots after the first are not refused"

c=DATA/Levels/chunked.png
play chunked-text $c $good $good $good
has "tile bmp $c refused: the file has more than 71303168 bytes, the most a tile file may have"
has "could not load tile bmp $c"

# within the bounds, so decoded: each loads (a lie or a bomb as libpng
# makes of it, its chunks dropped), and the peak stays under the bound
for t in lying interlaced ztxt-bomb iccp-bomb; do
    play "$t" DATA/Levels/$t.png $good $good $good
    hasnt "tile bmp DATA/Levels/$t.png of"
    hasnt "could not load tile bmp DATA/Levels/$t.png"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "tile pictures: all cases passed${measure:+ (peaks under 300 MB)}"
