# Sourced by the scripts that convert a scene and check the output: a work folder removed at
# the end, and a conversion whose status and standard error are checked.
# A cross build runs the binary under the emulator in TRELQUIN_EMULATOR (qemu, wine).
read -ra emulator <<<"${TRELQUIN_EMULATOR:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# convert TRELQUIN SCENE OUT: converts SCENE into OUT; sets fail to 1 and says why when the
# status is not 0 or anything is written on standard error.
convert() {
    "${emulator[@]}" "$1" "$2" >"$3" 2>"$work/err"
    local status=$?
    if [[ $status -ne 0 ]]; then
        echo "exit status $status, expected 0"
        fail=1
    fi
    if [[ -s $work/err ]]; then
        echo "unexpected output on standard error:"
        cat "$work/err"
        fail=1
    fi
}
