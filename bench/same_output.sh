#!/usr/bin/env bash
# Whether two trelquin binaries write the same bytes: on scenes of every kind, number style
# and comment style (made without --skip-near-half, so with the coordinates near a halfway
# point of the sixth decimal), on scenes of numbers of every odd form, and on the test
# fixtures and examples; each on all CPUs and on one.
#
#   bench/same_output.sh NEW REFERENCE [SIZE]     (SIZE per scene, default 3M)
#
# Environment: BENCH_DIR (default ${TMPDIR:-/tmp}/trelquin-same), SEEDS (default "1 2").
# Prints each scene that differs and a count; the exit status is 1 when any differs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
if [[ $# -lt 2 ]]; then
    echo "usage: bench/same_output.sh NEW REFERENCE [SIZE]" >&2
    exit 2
fi
new=$1
reference=$2
size=${3:-3M}
dir=${BENCH_DIR:-${TMPDIR:-/tmp}/trelquin-same}
seeds=${SEEDS:-1 2}
mkdir -p "$dir"

scenes=()
for seed in $seeds; do
    for kind in mesh objects textheavy; do
        for numbers in short f6 g g9 g17 repr mixed; do
            for comments in plain starred line; do
                [[ $kind == mesh && $comments != plain ]] && continue
                f=$dir/$kind-$numbers-$comments-$size-s$seed.pov
                [[ -f $f ]] || python3 "$here/gen_scene.py" "$kind" --size "$size" --seed "$seed" \
                    --numbers "$numbers" --comments "$comments" --out "$f"
                scenes+=("$f")
            done
        done
    done
    # Numbers of every odd form inside triangles: ties and near ties at the sixth decimal,
    # long fractions, exponents, cut-off digits, failed texts, large and tiny magnitudes.
    f=$dir/odd-numbers-s$seed.pov
    [[ -f $f ]] || python3 - "$seed" >"$f" <<'EOF'
import random, sys
rng = random.Random(int(sys.argv[1]))
def digits(n):
    return "".join(rng.choice("0123456789") for _ in range(n))
def number():
    if rng.random() < 0.05:
        return rng.choice(["-", ".", "-.", "1.2.3", "1e", "1e+", "2E-", "-INF", "-NAN", "-IN",
                           "--5", "0x1A", "5.", ".5", "-0", "-0.0000001", "1e400", "-1e-400"])
    text = "-" if rng.random() < 0.3 else ""
    w = rng.choice([0, 0, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 13])
    text += digits(w) if w else rng.choice(["", "0", "00"])
    k = rng.random()
    if k < 0.3:
        fraction = digits(6) + rng.choice(["5", "50", "49", "499999999", "500000001", "51",
                                           "4999999999999999", "5000000000000", "48"])
    elif k < 0.5:
        fraction = digits(rng.randint(0, 25))
    elif k < 0.6:
        fraction = "999999" + rng.choice(["5", "9", "4", "49", "51"])
    else:
        fraction = digits(rng.randint(0, 9))
    if fraction or rng.random() < 0.5:
        text += "." + fraction
    if rng.random() < 0.1:
        text += rng.choice("eE") + rng.choice(["", "+", "-"]) + str(rng.randint(0, 30))
    return text
out = ["union {\n"]
for i in range(100000):
    sep = rng.choice([", ", ",", " ", ",\n  "])
    vectors = ["<" + sep.join(number() for _ in range(3)) + ">" for _ in range(3)]
    out.append("  triangle { " + ", ".join(vectors) + " }\n")
    if rng.random() < 0.01:
        out.append("}\nunion {\n")
out.append("}\n")
sys.stdout.write("".join(out))
EOF
    scenes+=("$f")
done
scenes+=("$repo"/tests/cli/fixtures/*.pov "$repo"/examples/*.pov)

first_cpu=$(python3 -c "import os; print(min(os.sched_getaffinity(0)))")
differ=0
for f in "${scenes[@]}"; do
    "$reference" "$f" >"$dir/reference.out" 2>"$dir/reference.err" && rr=0 || rr=$?
    "$new" "$f" >"$dir/new.out" 2>"$dir/new.err" && rn=0 || rn=$?
    taskset -c "$first_cpu" "$new" "$f" >"$dir/new1.out" 2>/dev/null && r1=0 || r1=$?
    if [[ $rr != "$rn" || $rn != "$r1" ]] || ! cmp -s "$dir/reference.out" "$dir/new.out" ||
        ! cmp -s "$dir/reference.out" "$dir/new1.out" ||
        ! cmp -s "$dir/reference.err" "$dir/new.err"; then
        echo "DIFFERS: $f (exit status $rr, $rn, $r1 on one CPU)"
        differ=$((differ + 1))
    fi
done
echo "${#scenes[@]} scenes, $differ differ"
[[ $differ == 0 ]]
