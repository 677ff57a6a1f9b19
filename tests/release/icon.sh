#!/usr/bin/env bash
# The Windows installer's icon as the icon tool writes it, read back here independently of the
# tool: an ICO of four 32-bit bitmaps, 16, 32, 48 and 256 pixels square, each the donut on a
# transparent ground, its rows bottom up and its pixels blue, green, red, alpha, with a mask that
# marks exactly the wholly transparent pixels; the same bytes on every run; and the tool's failures
# said in one line, leaving no file, and a link in the output's place alone.
#   icon.sh GLAZEWHEEL_MAKE_ICON
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tool=${1:?usage: $0 GLAZEWHEEL_MAKE_ICON}

echo "=== the installer's icon"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$tool" "$scratch/a.ico" || fail "the icon tool failed"
"$tool" "$scratch/b.ico" || fail "the icon tool failed the second time"
cmp -s "$scratch/a.ico" "$scratch/b.ico" || fail "two runs of the icon tool wrote different bytes"
saw "two runs wrote the same $(stat -c %s "$scratch/a.ico") bytes"

# Where the artwork's parts are, in the editor window's coordinates (the editor's artwork
# constants): the icon shows the square of side 190 round the dough's bounds (x 177 to 363, y 86
# to 260, and 2 pixels more), so its centre is (270, 173).
# probe | x | y | expected colour (RRGGBB; dough, icing: their gradients; clear: alpha 0) | sizes
# Colours of gradients are worked out at the pixel's centre (below); the sprinkle's is flat.
probes=(
    "the hole in the middle|270|168|clear|16 32 48 256"
    "outside the donut, top left|176|85|clear|16 32 48 256"
    "outside the donut, bottom right|364|261|clear|16 32 48 256"
    "dough below the icing|270|250|dough|48 256"
    "icing right of its hole|352|165|icing|48 256"
    "sprinkle 0's centre|313|165|fff4db|256"
)

