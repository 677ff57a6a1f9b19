# Sourced by the LV2 host tests: data_chunk FILE writes a WAV file's data chunk, preceded by its
# size, to standard output. The chunks after the RIFF header are walked by their sizes (padded to
# even lengths), as writers place them differently. fail MESSAGE must be defined.

data_chunk() {
    local offset=12 length id size
    length=$(wc -c <"$1")

    while [ $((offset + 8)) -le "$length" ]; do
        id=$(dd if="$1" bs=1 skip="$offset" count=4 status=none)
        size=$(od -An --endian=little -tu4 -j $((offset + 4)) -N 4 "$1" | tr -d ' ')

        if [ "$id" = data ]; then
            [ $((offset + 8 + size)) -le "$length" ] || fail "$1 ends inside its data chunk"
            tail -c +$((offset + 5)) "$1" | head -c $((size + 4))
            return
        fi

        offset=$((offset + 8 + size + size % 2))
    done

    fail "$1 has no data chunk"
}
