#!/usr/bin/env python3
"""Which of the C++ core's files run a crossing's instructions, and whether
core_hot_files.txt still says so (the drift benchmark of the hot list).

  hot_files.py KESTRUM_BENCH [--hot PERCENT] [--cold PERCENT] [--list FILE] [BENCHMARK_REGEX...]

KESTRUM_BENCH is a kestrum_bench binary (bench/CMakeLists.txt) built with
debug information and the hot files' level throughout (`-O1 -g`), so that
the profile says what each file costs, not what its current level costs.
Each benchmark (by default the crossings of bench/crossings.txt) runs under
callgrind through bench/core_instructions.sh, collecting inside the
benchmark's loop only.

A file's share is the instructions of the code its translation unit emits
over all of the crossing's instructions (the C library's and libstdc++'s
included in the whole, attributed to no file): a function's own
instructions, with what was inlined into it, count for the file that
defines it; a function defined in a header (a template, an inline
function) counts for the file of the caller that spends the most in it,
since that is the unit whose level it was compiled at. A file's figure is
its largest share over the benchmarks.

Prints a table of every core source, its share, its place in the list and
the verdict; exits 1 when a file is misplaced (the rule of the list's
header): a cold file whose share reaches --hot (2.5 %), a hot one whose
share stays below --cold (1 %) unless the list marks it "# pinned", or a
listed file that is no core source.
Between the two a file stays where it is, so that one near the line does
not move back and forth. Needs valgrind; about 10 s.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def default_benchmarks():
    """The crossings of bench/crossings.txt, comments and blanks aside."""
    with open(os.path.join(REPO, "bench", "crossings.txt"), encoding="utf-8") as f:
        return [line.partition("#")[0].strip() for line in f if line.partition("#")[0].strip()]


def core_sources():
    out = subprocess.run(
        [os.path.join(REPO, "scripts", "core-sources.sh")],
        check=True, capture_output=True, text=True).stdout
    return [line for line in out.split() if line]


def read_hot_list(path):
    """The files the hot list names (comments and blanks aside), and those of
    them marked "# pinned", which are hot whatever their share."""
    files, pinned = [], set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            name, _, comment = line.partition("#")
            name = name.strip()
            if name:
                files.append(name)
                if comment.strip() == "pinned":
                    pinned.add(name)
    return files, pinned


def parse_profile(path):
    """Self cost, defining file and binary of every function, and the call
    edges (caller, callee) -> inclusive cost, of a callgrind output file."""
    names = {"fl": {}, "fn": {}, "ob": {}}
    self_cost, file_of, object_of, edges = {}, {}, {}, {}

    def name(kind, text):
        # `(id) name` defines an id, `(id)` refers to it.
        match = re.match(r"\((\d+)\)(?: (.*))?$", text)
        if not match:
            return text
        if match.group(2) is not None:
            names[kind][match.group(1)] = match.group(2)
        return names[kind][match.group(1)]

    fl = fn = ob = None
    callee = callee_ob = None
    call_pending = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line[0] == "#":
                continue
            key, _, value = line.partition("=")
            if key in ("ob", "fl", "fn", "cob", "cfi", "cfl", "cfn", "fi", "fe", "calls"):
                if key == "ob":
                    ob = name("ob", value)
                elif key == "fl":
                    fl = name("fl", value)
                elif key == "fn":
                    fn = name("fn", value)
                    file_of.setdefault(fn, fl)
                    object_of.setdefault(fn, ob)
                    callee_ob = ob
                elif key == "cob":
                    callee_ob = name("ob", value)
                elif key in ("cfi", "cfl"):
                    name("fl", value)
                elif key == "cfn":
                    callee = name("fn", value)
                elif key == "calls":
                    call_pending = True
                # fi/fe: inlined code, which counts for the enclosing function.
                elif key in ("fi", "fe"):
                    name("fl", value)
                continue
            if not line[0].isdigit() and line[0] not in "+-*":
                continue
            parts = line.split()
            if len(parts) < 2:
                continue
            cost = int(parts[1])
            if call_pending:
                edges[(fn, callee)] = edges.get((fn, callee), 0) + cost
                call_pending = False
                callee_ob = ob
            else:
                self_cost[fn] = self_cost.get(fn, 0) + cost
    return self_cost, file_of, object_of, edges


def shares(profile, bench, sources):
    """Each core source's share of the profile's instructions."""
    self_cost, file_of, object_of, edges = profile
    total = sum(self_cost.values())
    by_path = {os.path.join(REPO, s): s for s in sources}

    def source_of(fn):
        path = file_of.get(fn) or ""
        return by_path.get(os.path.normpath(path))

    callers = {}
    for (caller, callee), cost in edges.items():
        if caller != callee:
            callers.setdefault(callee, []).append((cost, caller))
    owner = {}

    def owner_of(fn, seen=()):
        if fn in owner:
            return owner[fn]
        found = source_of(fn)
        if found is None and object_of.get(fn) == bench and fn not in seen:
            # Emitted where the caller that spends the most in it is compiled.
            for _, caller in sorted(callers.get(fn, []), reverse=True):
                found = owner_of(caller, seen + (fn,))
                if found is not None:
                    break
        if not seen:
            owner[fn] = found
        return found

    result = {s: 0 for s in sources}
    for fn, cost in self_cost.items():
        # Code outside the binary (the C library, libstdc++) is the same
        # whatever level the core is compiled at.
        if object_of.get(fn) != bench:
            continue
        source = owner_of(fn)
        if source is not None:
            result[source] += cost
    return {s: 100.0 * c / total for s, c in result.items()}, total


def profile_benchmarks(bench, regexes, tmp):
    """The callgrind profile of each benchmark, in order; the instruction
    counts that bench/core_instructions.sh prints on the way are shown."""
    subprocess.run(
        [os.path.join(REPO, "bench", "core_instructions.sh"), "--keep", tmp, bench, *regexes],
        check=True)
    return [parse_profile(os.path.join(tmp, f"crossing_{i}.out"))
            for i in range(1, len(regexes) + 1)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bench")
    parser.add_argument("benchmarks", nargs="*")
    parser.add_argument("--hot", type=float, default=2.5,
                        help="share (percent) from which a cold file should be hot")
    parser.add_argument("--cold", type=float, default=1.0,
                        help="share (percent) below which a hot file should be cold")
    parser.add_argument("--list", default=os.path.join(REPO, "core_hot_files.txt"))
    args = parser.parse_intermixed_args()

    sources = core_sources()
    hot, pinned = read_hot_list(args.list)
    bench = os.path.realpath(args.bench)
    figures = {s: [] for s in sources}
    regexes = args.benchmarks or default_benchmarks()
    with tempfile.TemporaryDirectory() as tmp:
        profiles = profile_benchmarks(bench, regexes, tmp)
        for regex, profile in zip(regexes, profiles):
            share, total = shares(profile, bench, sources)
            if not total:
                sys.exit(f"hot_files: {regex}: no instructions measured")
            for s in sources:
                figures[s].append(share[s])
            print(f"{regex}: {total} instructions, {sum(share.values()):.1f} % in the core's files")

    drift = []
    print()
    print(f"{'file':44} {'max share':>9}  {'list':4}  verdict (hot from {args.hot:g} %, "
          f"cold again below {args.cold:g} %)")
    for s in sorted(sources, key=lambda s: -max(figures[s])):
        top = max(figures[s])
        listed = "hot" if s in hot else "cold"
        if listed == "cold" and top >= args.hot:
            verdict = "DRIFT: make it hot"
        elif listed == "hot" and s in pinned:
            verdict = "ok (pinned)"
        elif listed == "hot" and top < args.cold:
            verdict = "DRIFT: make it cold"
        else:
            verdict = "ok"
        if verdict.startswith("DRIFT"):
            drift.append(s)
        print(f"{s:44} {top:8.2f}%  {listed:4}  {verdict}")
    for s in hot:
        if s not in sources:
            print(f"{s:44} {'':9}  hot   DRIFT: no core source of that name")
            drift.append(s)
    if drift:
        print(f"\nhot_files: {len(drift)} file(s) misplaced in {os.path.relpath(args.list, REPO)}")
        sys.exit(1)


if __name__ == "__main__":
    main()
