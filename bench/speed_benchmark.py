#!/usr/bin/env python3
"""quiz-check's speed against yardsticks that do not move with its code.

Whole processes, each pair run one right after the other (the order of the
two alternating), pinned to the same processors, medians of the pairs:

  - a large file of each kind (short, mixed, clean) at each size, checked
    on 1, 2 and 4 processors (its findings to /dev/null), against DuckDB's
    count(*) of read_csv of the same file with as many threads (where node
    and the npm package @duckdb/node-api are there: --duckdb DIR names the
    folder it was installed in; skipped with a message elsewhere), against
    the huge-page read of the file (bench/read_baseline --huge) and against
    the quiz's load; with quiz-check's peak memory against its bound, 64 MiB
    and 24 bytes a distinct question;
  - a folder of small files (20,000 of them, in 50 folders), checked with
    --quiet on one processor and on four, against `cat` of the same files
    on one; the report on four byte for byte the report on one, also when
    the folder is named twice.

Bounds: one file on four processors at most 0.5 x DuckDB's time; the
folder on one at most 1.2 x cat's, on four at most 0.4 x cat's on one.

Usage: bench/speed_benchmark.py [--build DIR] [--sizes MiB,...] [--kinds K,...]
                                [--cores N,...] [--runs N] [--duckdb DIR]
                                [--files N] [--keep DIR]
"""
import argparse
import csv
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# Counted by another process, so that this one stays small: a program it
# starts takes its peak memory as its own.
from run_benchmarks import distinct_questions  # noqa: E402

DUCKDB_COUNT = r"""
// node count.mjs FILE COLUMNS THREADS STRICT: the records of a CSV file, as DuckDB counts them.
import { DuckDBInstance } from '@duckdb/node-api';
const [file, columns, threads, strict] = process.argv.slice(2);
const instance = await DuckDBInstance.create(':memory:', { threads });
const connection = await instance.connect();
const names = [];
for (let i = 0; i < Number(columns); i++) names.push(`'c${i}': 'VARCHAR'`);
const quoted = file.replaceAll("'", "''");
const reader = await connection.runAndReadAll(
  `SELECT count(*) FROM read_csv('${quoted}', columns={${names.join(', ')}}, header=false, ` +
  `auto_detect=false, strict_mode=${strict})`);
console.log(reader.getRows()[0][0].toString());
"""

DUCKDB_VERSION = r"""
import { DuckDBInstance } from '@duckdb/node-api';
const connection = await (await DuckDBInstance.create(':memory:')).connect();
console.log((await connection.runAndReadAll('SELECT version()')).getRows()[0][0]);
"""


