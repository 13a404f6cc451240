#!/usr/bin/env python3
"""Whole-process benchmarks of quiz.

Generates problem files of both kinds, then measures, alternating the
programs run after run and taking medians:
  - the load of each file by quiz, against two yardsticks that read the same
    file into one block and do nothing more: fresh memory with huge pages
    asked for (the fastest way this machine has to hold the bytes), and a
    freshly malloc'ed buffer, as a plain program would; and against `wc -l`;
    beside them the quiz's own read of the file alone, in two halves at once
    as it reads a large file, which leaves the parse as the rest of the load;
  - peak resident memory, against file size + 4 bytes a problem + 16 MiB;
  - quiz-check on each file, its findings written to /dev/null, against the
    quiz's load (at most 3 x on the clean file, 3 x on mixed, 6 x on short),
    and its peak resident memory against 64 MiB + 24 bytes a distinct
    question; a third kind of file, every question asked once and no trap in
    it, is checked as well;
  - quiz-check's JSON, SARIF and github formats against its text, on the
    short file (at most 1.3 x each);
  - start-up to "Ready to start?" on the sample file, against /bin/true;
  - the time limit: how late the process ends after its deadline, and the
    processor time it used while it waited;
  - the system calls of each question: one write for the prompt, one read
    per byte of the answer line; and the time of each answer, as the quiz
    grows from ten thousand questions to a million;
  - one record of one long field (half the size, the size, twice the size)
    through a pipe, checked by quiz-check and loaded by the quiz, against
    `cat` through the same pipe: the time of each must grow as the field's
    length, not as its square (at most 3 x from one size to twice it, where
    a square makes 4 x; most of the quiz's time there is the kernel's, for
    fresh memory, whose cost varies from run to run).

With --scaling, measures only the load against file size instead: the quiz
and the yardsticks on files of the mixed kind of each size given.

--json FILE writes what was measured, for bench/plot_load.py to draw.

Usage: bench/run_benchmarks.py [--build DIR] [--size MiB] [--runs N] [--keep DIR]
                               [--scaling MiB,MiB,...] [--json FILE]
"""
import argparse
import json
import platform
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def wait_run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL):
    """Runs argv to its end; returns (seconds, peak RSS in bytes, status)."""
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - start
    p.returncode = os.waitstatus_to_exitcode(status)
    return elapsed, usage.ru_maxrss * 1024, p.returncode


def drop_caches_hint(path):
    # The file stays in the page cache between runs: every program reads it
    # from memory, so the comparison is of the programs, not of the disk.
    # Read by another process: see distinct_questions.
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)


