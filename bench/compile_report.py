#!/usr/bin/env python3
"""Writes the tables of bench/compile_time.sh into docs/benchmarks.md.

  compile_report.py RESULTS_DIR OUT.md COMMAND [--structs N] [--enums N]

Only the part between the generated-section markers of OUT.md is replaced;
the file is created with just that part when it does not exist.
"""

import argparse
import json
import os
import statistics

BEGIN = "<!-- compile_time.sh: begin -->"
END = "<!-- compile_time.sh: end -->"

CHECK_LABELS = {
    "none": "(a) no derive",
    "nothing": "a derive that returns nothing",
    "walk": "(b) a derive that walks its input",
    "builtin": "(c) built-in `Debug, Clone, PartialEq`",
    "kestrum": "(d) `Encode, Decode` (this crate)",
    "floor": "(f) floor of (d): its exported text, one `TokenStream::from_str` a derive",
    "serde": "(e) serde `Serialize, Deserialize`",
}
CLEAN_LABELS = {
    "bare": "a bare proc-macro crate",
    "kestrum_derive": "kestrum_derive (C++ core, cc)",
    "kestrum_derive_against": "kestrum_derive of the `--against` tree",
    "serde_derive": "serde_derive with syn, quote, proc-macro2",
    "rkyv_derive": "rkyv_derive with syn, quote, proc-macro2",
}
# The units of kestrum_derive's critical path in cargo's --timings page:
# (name, target) -> label.
CRITICAL_PATH = [
    (("cc", ""), "cc"),
    (("kestrum_derive", " build-script"), "build.rs compiled"),
    (("kestrum_derive", " build-script (run)"), "build.rs run (the C++ core)"),
    (("kestrum_derive", ""), "the bridge (the plug-in's Rust)"),
]


def hyperfine_medians(path):
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    return {r["command"]: r["median"] for r in data["results"]}


def expand_medians(results, modes):
    out = {}
    for mode in modes:
        path = os.path.join(results, f"expand_{mode}.txt")
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                values = [float(line) for line in f if line.strip()]
            if values:
                out[mode] = statistics.median(values)
    return out


def ratio(value, base):
    return f"{value / base:.2f}x" if base else "-"


def check_table(expand, check):
    lines = [
        "| derive | `expand_crate` (s) | vs (d) | `cargo check` (s) | vs (d) |",
        "|---|---:|---:|---:|---:|",
    ]
    ours_expand = expand.get("kestrum")
    ours_check = check.get("kestrum")
    for mode, label in CHECK_LABELS.items():
        e = expand.get(mode)
        c = check.get(mode)
        lines.append(
            f"| {label} | {e:.3f} | {ratio(e, ours_expand)} | {c:.2f} | {ratio(c, ours_check)} |"
            if e is not None and c is not None
            else f"| {label} | - | - | - | - |")
    floor, serde = expand.get("floor"), expand.get("serde")
    if ours_expand and floor and serde:
        lines += [
            "",
            f"`expand_crate` of (d): {ours_expand / floor:.2f}x the floor (f), "
            f"{serde / ours_expand:.1f}x faster than serde's (e).",
        ]
    return lines


def clean_minimums(results):
    """(jobs, plug-in) -> (minimum seconds, its round), and the rounds."""
    path = os.path.join(results, "clean.tsv")
    if not os.path.exists(path):
        return {}, 0
    best, rounds = {}, set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            jobs, plugin, round_, seconds = line.split()
            rounds.add(round_)
            key = (int(jobs), plugin)
            if key not in best or float(seconds) < best[key][0]:
                best[key] = (float(seconds), round_)
    return best, len(rounds)


def round_ratios(results, jobs_list):
    """kestrum_derive against each peer, round by round: the median and range."""
    times = {}
    with open(os.path.join(results, "clean.tsv"), encoding="utf-8") as f:
        for line in f:
            jobs, plugin, round_, seconds = line.split()
            times[(int(jobs), plugin, round_)] = float(seconds)
    lines = []
    for jobs in jobs_list:
        cells = []
        for peer in ("serde_derive", "rkyv_derive"):
            ratios = sorted(
                ours / times[(j, peer, r)]
                for (j, plugin, r), ours in times.items()
                if j == jobs and plugin == "kestrum_derive" and (j, peer, r) in times)
            if ratios:
                cells.append(f"{statistics.median(ratios):.2f}x {peer}'s chain "
                             f"({ratios[0]:.2f}–{ratios[-1]:.2f}x)")
        if cells:
            lines.append(f"- `-j {jobs}`: kestrum_derive took a median of " + ", ".join(cells)
                         + " a round.")
    return lines


def unit_durations(html):
    """(name, target) -> seconds of each unit on a --timings page."""
    if not os.path.exists(html):
        return {}
    text = open(html, encoding="utf-8").read()
    start = text.index("const UNIT_DATA = ") + len("const UNIT_DATA = ")
    units, _ = json.JSONDecoder().raw_decode(text[start:])
    return {(u["name"], u["target"]): u["duration"] for u in units}