od -An -v -tu1 "$scratch/a.ico" | LC_ALL=C awk -v probes="$(printf '%s\n' "${probes[@]}")" '
    { for (i = 1; i <= NF; ++i) b[n++] = $i }
    function u16(o) { return b[o] + 256 * b[o + 1] }
    function u32(o) { return u16(o) + 65536 * u16(o + 2) }
    function problem(text) { print "FAIL: " text > "/dev/stderr"; failed = 1; exit 1 }
    # Channel k (1 red, 2 green, 3 blue) of a colour written RRGGBB.
    function channel(rgb, k) { return index("0123456789abcdef", substr(rgb, 2 * k - 1, 1)) * 16 + index("0123456789abcdef", substr(rgb, 2 * k, 1)) - 17 }
    # Channel k of a vertical two-colour gradient at height y.
    function gradient(top, topY, bottom, bottomY, y, k,   t) {
        t = (y - topY) / (bottomY - topY); t = t < 0 ? 0 : t > 1 ? 1 : t
        return channel(top, k) + (channel(bottom, k) - channel(top, k)) * t
    }
    END {
        if (failed) exit 1
        if (u16(0) != 0 || u16(2) != 1) problem("not an icon file (reserved " u16(0) ", type " u16(2) ")")
        if (u16(4) != 4) problem(u16(4) " images, not 4")
        split("16 32 48 256", sizes, " ")
        offset = 6 + 16 * 4
        for (e = 1; e <= 4; ++e) {
            s = sizes[e]; d = 6 + 16 * (e - 1); mask_row = int((s + 31) / 32) * 4
            bytes = 40 + s * s * 4 + s * mask_row
            if (b[d] != s % 256 || b[d + 1] != s % 256) problem("image " e " is " b[d] "x" b[d + 1] ", not " s " pixels square")
            if (b[d + 2] != 0 || b[d + 3] != 0 || u16(d + 4) != 1 || u16(d + 6) != 32) problem("image " e " is not a 32-bit image without a palette")
            if (u32(d + 8) != bytes || u32(d + 12) != offset) problem("image " e " has " u32(d + 8) " bytes at " u32(d + 12) ", not " bytes " at " offset)
            o[s] = offset; offset += bytes
            if (u32(o[s]) != 40 || u32(o[s] + 4) != s || u32(o[s] + 8) != 2 * s || u16(o[s] + 12) != 1 || u16(o[s] + 14) != 32 || u32(o[s] + 16) != 0)
                problem("the bitmap header of image " e " is not that of an uncompressed 32-bit " s "x" s " icon bitmap")
            # The mask: a bit per pixel, rows bottom up, padded to 4 bytes; set where alpha is 0.
            for (y = 0; y < s; ++y) for (x = 0; x < s; ++x) {
                row = s - 1 - y
                alpha = b[o[s] + 40 + (row * s + x) * 4 + 3]
                bit = int(b[o[s] + 40 + s * s * 4 + row * mask_row + int(x / 8)] / 2 ^ (7 - x % 8)) % 2
                if (bit != (alpha == 0)) problem("the " s "-pixel mask is " bit " at (" x ", " y "), whose alpha is " alpha)
                opaque += alpha == 255
            }
        }
        if (offset != n) problem("the file has " n " bytes, not the " offset " of its images")
        # The pixels at the probes: at the icon pixel whose centre lies nearest the window point.
        count = split(probes, lines, "\n")
        for (p = 1; p <= count; ++p) {
            split(lines[p], f, "|"); split(f[5], at, " ")
            for (k in at) {
                s = at[k] + 0; scale = s / 190
                x = int((f[2] - 270) * scale + s / 2); y = int((f[3] - 173) * scale + s / 2)
                wy = 173 + (y + 0.5 - s / 2) / scale
                base = o[s] + 40 + ((s - 1 - y) * s + x) * 4
                blue = b[base]; green = b[base + 1]; red = b[base + 2]; alpha = b[base + 3]
                if (f[4] == "clear") {
                    if (alpha != 0) problem(f[1] " at " s " pixels (" x ", " y "): alpha " alpha ", not clear")
                    continue
                }
                for (q = 1; q <= 3; ++q)
                    want[q] = f[4] == "dough" ? gradient("f5be79", 89, "a85d43", 260, wy, q) \
                         : f[4] == "icing" ? gradient("ffa6cf", 93, "ed5299", 243, wy, q) : channel(f[4], q)
                er = want[1]; eg = want[2]; eb = want[3]
                far = (red - er) ^ 2 > 16 || (green - eg) ^ 2 > 16 || (blue - eb) ^ 2 > 16
                if (alpha != 255 || far)
                    problem(sprintf("%s at %d pixels (%d, %d): RGBA %d %d %d %d, not %.0f %.0f %.0f 255", f[1], s, x, y, red, green, blue, alpha, er, eg, eb))
            }
        }
        printf "  saw: 4 images (16, 32, 48, 256), laid out and masked as an icon is; %d opaque pixels in all; the probes at the hole, outside, the dough, the icing and a sprinkle as drawn\n", opaque
    }' || fail "the icon is not the donut as an icon file holds it"

# Its failures: a usage line for the wrong arguments, one line and no file where it cannot write.
status=0
"$tool" >/dev/null 2>"$scratch/stderr" || status=$?
[ $status -eq 2 ] && grep -q '^usage: ' "$scratch/stderr" || fail "without arguments the icon tool exited $status: $(head -n 1 "$scratch/stderr")"
status=0
"$tool" "$scratch/missing/folder/c.ico" >/dev/null 2>"$scratch/stderr" || status=$?
[ $status -eq 1 ] && [ "$(wc -l <"$scratch/stderr")" -eq 1 ] && grep -q "could not write $scratch/missing/folder/c.ico" "$scratch/stderr" \
    || fail "into a missing folder the icon tool exited $status: $(cat "$scratch/stderr")"
[ ! -e "$scratch/missing" ] || fail "the icon tool made $scratch/missing"
saw "without arguments: exit 2 and its usage; into a missing folder: exit 1, '$(cat "$scratch/stderr")', nothing made"
ln -s a.ico "$scratch/link.ico"
status=0
"$tool" "$scratch/link.ico" >/dev/null 2>"$scratch/stderr" || status=$?
[ $status -eq 1 ] && [ -L "$scratch/link.ico" ] && grep -q "link.ico is not a plain file" "$scratch/stderr" \
    || fail "given a symbolic link, the icon tool exited $status: $(cat "$scratch/stderr")"
saw "given a symbolic link: exit 1, '$(cat "$scratch/stderr")', the link as it was"
