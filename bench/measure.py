#!/usr/bin/env python3
# The measuring half of bench/run.sh, which builds, generates the scenes and starts it:
#   measure.py ROUNDS SPAWN NAIVE TRELQUIN REFERENCE BENCH_DIR CPUS [SCENE FILE META]...
import json, os, platform, statistics, subprocess, sys, time

rounds = int(sys.argv[1])
spawn, naive, trelquin, reference, work, cpu_words = sys.argv[2:8]
rest = sys.argv[8:]
scenes = [rest[i:i + 3] for i in range(0, len(rest), 3)]
cat = "/bin/cat"
settle = float(os.environ.get("SETTLE", "0") or 0)
failed = False
result_file = os.path.join(work, "run-result.txt")

usable = sorted(os.sched_getaffinity(0))
cpu_sets = []  # (label, CPU list for the launcher)
for word in cpu_words.split():
    if word == "all":
        cpu_sets.append((str(len(usable)), ",".join(map(str, usable))))
        continue
    n = int(word)
    if n > len(usable):
        print("== skipping %d CPUs: only %d usable" % (n, len(usable)))
        continue
    cpu_sets.append((str(n), ",".join(map(str, usable[:n]))))
# The same count twice (4 and all on a 4-CPU machine) is measured once.
seen = set()
cpu_sets = [c for c in cpu_sets if not (c[0] in seen or seen.add(c[0]))]


def run(argv, cpus="all", out="/dev/null"):
    """Wall seconds, peak resident KiB and exit status of one run on `cpus`."""
    subprocess.run([spawn, result_file, out, cpus] + argv, check=True)
    with open(result_file) as f:
        wall, peak, status = f.read().split()
    return float(wall), int(peak), int(status)