def clean_table(results):
    best, rounds = clean_minimums(results)
    if not best:
        return []
    jobs_list = sorted({jobs for jobs, _ in best})
    plugins = [p for p in CLEAN_LABELS if any((j, p) in best for j in jobs_list)]
    head = "| plug-in |" + "".join(
        f" `-j {j}` (s) | vs serde_derive | vs rkyv_derive |" for j in jobs_list)
    lines = [head, "|---|" + "---:|---:|---:|" * len(jobs_list)]
    for plugin in plugins:
        cells = ""
        for jobs in jobs_list:
            value = best.get((jobs, plugin), (None,))[0]
            serde = best.get((jobs, "serde_derive"), (None,))[0]
            rkyv = best.get((jobs, "rkyv_derive"), (None,))[0]
            cells += (f" {value:.2f} | {ratio(value, serde)} | {ratio(value, rkyv)} |"
                      if value is not None else " - | - | - |")
        lines.append(f"| {CLEAN_LABELS[plugin]} |{cells}")
    lines += ["", f"The minimum of {rounds} rounds, the plug-ins taking turns in each. "
              "A round's builds run within a minute of each other, so their ratios are "
              "steadier than the minimums' on a shared machine:", ""]
    lines += round_ratios(results, jobs_list)
    lines += [""]
    # The critical path of the fastest build of each job count.
    head = "| kestrum_derive's critical path |" + "".join(f" `-j {j}` (s) |" for j in jobs_list)
    lines += [head, "|---|" + "---:|" * len(jobs_list)]
    durations = {}
    for jobs in jobs_list:
        if (jobs, "kestrum_derive") in best:
            round_ = best[(jobs, "kestrum_derive")][1]
            durations[jobs] = unit_durations(
                os.path.join(results, f"timing_{jobs}_kestrum_derive_{round_}.html"))
    for key, label in CRITICAL_PATH:
        cells = "".join(
            f" {durations[j][key]:.2f} |" if key in durations.get(j, {}) else " - |"
            for j in jobs_list)
        lines.append(f"| {label} |{cells}")
    return lines


def core_tables(path):
    if not os.path.exists(path):
        return []
    rows = [line.rstrip("\n").split("\t") for line in open(path, encoding="utf-8") if line.strip()]
    compiler = next((r[1] for r in rows if r[0] == "compiler"), "?")
    files = [(r[1], float(r[2])) for r in rows if r[0] == "file"]
    headers = next((float(r[2]) for r in rows if r[0] == "headers"), None)
    unity = {r[1]: float(r[2]) for r in rows if r[0] == "unity"}
    runs = {}
    for r in rows:
        if r[0] == "run":
            level, name = r[1].split(" ", 1)
            runs.setdefault(level, {})[name] = float(r[2])
    lines = [f"Compiler: {compiler}.", ""]
    if files:
        total = sum(t for _, t in files)
        slowest = max(files, key=lambda f: f[1])
        lines.append(
            f"One unit per file at -O2: {len(files)} files, {total:.1f} s in all "
            f"(slowest `{slowest[0]}`, {slowest[1]:.2f} s); the standard headers alone take "
            f"{headers:.2f} s of every unit." if headers is not None else "")
        lines.append("")
    names = sorted({n for level in runs.values() for n in level})
    lines.append("| unity file | compile (s) | " + " | ".join(f"{n} (µs)" for n in names) + " |")
    lines.append("|---|---:|" + "---:|" * len(names))
    for level in sorted(unity):
        cells = " | ".join(f"{runs.get(level, {}).get(n, float('nan')):.1f}" for n in names)
        lines.append(f"| {level} | {unity[level]:.2f} | {cells} |")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("out")
    parser.add_argument("command")
    parser.add_argument("--structs", type=int, default=2000)
    parser.add_argument("--enums", type=int, default=500)
    args = parser.parse_args()

    expand = expand_medians(args.results, CHECK_LABELS)
    check = hyperfine_medians(os.path.join(args.results, "check.json"))
    versions = open(os.path.join(args.results, "versions.txt"), encoding="utf-8").read().split("\n")

    section = [
        BEGIN,
        f"Produced by `{args.command.strip()}`; medians. Toolchains: "
        + "; ".join(v for v in versions if v) + ".",
        "",
        f"### Expansion and `cargo check`: {args.structs} structs of 10 fields, "
        f"{args.enums} enums of 8 variants",
        "",
        *(check_table(expand, check) if check else ["(skipped)"]),
        "",
        "### Clean build of a crate that uses the plug-in",
        "",
        *(clean_table(args.results) or ["(skipped)"]),
        "",
        "### The C++ core's compile time and run time",
        "",
        *(core_tables(os.path.join(args.results, "core.tsv")) or ["(skipped)"]),
        END,
    ]
    text = "\n".join(section) + "\n"
    if os.path.exists(args.out):
        old = open(args.out, encoding="utf-8").read()
        if BEGIN in old and END in old:
            head, rest = old.split(BEGIN, 1)
            tail = rest.split(END, 1)[1]
            text = head + text.rstrip("\n") + tail
        else:
            text = old.rstrip("\n") + "\n\n" + text
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