def load_benchmark(args, quiz, baseline, kind, path, problems, check):
    size = os.path.getsize(path)
    drop_caches_hint(path)
    times = {"quiz": [], "huge-page read": [], "read in halves": [], "malloc+read": [], "wc -l": [],
             "quiz-check": []}
    peaks = {"quiz": [], "malloc+read": [], "quiz-check": []}
    # The load and its floor alternate in a loop of their own, each run right
    # after the other's: what a run pays for fresh memory depends on what the
    # run before it left behind (256 MiB of small pages just handed back by
    # the malloc read cost the next process up to twice its time here), so
    # both meet the same; the first quiz too, after a read not timed.
    wait_run([baseline, "--huge", path])
    for _ in range(args.runs):
        # With no standard input the quiz loads the file, meets the end of
        # input at the start prompt and the first answer, and ends: its time
        # is the load.
        t, rss, _ = wait_run([quiz, "-file", path])
        times["quiz"].append(t)
        peaks["quiz"].append(rss)
        t, _, status = wait_run([baseline, "--huge", path])
        if status != 0:
            sys.exit("read_baseline --huge failed")
        times["huge-page read"].append(t)
        t, _, status = wait_run([baseline, "--halves", path])
        if status != 0:
            sys.exit("read_baseline --halves failed")
        times["read in halves"].append(t)
    for _ in range(args.runs):
        t, rss, status = wait_run([baseline, path])
        if status != 0:
            sys.exit("read_baseline failed")
        times["malloc+read"].append(t)
        peaks["malloc+read"].append(rss)
        t, _, _ = wait_run(["wc", "-l", path])
        times["wc -l"].append(t)
        t, rss, status = wait_run([check, path])
        if status > 1:
            sys.exit(f"quiz-check found an error in {path}")
        times["quiz-check"].append(t)
        peaks["quiz-check"].append(rss)
    med = {k: statistics.median(v) for k, v in times.items()}
    low = {k: min(v) for k, v in times.items()}
    high = {k: max(v) for k, v in times.items()}
    # Each ratio also as the range of its runs' own ratios: the programs are
    # run in turn, so run i of one and run i of the other met the same machine.
    def spread(a, b):
        ratios = [x / y for x, y in zip(times[a], times[b])]
        return f"runs {min(ratios):.2f} to {max(ratios):.2f}"
    peak = max(peaks["quiz"])
    budget = size + 4 * problems + (16 << 20)
    print(f"\n{kind}: {size / (1 << 20):.0f} MiB, {problems} problems, {args.runs} runs each"
          f" (median, min to max)")
    for name in times:
        print(f"  {name:15} {med[name]:7.3f} s  ({low[name]:.3f} to {high[name]:.3f})")
    print(f"  quiz load: {med['quiz'] / med['huge-page read']:5.2f} x huge-page read "
          f"({spread('quiz', 'huge-page read')}), "
          f"{med['quiz'] / med['malloc+read']:5.2f} x malloc+read ({spread('quiz', 'malloc+read')})")
    print(f"  its own read:   the load {med['quiz'] / med['read in halves']:5.2f} x its read in halves "
          f"({spread('quiz', 'read in halves')}), which is "
          f"{med['read in halves'] / med['huge-page read']:5.2f} x the huge-page read")
    print(f"  quiz peak RSS  {peak / (1 << 20):7.1f} MiB  (budget {budget / (1 << 20):.1f} MiB: "
          f"file + 4 B a problem + 16 MiB; {(peak - size) / max(problems, 1):.1f} B a problem over the file)")
    print(f"  malloc+read peak RSS {max(peaks['malloc+read']) / (1 << 20):.1f} MiB")
    distinct = distinct_questions(path)
    check_peak = max(peaks["quiz-check"])
    check_budget = (64 << 20) + 24 * distinct
    print(f"  quiz-check: {med['quiz-check'] / med['quiz']:5.2f} x quiz load ({spread('quiz-check', 'quiz')})")
    print(f"  quiz-check peak RSS {check_peak / (1 << 20):7.1f} MiB  (bound {check_budget / (1 << 20):.1f} MiB: "
          f"64 MiB + 24 B a distinct question, {distinct} of them)")
    if kind == "short":
        formats_benchmark(args, check, path)
    args.measured.setdefault("load", {})[kind] = {
        "bytes": size, "problems": problems, "median_s": med, "min_s": low, "max_s": high,
        "quiz_peak_rss": peak, "malloc_peak_rss": max(peaks["malloc+read"]),
        "check_peak_rss": check_peak, "distinct_questions": distinct}
    return (med["quiz"] / med["huge-page read"], peak <= budget, med["quiz-check"] / med["quiz"],
            check_peak <= check_budget)


def formats_benchmark(args, check, path):
    """quiz-check's machine formats against its text, run in turn on a file of
    a finding for nearly every problem: at most 1.3 x each."""
    formats = ("text", "json", "sarif", "github")
    times = {f: [] for f in formats}
    peaks = {f: [] for f in formats}
    for _ in range(args.runs):
        for f in formats:
            t, rss, _ = wait_run([check, "--format", f, path])
            times[f].append(t)
            peaks[f].append(rss)
    text = statistics.median(times["text"])
    print(f"  quiz-check --format, against text ({text:.3f} s):")
    for f in formats[1:]:
        ratios = [x / y for x, y in zip(times[f], times["text"])]
        ratio = statistics.median(times[f]) / text
        print(f"    {f:7} {statistics.median(times[f]):7.3f} s  {ratio:5.2f} x (runs {min(ratios):.2f} "
              f"to {max(ratios):.2f}; bound 1.3 x: {'met' if ratio <= 1.3 else 'NOT met'}), "
              f"peak RSS {max(peaks[f]) / (1 << 20):.1f} MiB")
    args.measured["formats"] = {f: {"median_s": statistics.median(times[f]),
                                    "peak_rss": max(peaks[f])} for f in formats}