def cpu_model():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def same_output(label_a, exe_a, label_b, exe_b, path):
    """Runs both on the scene and compares their outputs byte for byte; prints the verdict."""
    global failed
    a = os.path.join(work, "out.a.raw")
    b = os.path.join(work, "out.b.raw")
    _, _, sa = run([exe_a, path], out=a)
    _, _, sb = run([exe_b, path], out=b)
    same = subprocess.run(["cmp", a, b], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    out_bytes = os.path.getsize(a)
    os.remove(a)
    os.remove(b)
    if sa != 0 or sb != 0:
        print("   exit status: %s %d, %s %d: FAILED" % (label_a, sa, label_b, sb))
        failed = True
    if same.returncode == 0:
        print("   outputs: %s and %s byte-identical (%s bytes)"
              % (label_a, label_b, f"{out_bytes:,}"))
        return True
    failed = True
    print("   outputs of %s and %s DIFFER: %s" % (label_a, label_b, same.stdout.strip()))
    return False


programs = [("cat", cat), ("naive", naive)]
if trelquin:
    programs.append(("trelquin", trelquin))
if trelquin and reference:
    programs.append(("reference", reference))


def round_order(r):
    """The programs in the order of round r: cat first, the plain port last, and trelquin and
    the reference build in between, which goes first changing from round to round. How fast a
    program's fresh memory is depends on what ran before it: in a virtual machine that gives
    the memory left free for a second or two back to its host, memory freed just before is
    touched ten times as fast as memory freed earlier. A build measured right after the other
    build gets its memory warm; after cat, which follows the plain port (its memory freed
    after a run of seconds), mostly cold. SETTLE makes it cold for every measured build."""
    mine = [p for p in programs if p[0] in ("trelquin", "reference")]
    if r % 2 == 1:
        mine.reverse()
    return [p for p in programs if p[0] == "cat"] + mine + [p for p in programs if p[0] == "naive"]

print("== %s, %d CPUs (%d usable), %s; %d timed rounds after one warm-up"
      % (cpu_model(), os.cpu_count(), len(usable), platform.platform(), rounds))
print("== CPU sets: %s" % ", ".join("%s: %s" % c for c in cpu_sets))
print("== at the start: %s" % load())
if settle > 0:
    print("== %.1f s of rest before each timed run of a trelquin build" % settle)
summary = []
infos = []  # (scene, path, bytes, triangles, identical)
for scene, path, meta_path in scenes:
    meta = json.load(open(meta_path))
    size = meta["bytes"]
    tris = meta["triangles"]
    print()
    print("== %s (%s): %s bytes (%.1f MB), %d triangles"
          % (scene, os.path.basename(path), f"{size:,}", size / 1e6, tris))
    identical = None
    if trelquin:
        identical = same_output("trelquin", trelquin, "naive", naive, path)
        if reference:
            identical = same_output("trelquin", trelquin, "reference", reference, path) and identical
    infos.append((scene, path, size, tris, identical))

# Every round runs every scene, so that the medians of all scenes are taken over the same
# stretch of time: a machine that slows down for a few minutes slows every scene alike,
# instead of the one measured then. The scenes take turns at going first.
times = {(s, c, p): [] for s, *_ in infos for c, _ in cpu_sets for p, _ in programs}
peaks = {(s, c, p): [] for s, *_ in infos for c, _ in cpu_sets for p, _ in programs}
print()
for r in range(rounds + 1):
    turn = r % len(infos)
    order = infos[turn:] + infos[:turn]
    print("== round %d of %d%s, from %s; %s"
          % (r, rounds, " (warm-up)" if r == 0 else "", order[0][0], load()), flush=True)
    for scene, path, *_ in order:
        for c, cpu_list in cpu_sets:
            for label, exe in round_order(r):
                if settle > 0 and label in ("trelquin", "reference"):
                    time.sleep(settle)
                t, rss, st = run([exe, path], cpu_list)
                if st != 0:
                    print("   %s exited with status %d on %s" % (label, st, scene))
                    failed = True
                if r > 0:
                    times[scene, c, label].append(t)
                    peaks[scene, c, label].append(rss)

for scene, path, size, tris, identical in infos:
    print()
    print("== %s (%s): %s bytes (%.1f MB), %d triangles"
          % (scene, os.path.basename(path), f"{size:,}", size / 1e6, tris))
    print("   %-5s %-9s %10s %10s %9s %10s %8s" % ("CPUs", "program", "median s", "MB/s",
                                                  "ns/tri", "peak MiB", "spread"))
    for c, _ in cpu_sets:
        row = {"scene": scene, "file": os.path.basename(path), "mb": size / 1e6, "tris": tris,
               "cpus": c, "identical": identical, "med": {}, "peak": {}, "spread": {},
               "times": {}}
        for label, _ in programs:
            ts = times[scene, c, label]
            t = statistics.median(ts)
            row["med"][label] = t
            row["times"][label] = ts
            row["peak"][label] = max(peaks[scene, c, label]) / 1024
            row["spread"][label] = (max(ts) - min(ts)) / t if t > 0 else 0.0
            ns = "-" if label == "cat" or tris == 0 else "%.0f" % (t / tris * 1e9)
            print("   %-5s %-9s %10.3f %10.1f %9s %10.1f %7.0f%%"
                  % (c, label, t, size / t / 1e6, ns, row["peak"][label],
                     100 * row["spread"][label]))
        if trelquin:
            row["speedup"] = row["med"]["naive"] / row["med"]["trelquin"]
            row["vs_cat"] = row["med"]["trelquin"] / row["med"]["cat"]
            print("   %-5s speedup naive/trelquin: %.1fx    trelquin/cat time: %.1fx"
                  % (c, row["speedup"], row["vs_cat"]))
        if reference:
            row["vs_reference"] = row["med"]["reference"] / row["med"]["trelquin"]
            print("   %-5s reference/trelquin time: %.2fx" % (c, row["vs_reference"]))
        summary.append(row)

print()
print("== at the end: %s" % load())
with open(os.path.join(work, "run-results.json"), "w") as f:
    json.dump(summary, f, indent=1)

print()
print("== summary (medians of %d rounds; MB = 10^6 bytes, memory = peak resident MiB)" % rounds)
if not trelquin:
    print("| scene | MB | triangles | CPUs | cat s | naive s | naive MB/s | naive MiB |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for r in summary:
        m = r["med"]
        print("| %s | %.1f | %s | %s | %.3f | %.3f | %.1f | %.1f |"
              % (r["scene"], r["mb"], f"{r['tris']:,}", r["cpus"], m["cat"], m["naive"],
                 r["mb"] / m["naive"], r["peak"]["naive"]))
    sys.exit(1 if failed else 0)

base = {r["cpus"]: r for r in summary if r["scene"] == "mesh-f6"}
ref_head = " reference s | reference MiB | vs reference |" if reference else ""
print("| scene | MB | triangles | CPUs | cat s | naive s | trelquin s | MB/s | ns/tri "
      "| of mesh-f6 | trelquin MiB | naive MiB | speedup | trelquin/cat | spread |%s identical |"
      % ref_head)
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|%s---|"
      % ("---:|---:|---:|" if reference else ""))
for r in summary:
    m = r["med"]
    mbs = r["mb"] / m["trelquin"]
    b = base.get(r["cpus"]) if r["scene"].startswith("mesh") else None
    of_f6 = "%.0f%%" % (100 * mbs / (b["mb"] / b["med"]["trelquin"])) if b else "-"
    ns = "%.0f" % (m["trelquin"] / r["tris"] * 1e9) if r["tris"] else "-"
    ref = (" %.3f | %.1f | %.2fx |" % (m["reference"], r["peak"]["reference"],
                                        r["vs_reference"]) if reference else "")
    print("| %s | %.1f | %s | %s | %.3f | %.3f | %.3f | %.0f | %s | %s | %.1f | %.1f | %.1fx "
          "| %.1fx | %.0f%% |%s %s |"
          % (r["scene"], r["mb"], f"{r['tris']:,}", r["cpus"], m["cat"], m["naive"],
             m["trelquin"], mbs, ns, of_f6, r["peak"]["trelquin"], r["peak"]["naive"],
             r["speedup"], r["vs_cat"], 100 * r["spread"]["trelquin"], ref,
             "yes" if r["identical"] else "NO"))

# More CPUs never slower: each set's time over the time on the next smaller set, beside the
# spread of the two (the larger of their spreads, as a fraction of the time).
print()
print("== more CPUs: trelquin time on each set over the time on the set before it "
      "(within the spread when at most 1 + spread)")
for scene in dict.fromkeys(r["scene"] for r in summary):
    rows = [r for r in summary if r["scene"] == scene]
    parts = []
    for a, b in zip(rows, rows[1:]):
        ratio = b["med"]["trelquin"] / a["med"]["trelquin"]
        spread = max(a["spread"]["trelquin"], b["spread"]["trelquin"])
        verdict = "ok" if ratio <= 1 else ("within spread" if ratio <= 1 + spread else "SLOWER")
        parts.append("%s/%s %.2f (spread %.0f%%, %s)"
                     % (b["cpus"], a["cpus"], ratio, 100 * spread, verdict))
    print("   %-20s %s" % (scene, "; ".join(parts) if parts else "-"))
print("== lowest speedup over the plain port: %.1fx; highest peak on a mesh: %.1f MiB"
      % (min(r["speedup"] for r in summary),
         max([r["peak"]["trelquin"] for r in summary if r["scene"].startswith("mesh")] or [0])))
sys.exit(1 if failed else 0)
