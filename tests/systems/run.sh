#!/usr/bin/env bash
# The release on the systems users have, each a root that scripts/root.sh makes (cached) with that
# system's own LV2 hosts: Debian 11 amd64, Debian 13 amd64 and Debian 12 arm64 (under qemu-user).
# In each, as a user would: the Linux archive of the system's architecture unpacked into ~/.lv2 and
# ~/.vst3, then the system's .deb installed with apt; each time lv2info finds the plug-in, lilv's
# lv2apply renders two seconds of the demo groove at a factory preset's values (-c SYMBOL VALUE),
# and the system's lv2file renders it through the preset by name (-P, 0.95 and newer) or at its
# values (-p SYMBOL:VALUE, Debian 11's 0.84, which has no presets); every render must equal, bit
# for bit, the renderer's output through that preset and the VST3 module of this machine's Debian
# 12 build. Where the system has Ardour 8 (Debian 13), its ardour8-lua loads the archive's VST3 and
# LV2 with their factory presets, each with its values (tests/ardour/load-presets.sh, as the
# ardour_presets test runs it on Debian 12). Needs root.
#   run.sh DIST LINUX_BUILD
# Exits 77 when it cannot run here (not root, or no binfmt for arm64), saying why.
set -euo pipefail
source "$(dirname "$0")/../release/lib.sh"
dist=$(realpath "${1:?usage: $0 DIST LINUX_BUILD}")
linux_build=$(realpath "${2:?usage: $0 DIST LINUX_BUILD}")
render=$linux_build/tools/glazewheel-render_artefacts/Release/glazewheel-render
vst3_bundle=$linux_build/plugin/Glazewheel_artefacts/Release/VST3/Glazewheel.vst3
uri=https://quillfen.invalid/plugins/glazewheel
preset="Tin Comb"

if [ "$(id -u)" -ne 0 ]; then
    echo "systems: making and entering the roots needs root" >&2
    exit 77
fi
[ -x "$render" ] || fail "no renderer $render: build the Linux lane first"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The reference: two seconds of the demo groove as 32-bit floats, through the preset on Debian 12.
"$render" --make-demo "$scratch/demo" >/dev/null
sox -V1 "$scratch/demo/groove.wav" -e floating-point -b 32 "$scratch/input.wav" trim 0 2
"$render" --plugin "$vst3_bundle" --preset "$preset" --bits 32 --tail 0 "$scratch/input.wav" "$scratch/reference.wav" >/dev/null

# The samples of a WAV file, after its data chunk's header (both writers write 32-bit floats).
samples() {
    local offset
    offset=$(grep -obUaP 'data' "$1" | head -n 1 | cut -d : -f 1)
    [ -n "$offset" ] || fail "$1 has no data chunk"
    tail -c +$((offset + 9)) "$1"
}
samples "$scratch/reference.wav" > "$scratch/reference.f32"
# The factory presets and their values, for the Ardour check (the renderer does not run there),
# and the values of the one rendered.
"$render" --list-presets > "$scratch/preset-list.txt"
values=$(sed -n "s/^$preset: *--rate \([^ ]*\) --depth \([^ ]*\) --feedback \([^ ]*\) --mix \([^ ]*\)\$/\1 \2 \3 \4/p" "$scratch/preset-list.txt")
[ "$(wc -w <<<"$values")" -eq 4 ] || fail "the renderer lists no values for \"$preset\""

# system | its root | the archive's architecture | the package's | how its lv2file takes the
# preset (-P by name, or -p its values) | its Ardour's headless Lua program, or -
systems=(
    "Debian 11 amd64|bullseye|x86_64|amd64|-p|-"
    "Debian 13 amd64|trixie|x86_64|amd64|-P|ardour8-lua"
    "Debian 12 arm64|bookworm-arm64|aarch64|arm64|-P|-"
)