DISTINCT = """
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8", errors="surrogateescape") as f:
    print(len({hash(row[0]) for row in csv.reader(f) if row}))
"""


def distinct_questions(path):
    """The number of distinct questions of a generated file (sound records only).

    Counted by another process: a program started from this one inherits its
    peak memory (the kernel takes the parent's high-water mark as the child's
    own until it runs), so this process must stay small for the peaks of the
    programs measured to be theirs."""
    out = subprocess.run([sys.executable, "-c", DISTINCT, path], check=True,
                         capture_output=True, text=True)
    return int(out.stdout)


def scaling_benchmark(args, quiz, baseline, gen, tmp):
    """The load's time against the file's size, for the quiz and the yardsticks."""
    names = ("quiz", "huge-page read", "malloc+read", "wc -l")
    series = []
    print(f"\nload time against file size, mixed files, median of {args.runs} runs (s)")
    print(f"  {'MiB':>6}  " + "  ".join(f"{n:>14}" for n in names))
    for mib in args.scaling:
        path = os.path.join(tmp, f"mixed-{mib}.csv")
        subprocess.run([gen, "mixed", f"{mib}M", path], check=True, capture_output=True)
        drop_caches_hint(path)
        times = {n: [] for n in names}
        commands = {"quiz": [quiz, "-file", path], "huge-page read": [baseline, "--huge", path],
                    "malloc+read": [baseline, path], "wc -l": ["wc", "-l", path]}
        # As in load_benchmark: the load and its floor alternate on their own.
        wait_run(commands["huge-page read"])
        for group in (("quiz", "huge-page read"), ("malloc+read", "wc -l")):
            for _ in range(args.runs):
                for name in group:
                    times[name].append(wait_run(commands[name])[0])
        med = {n: statistics.median(v) for n, v in times.items()}
        series.append({"bytes": os.path.getsize(path), "median_s": med})
        print(f"  {mib:>6}  " + "  ".join(f"{med[n]:>14.4f}" for n in names))
        os.remove(path)
    args.measured["scaling"] = {"kind": "mixed", "runs": args.runs, "series": series}