def run(argv, cpus, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, cwd=None):
    """Runs argv on cpus to its end; returns (seconds, peak RSS in bytes, status)."""
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL, cwd=cwd,
                         preexec_fn=lambda: os.sched_setaffinity(0, cpus))
    _, status, usage = os.wait4(p.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss * 1024, os.waitstatus_to_exitcode(status)


def paired(runs, a, b):
    """Runs a and b in turn, runs times each, the first alternating; their times and a's peak."""
    ta, tb, peak = [], [], 0
    for i in range(runs):
        for first in ((a, b) if i % 2 == 0 else (b, a)):
            t, rss, status = first()
            if status is None:
                sys.exit("a run failed")
            (ta if first is a else tb).append(t)
            if first is a:
                peak = max(peak, rss)
    return ta, tb, peak


def ratio(ta, tb):
    pairs = [x / y for x, y in zip(ta, tb)]
    return statistics.median(ta) / statistics.median(tb), min(pairs), max(pairs)


def width(path):
    with open(path, newline="", encoding="utf-8", errors="replace") as f:
        return len(next(csv.reader(f)))


class DuckDB:
    def __init__(self, folder):
        self.node = shutil.which("node")
        self.folder = folder
        self.why = None
        if not self.node:
            self.why = "node is not on the PATH"
            return
        if not folder or not os.path.isdir(os.path.join(folder, "node_modules", "@duckdb", "node-api")):
            self.why = ("the npm package @duckdb/node-api is not there: `npm install @duckdb/node-api` "
                        "in a folder, then --duckdb FOLDER")
            return
        self.script = os.path.join(folder, "quiz-bench-count.mjs")
        with open(self.script, "w") as f:
            f.write(DUCKDB_COUNT)
        version = os.path.join(folder, "quiz-bench-version.mjs")
        with open(version, "w") as f:
            f.write(DUCKDB_VERSION)
        self.version = subprocess.run([self.node, version], capture_output=True, text=True,
                                      cwd=folder).stdout.strip()

    def count(self, path, columns, threads, strict):
        return [self.node, self.script, path, str(columns), str(threads), strict]


def files_benchmark(args, bins, duck, tmp, cpus):
    failures = []
    print("\nOne file: quiz-check (findings to /dev/null) against DuckDB, the huge-page read and"
          " the quiz's load, on the same processors")
    for mib in args.sizes:
        for kind in args.kinds:
            path = os.path.join(tmp, f"{kind}-{mib}.csv")
            if not os.path.exists(path):
                subprocess.run([bins["gen"], kind, str(mib << 20), path], check=True,
                               stdout=subprocess.DEVNULL)
            subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
            columns = width(path)
            # The mixed file mixes line ends, which DuckDB's strict mode refuses.
            strict = "false" if kind == "mixed" else "true"
            distinct = distinct_questions(path)
            bound = (64 << 20) + 24 * distinct
            for n in args.cores:
                on = set(cpus[:n])

                def check():
                    t, rss, status = run([bins["check"], path], on)
                    return t, rss, (None if status > 1 else status)

                def huge():
                    t, rss, status = run([bins["read"], "--huge", path], on)
                    return t, rss, (None if status else status)

                def load():
                    return run([bins["quiz"], "-file", path], on)

                # The reads and the load in a loop of their own: what a process
                # pays for fresh memory depends on what the one before it handed
                # back, and quiz-check leaves the huge-page read other memory
                # than the load does.
                tl, th, _ = paired(args.runs, load, huge)
                if duck.why is None:
                    def count():
                        t, rss, status = run(duck.count(path, columns, n, strict), on, cwd=duck.folder)
                        return t, rss, (None if status else status)

                    tc, td, peak = paired(args.runs, check, count)
                else:
                    tc, _, peak = paired(args.runs, check, check)
                mc = statistics.median(tc)
                line = (f"  {kind:5} {mib:4} MiB, {n} cpu: quiz-check {mc:6.3f} s,"
                        f" {mc / statistics.median(th):5.2f} x huge-page read,"
                        f" {mc / statistics.median(tl):5.2f} x the quiz's load;"
                        f" peak {peak / (1 << 20):6.1f} MiB (bound {bound / (1 << 20):.1f})")
                if peak > bound:
                    failures.append(f"{kind} {mib} MiB on {n}: peak memory over its bound")
                if duck.why is None:
                    r, low, high = ratio(tc, td)
                    line += (f"\n        DuckDB {statistics.median(td):6.3f} s: quiz-check {r:5.2f} x"
                             f" DuckDB (pairs {low:.2f} to {high:.2f})")
                    if n == 4 and r > 0.5:
                        failures.append(f"{kind} {mib} MiB on 4: {r:.2f} x DuckDB, over 0.5")
                print(line, flush=True)
    return failures


def digest(argv, cpus):
    p = subprocess.run(argv, capture_output=True, preexec_fn=lambda: os.sched_setaffinity(0, cpus))
    return hashlib.sha256(p.stdout + p.stderr + bytes([p.returncode & 255])).hexdigest()


def folder_benchmark(args, bins, tmp, cpus):
    failures = []
    folder = os.path.join(tmp, f"folder-{args.files}")
    if not os.path.isdir(folder):
        subprocess.run([bins["gen"], "mixed", "4000", folder, str(args.files), "50"], check=True,
                       stdout=subprocess.DEVNULL)
    names = []
    for root, _, entries in os.walk(folder):
        names += [os.path.join(root, e) for e in entries if e.endswith(".csv")]
    names.sort()
    listing = os.path.join(tmp, "folder.list")
    with open(listing, "wb") as f:
        f.write(b"\0".join(n.encode() for n in names))
    one, four = {cpus[0]}, set(cpus[:4])

    def cat():
        with open(listing, "rb") as given:
            return run(["xargs", "-0", "cat"], one, stdin=given)

    def check_on(on):
        def check():
            t, rss, status = run([bins["check"], "--quiet", folder], on)
            return t, rss, (None if status > 1 else status)
        return check

    print(f"\nA folder: {len(names)} files of {os.path.getsize(names[0])} bytes or so, quiz-check --quiet"
          " against cat of the same files on one processor")
    for n, on, bound in ((1, one, 1.2), (4, four, 0.4)):
        if len(on) < n:
            print(f"  {n} cpu: fewer processors here; skipped")
            continue
        tc, tk, peak = paired(args.runs, check_on(on), cat)
        r, low, high = ratio(tc, tk)
        print(f"  {n} cpu: {statistics.median(tc):6.3f} s, cat on one {statistics.median(tk):6.3f} s:"
              f" {r:5.2f} x (pairs {low:.2f} to {high:.2f}; bound {bound}); peak {peak / (1 << 20):.1f} MiB")
        if r > bound:
            failures.append(f"the folder on {n}: {r:.2f} x cat, over {bound}")
    for argv in ([bins["check"], folder], [bins["check"], "--format", "sarif", folder, folder]):
        if digest(argv, one) != digest(argv, four):
            failures.append(f"{' '.join(argv[1:])}: four processors report otherwise than one")
    print("  the reports on one and on four processors: " +
          ("the same" if not any("report otherwise" in f for f in failures) else "DIFFER"))
    return failures


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(here, "..", "build", "release"))
    ints = lambda v: [int(x) for x in v.split(",")]
    ap.add_argument("--sizes", type=ints, default=[16, 64, 256])
    ap.add_argument("--kinds", type=lambda v: v.split(","), default=["short", "mixed", "clean"])
    ap.add_argument("--cores", type=ints, default=[1, 2, 4])
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--files", type=int, default=20000)
    ap.add_argument("--duckdb", help="a folder where `npm install @duckdb/node-api` was run")
    ap.add_argument("--keep", help="a folder for the generated files, kept for the next run")
    args = ap.parse_args()
    bins = {"check": os.path.join(args.build, "quiz-check"), "quiz": os.path.join(args.build, "quiz"),
            "gen": os.path.join(args.build, "bench", "gen_problems"),
            "read": os.path.join(args.build, "bench", "read_baseline")}
    for name, path in bins.items():
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is not built: cmake --workflow --preset release")
    cpus = sorted(os.sched_getaffinity(0))
    tmp = args.keep or tempfile.mkdtemp(prefix="quiz-speed-")
    os.makedirs(tmp, exist_ok=True)
    try:
        duck = DuckDB(args.duckdb and os.path.abspath(args.duckdb))
        print(f"processors used: {cpus[:max(args.cores + [4])]}; " +
              (f"DuckDB {duck.version}" if duck.why is None else f"DuckDB skipped: {duck.why}"))
        failures = files_benchmark(args, bins, duck, tmp, cpus)
        failures += folder_benchmark(args, bins, tmp, cpus)
    finally:
        if not args.keep:
            shutil.rmtree(tmp, ignore_errors=True)
    print()
    for f in failures:
        print(f"over a bound: {f}")
    print("every bound met" if not failures else f"{len(failures)} bounds not met")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