for system in "${systems[@]}"; do
    IFS='|' read -r what root arch deb_arch lv2file_takes ardour_lua <<<"$system"
    echo "=== $what"
    if [ "$deb_arch" = arm64 ] && ! "$top/scripts/root.sh" path "$root" >/dev/null 2>"$scratch/why"; then
        echo "systems: $what cannot run here: $(tail -n 1 "$scratch/why")" >&2
        exit 77
    fi
    work=$scratch/$root
    mkdir -p "$work/home"
    cp "$dist/$name-linux-$arch.tar.gz" "$dist/glazewheel_${version}_${deb_arch}.deb" "$scratch/input.wav" "$scratch/preset-list.txt" "$work/"

    # As a user: the archive into ~/.lv2 and ~/.vst3 (the README's commands), lv2info, lv2file.
    # Then the package with apt, the same checks against /usr/lib/lv2, and apt removes it again.
    # On an X server of this machine's (the caller's, or a private one), which Ardour opens.
    "$top/tests/run-with-display.sh" "$top/scripts/root.sh" run "$root" --throwaway --bind "$work" --bind "$top/tests/ardour" --env HOME="$work/home" \
        --env DEBIAN_FRONTEND=noninteractive -- \
        bash -euc '
            work=$1 arch=$2 deb=$3 lv2file_takes=$4 uri=$5 preset=$6 ardour_lua=$7 ardour_tests=$8
            read -r rate depth feedback mix <<<"$9"
            cd "$work"
            check() {
                local where=$1 info
                info=$(lv2info "$uri") || { echo "lv2info does not find $uri in $where"; exit 1; }
                grep -q "Binary: *file://$where/Glazewheel.lv2/Glazewheel.so" <<<"$info" \
                    || { echo "lv2info finds another module than $where/Glazewheel.lv2/Glazewheel.so"; exit 1; }
                echo "  saw: lv2info finds the plug-in in $where"
                if [ "$lv2file_takes" = -P ]; then
                    lv2file --ignore-clipping -P "$preset" -i input.wav -o "lv2file-${where//\//_}.wav" "$uri" >/dev/null \
                        || { echo "lv2file cannot render \"$preset\" from $where"; exit 1; }
                else
                    lv2file --ignore-clipping -p "rate:$rate" -p "depth:$depth" -p "feedback:$feedback" -p "mix:$mix" \
                        -i input.wav -o "lv2file-${where//\//_}.wav" "$uri" >/dev/null \
                        || { echo "lv2file cannot render \"$preset\"'"'"'s values from $where"; exit 1; }
                fi
                lv2apply -c rate "$rate" -c depth "$depth" -c feedback "$feedback" -c mix "$mix" \
                    -i input.wav -o "lv2apply-${where//\//_}.wav" "$uri" >/dev/null \
                    || { echo "lv2apply cannot render \"$preset\"'"'"'s values from $where"; exit 1; }
            }
            mkdir -p ~/.vst3 ~/.lv2
            tar -xzf Glazewheel-*-linux-$arch.tar.gz -C ~/.vst3 Glazewheel.vst3 presets
            tar -xzf Glazewheel-*-linux-$arch.tar.gz -C ~/.lv2 Glazewheel.lv2
            LV2_PATH=$HOME/.lv2 check "$HOME/.lv2"
            if [ "$ardour_lua" != - ]; then
                "$ardour_tests/load-presets.sh" "/usr/bin/$ardour_lua" ~/.vst3/Glazewheel.vst3 ~/.lv2/Glazewheel.lv2 \
                    preset-list.txt ~/.vst3/presets/Quillfen/Glazewheel >ardour.log 2>&1 \
                    || { cat ardour.log; echo "$ardour_lua does not load the plug-in and its presets"; exit 1; }
                sed "s/^/  saw: $ardour_lua: /" ardour.log
            fi
            rm -r ~/.lv2/Glazewheel.lv2
            apt-get install -y -q "$work/$deb" >apt.log 2>&1 || { cat apt.log; echo "apt cannot install $deb"; exit 1; }
            echo "  saw: apt installs $deb"
            LV2_PATH=/usr/lib/lv2 check /usr/lib/lv2
            apt-get remove -y -q glazewheel >>apt.log 2>&1 || { cat apt.log; echo "apt cannot remove glazewheel"; exit 1; }
            [ ! -e /usr/lib/lv2/Glazewheel.lv2 ] && [ ! -e /usr/lib/vst3/Glazewheel.vst3 ] || { echo "apt remove left the bundles"; exit 1; }
            echo "  saw: apt removes it, bundles and all"
        ' bash "$work" "$arch" "glazewheel_${version}_${deb_arch}.deb" "$lv2file_takes" "$uri" "$preset" "$ardour_lua" "$top/tests/ardour" "$values" \
        || fail "$what: the checks above failed"

    for host in lv2file lv2apply; do
        renders=("$work/$host"-*.wav)
        [ ${#renders[@]} -eq 2 ] && [ -f "${renders[0]}" ] || fail "$what: $host did not render from both the archive and the package"
        for render_of in "${renders[@]}"; do
            samples "$render_of" > "$scratch/render.f32"
            cmp -s "$scratch/render.f32" "$scratch/reference.f32" \
                || fail "$what: $host's render of \"$preset\" ($render_of) differs from the Debian 12 x86-64 renderer's"
        done
    done
    lv2file_form="-P \"$preset\""
    [ "$lv2file_takes" = -P ] || lv2file_form="-p rate:$(cut -d ' ' -f 1 <<<"$values") ... (its values; no presets in its lv2file)"
    saw "$what: lv2file $lv2file_form and lv2apply -c at \"$preset\"'s values ($values), from the archive and from the package, are the Debian 12 x86-64 render, bit for bit ($(($(wc -c <"$scratch/reference.f32") / 4)) samples)"
done
echo "=== systems: every check passed"