def long_field_benchmark(args, quiz, check, tmp):
    """A field of half, one and two times --size MiB through a pipe."""
    sizes = [max(args.size // 2, 1), args.size, 2 * args.size]
    names = ("quiz-check", "quiz", "cat")
    print(f"\none field through a pipe, median of {args.runs} runs (s)")
    print(f"  {'MiB':>6}  " + "  ".join(f"{n:>12}" for n in names))
    series = []
    for mib in sizes:
        path = os.path.join(tmp, f"field-{mib}.csv")
        with open(path, "wb") as f:
            for _ in range(mib):
                f.write(b"q" * (1 << 20))
            f.write(b",a\n")
        drop_caches_hint(path)
        commands = {"quiz-check": f"cat '{path}' | '{check}' - >/dev/null",
                    "quiz": f"'{quiz}' -timer 1 -file <(cat '{path}') </dev/null",
                    "cat": f"cat '{path}' | cat >/dev/null"}
        times = {n: [] for n in names}
        for _ in range(args.runs):
            for n in names:
                times[n].append(wait_run(["bash", "-c", commands[n]])[0])
        med = {n: statistics.median(v) for n, v in times.items()}
        series.append({"mib": mib, "median_s": med})
        print(f"  {mib:>6}  " + "  ".join(f"{med[n]:>12.3f}" for n in names))
        os.remove(path)
    growth = {n: series[-1]["median_s"][n] / series[-2]["median_s"][n] for n in names[:2]}
    args.measured["long_field"] = {"runs": args.runs, "series": series, "growth": growth}
    return growth


def read_until(fd, text, deadline):
    got = b""
    while not got.endswith(text):
        r, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
        if not r:
            raise RuntimeError(f"timed out waiting for {text!r}, got {got!r}")
        chunk = os.read(fd, 4096)
        if not chunk:
            raise RuntimeError(f"output ended before {text!r}, got {got!r}")
        got += chunk
    return got


def startup_benchmark(args, quiz, sample_dir):
    quiz_times, true_times = [], []
    for _ in range(args.runs * 20):
        r, w = os.pipe()
        start = time.perf_counter()
        p = subprocess.Popen([quiz], cwd=sample_dir, stdin=subprocess.PIPE, stdout=w,
                             stderr=subprocess.DEVNULL)
        os.close(w)
        read_until(r, b"Ready to start?", time.monotonic() + 10)
        quiz_times.append(time.perf_counter() - start)
        p.kill()
        p.wait()
        p.stdin.close()
        os.close(r)
        start = time.perf_counter()
        subprocess.run(["/bin/true"])
        true_times.append(time.perf_counter() - start)
    q, t = statistics.median(quiz_times), statistics.median(true_times)
    print(f"\nstart-up to \"Ready to start?\" on the sample: {q * 1000:.2f} ms, /bin/true {t * 1000:.2f} ms: "
          f"{q / t:.2f} x")
    return q / t


def timer_benchmark(args, quiz, sample_dir):
    lateness, cpu = [], []
    for _ in range(max(5, args.runs)):
        p = subprocess.Popen([quiz, "-timer", "1"], cwd=sample_dir, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        fd = p.stdout.fileno()
        read_until(fd, b"Ready to start?", time.monotonic() + 10)
        p.stdin.write(b"\n")
        p.stdin.flush()
        enter = time.perf_counter()
        _, status, usage = os.wait4(p.pid, 0)
        ended = time.perf_counter()
        lateness.append(ended - enter - 1.0)
        cpu.append(usage.ru_utime + usage.ru_stime)
        p.stdin.close()
        p.stdout.close()
    print(f"\ntime limit of 1 s: the process ended {statistics.median(lateness) * 1000:.2f} ms after its "
          f"deadline (median of {len(lateness)}; the deadline counts from the moment Enter was sent, so this "
          f"includes the pipe and the exit), processor time of the whole run {statistics.median(cpu) * 1000:.2f} ms")
    return statistics.median(lateness)


def syscall_benchmark(quiz, tmp):
    if not shutil.which("strace"):
        print("\nstrace is missing: system calls not counted")
        return
    for n in (100, 10000):
        path = os.path.join(tmp, f"q{n}.csv")
        with open(path, "w") as f:
            for i in range(n):
                f.write(f"{i}+1,{i + 1}\n")
        answers = "\n" + "".join(f"{i + 1}\n" for i in range(n))
        out = subprocess.run(["strace", "-f", "-c", "-e", "trace=read,write", quiz, "-file", path],
                             input=answers.encode(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        counts = {}
        for line in out.stderr.decode().splitlines():
            parts = line.split()
            if len(parts) >= 5 and parts[-1] in ("read", "write"):
                counts[parts[-1]] = int(parts[3])
        print(f"\n{n} questions answered through a pipe: {counts.get('write')} writes "
              f"({(counts.get('write', 0) - 2) / n:.2f} a question, beside the start prompt and the result), "
              f"{counts.get('read')} reads for {len(answers)} bytes of answers "
              f"({(counts.get('read', 0)) / len(answers):.3f} a byte, the file's own reads included)")


def answer_benchmark(quiz, tmp):
    """Time per answer as the quiz grows: it must stay the same."""
    print()
    for n in (10000, 100000, 1000000):
        path = os.path.join(tmp, f"answers{n}.csv")
        answers = os.path.join(tmp, f"answers{n}.txt")
        with open(path, "w") as f, open(answers, "w") as a:
            a.write("\n")
            # Answers of one length, so that every answer costs the same reads.
            for i in range(n):
                f.write(f"{i}*2,{2 * i:08d}\n")
                a.write(f"{2 * i:08d}\n")
        runs = []
        for _ in range(3):
            with open(answers, "rb") as a:
                t, _, status = wait_run([quiz, "-file", path, "-timer", "3600"], stdin=a)
            runs.append(t)
        print(f"{n:8d} questions answered from a file: {statistics.median(runs):6.2f} s, "
              f"{statistics.median(runs) / n * 1e6:5.2f} us an answer")
        os.remove(path)
        os.remove(answers)


def machine():
    """The processor's name and the number of cores, as the figures' context."""
    name = platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    name = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{name}, {os.cpu_count()} cores"


def write_json(args):
    if args.json:
        with open(args.json, "w") as f:
            json.dump(args.measured, f, indent=1)
        print(f"\nfigures written to {args.json}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--build", default=os.path.join(here, "..", "build", "release"))
    ap.add_argument("--size", type=int, default=256, help="MiB of each generated file")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--keep", help="a folder to keep the generated files in")
    ap.add_argument("--scaling", type=lambda v: [int(x) for x in v.split(",")],
                    help="measure only the load against these file sizes (MiB, comma-separated)")
    ap.add_argument("--json", help="write the figures measured to this file")
    args = ap.parse_args()
    args.measured = {"date": time.strftime("%Y-%m-%d"), "machine": machine()}

    quiz = os.path.join(args.build, "quiz")
    baseline = os.path.join(args.build, "bench", "read_baseline")
    gen = os.path.join(args.build, "bench", "gen_problems")
    check = os.path.join(args.build, "quiz-check")
    for exe in (quiz, baseline, gen, check):
        if not os.access(exe, os.X_OK):
            sys.exit(f"{exe} is missing: build the release preset first")

    tmp = args.keep or tempfile.mkdtemp(prefix="quiz-bench-")
    os.makedirs(tmp, exist_ok=True)
    try:
        if args.scaling:
            scaling_benchmark(args, quiz, baseline, gen, tmp)
            write_json(args)
            return
        results = {}
        for kind in ("mixed", "short", "clean"):
            path = os.path.join(tmp, f"{kind}.csv")
            out = subprocess.run([gen, kind, f"{args.size}M", path], check=True,
                                 capture_output=True, text=True)
            problems = int(out.stdout)
            results[kind] = load_benchmark(args, quiz, baseline, kind, path, problems, check)
            if not args.keep:
                os.remove(path)
        sample_dir = os.path.join(here, "..")
        startup = startup_benchmark(args, quiz, sample_dir)
        late = timer_benchmark(args, quiz, sample_dir)
        syscall_benchmark(quiz, tmp)
        answer_benchmark(quiz, tmp)
        growth = long_field_benchmark(args, quiz, check, tmp)
        print("\ntargets:")
        for kind in ("mixed", "short"):
            print(f"  {kind} load <= 1.3 x huge-page read: {results[kind][0]:.2f} x "
                  f"{'met' if results[kind][0] <= 1.3 else 'NOT met'}")
        print(f"  peak memory within budget: mixed {'met' if results['mixed'][1] else 'NOT met'}, "
              f"short {'met' if results['short'][1] else 'NOT met'}")
        for kind, bound in (("clean", 3), ("mixed", 3), ("short", 6)):
            print(f"  quiz-check on {kind} <= {bound} x quiz load: {results[kind][2]:.2f} x "
                  f"{'met' if results[kind][2] <= bound else 'NOT met'}; peak memory within "
                  f"64 MiB + 24 B a distinct question: {'met' if results[kind][3] else 'NOT met'}")
        print(f"  start-up <= 2.5 x /bin/true: {startup:.2f} x {'met' if startup <= 2.5 else 'NOT met'}")
        print(f"  time limit within 5 ms: {late * 1000:.2f} ms {'met' if late <= 0.005 else 'NOT met'}")
        for name, g in growth.items():
            print(f"  {name} on a field twice as long through a pipe <= 3 x the time: {g:.2f} x "
                  f"{'met' if g <= 3 else 'NOT met'}")
        write_json(args)
    finally:
        if not args.keep:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
