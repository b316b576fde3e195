#!/usr/bin/python3
"""Keeps bench/figures.tsv, every figure bench/run.sh has measured, and
renders the tables of bench/RESULTS.md from it.

  report.py record FIGURES TAG MODE N LOAD COMMIT DATE CORES < loadgen output
      Stores the "name value" lines of one run, in place of any stored
      before for the same TAG, MODE and N.
  report.py render FIGURES
      Prints the before/after table, the round table and the join table.

TAG names the build: "before" and "after" the broadcasts shared their
pause, "earlier" the runs of an older commit on another machine.
"""
import csv
import sys

COLUMNS = ["tag", "mode", "n", "name", "value", "load", "commit", "date", "cores"]
TAGS = ["after", "before", "earlier"]
SIZES = [10, 30, 100, 1023]


def load(path):
    try:
        with open(path, newline="", encoding="utf-8") as f:
            return [r for r in csv.DictReader((line for line in f if not line.startswith("#")),
                                              fieldnames=COLUMNS, delimiter="\t")]
    except FileNotFoundError:
        return []


def save(path, rows):
    rows.sort(key=lambda r: (TAGS.index(r["tag"]) if r["tag"] in TAGS else 9, r["mode"],
                             int(r["n"]), r["name"]))
    with open(path, "w", newline="", encoding="utf-8") as f:
        f.write("# " + "\t".join(COLUMNS) + "\n")
        writer = csv.DictWriter(f, fieldnames=COLUMNS, delimiter="\t", lineterminator="\n")
        writer.writerows(rows)


def record(path, tag, mode, n, load_, commit, date, cores):
    new = []
    for line in sys.stdin:
        parts = line.split()
        if len(parts) == 2 and parts[0] != "error":
            new.append(dict(zip(COLUMNS, [tag, mode, n, parts[0], parts[1], load_, commit, date,
                                          cores])))
    if not new:
        sys.exit("report.py: nothing to record")
    rows = [r for r in load(path) if (r["tag"], r["mode"], r["n"]) != (tag, mode, n)]
    save(path, rows + new)


class Figures:
    def __init__(self, rows):
        self.runs = {}
        for r in rows:
            run = self.runs.setdefault((r["tag"], r["mode"], int(r["n"])), {"meta": r})
            run[r["name"]] = float(r["value"])

    def get(self, tag, mode, n):
        return self.runs.get((tag, mode, n))


def seconds(ms):
    s = ms / 1000
    return f"{s:.2f} s" if s < 10 else f"{s:.1f} s" if s < 1000 else f"{s:.0f} s"


def about(ms):
    s = ms / 1000
    return f"{s / 3600:.0f} h" if s >= 3600 else f"{s / 60:.0f} min" if s >= 600 else seconds(ms)


def where(meta):
    load_ = meta["load"] if meta["load"] != "-" else "not recorded"
    return f"load {load_}, {meta['commit']}"


# measure, mode, figure, goal at 100, goal at 1023, what the floor was before
MEASURES = [
    ("join burst: first connect to the last voter's list", "join", "join_ms", "≤ 5 s", "≤ 30 s",
     lambda n: n * (n + 1) / 2 * 500),
    ("\"开始投票\" to the last MSG_VOTE_START", "table", "round_start_ms", "≤ 1.0 s", "≤ 3 s",
     lambda n: n * 500 + 200),
    ("last ballot to the last results payload", "table", "round_end_ms", "≤ 0.6 s", "≤ 2 s",
     lambda n: n * 200 + 200),
    ("an add: Enter to the window answering again", "table", "add_answer_ms", "≤ 1.2 s", "≤ 2 s",
     lambda n: 500 + n * 500),
    ("longest silence of the organiser's window during a join burst", "join", "silence_max_ms",
     "≤ 0.7 s", "≤ 1 s", None),
]


def cell(figures, tags, mode, name, n):
    for tag in tags:
        run = figures.get(tag, mode, n)
        if run and name in run:
            return f"{seconds(run[name])} ({where(run['meta'])})"
    return None


def render_comparison(figures):
    print("## Rooms of a hundred: before and after")
    print()
    print("Before: the build where every broadcast pauses once per voter; after: one pause shared by")
    print("every voter. Each cell gives the machine's 1-minute load average (before–after the run, 8 cores")
    print("shared with other builds and tests) and the commit the benchmark ran on; \"Before and after the")
    print("shared pause\" below says which server each commit is.")
    print("Figures of the older commit dba533f / 64e46cf were taken on a 2-core machine (the pauses are")
    print("the whole of them, so the machine hardly counts).")
    print()
    print("| measure | N | before | after | goal |")
    print("|---|---|---|---|---|")
    for label, mode, name, goal100, goal1023, floor in MEASURES:
        for n in SIZES:
            before = cell(figures, ["before", "earlier"], mode, name, n)
            if before is None:
                if floor is not None:
                    before = f"not run (about {about(floor(n))} by the floor)"
                else:
                    join = MEASURES[0][5](n)
                    before = f"not run (the join alone takes about {about(join)})"
            after = cell(figures, ["after"], mode, name, n) or "not run yet"
            goal = {100: goal100, 1023: goal1023}.get(n, "")
            print(f"| {label} | {n} | {before} | {after} | {goal} |")
    print()


def each_run(figures, mode):
    """(tag, n, run, meta) of every run of `mode`, builds in TAGS order, N ascending."""
    for tag in TAGS:
        for n in sorted(k[2] for k in figures.runs if k[:2] == (tag, mode)):
            run = figures.get(tag, mode, n)
            yield tag, n, run, run["meta"]


def fmt(run, name, pattern="{:.1f}"):
    return pattern.format(run[name]) if run and name in run else "–"


def render_table(figures):
    print("## Round timing, an add, and idle cost")
    print()
    print("Round start: press of \"开始投票\" to the last client's MSG_VOTE_START. Round end: the last ballot")
    print("to the last client's results payload (timer 1 adds up to 200 ms). Results broadcast: the first")
    print("results header to the last payload. Add: the Enter that adds an item (N voters listed) to the")
    print("window answering again (bench/window_probe.py add, see below; the add itself shows its")
    print("confirmation for 500 ms first). Before, the floors were N × 500 ms + 200 ms, N × 200 ms + 200 ms,")
    print("N × 200 ms and 500 ms + N × 500 ms; after, every voter shares one pause: about 700 ms, 200 ms to")
    print("400 ms, 200 ms and 1000 ms. Keep-alive pass: first to last arrival of one pass at the clients")
    print("(median and worst of the passes seen in 10 s). Idle: the server with N clients connected, over 10 s.")
    print()
    print("| build | N | add ms | round start ms | round end ms | results broadcast ms | keep-alive pass ms median / max | server RSS MiB | server idle CPU | load | commit | date |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for tag, n, r, m in each_run(figures, "table"):
        print(f"| {tag} | {n} | {fmt(r, 'add_answer_ms')} | {fmt(r, 'round_start_ms')} | "
              f"{fmt(r, 'round_end_ms')} | {fmt(r, 'results_broadcast_ms')} | "
              f"{fmt(r, 'keepalive_median_ms', '{:.2f}')} / {fmt(r, 'keepalive_max_ms', '{:.2f}')} | "
              f"{fmt(r, 'rss_mib')} | {fmt(r, 'idle_cpu_percent', '{:.2f}')} % | {m['load']} | "
              f"{m['commit']} | {m['date']} |")
    print()
    for tag in TAGS:
        r = figures.get(tag, "client", 1)
        if r:
            print(f"Client idle ({tag}, {r['meta']['commit']}), connected to the server (keep-alives every"
                  f" second), over 10 s: CPU {r['idle_cpu_percent']:.2f} % of one core,"
                  f" RSS {r['rss_mib']:.1f} MiB.")
            print()


def render_join(figures):
    print("## Joining with items listed")
    print()
    print("One item listed, then N voters connect together: from the first connect to the last voter's list.")
    print("Before, each join sent the list to every voter listed so far with a 500 ms pause apiece (floor")
    print("N (N + 1) / 2 × 500 ms); after, the voters waiting when the accept thread comes round share one")
    print("list broadcast. The load generator keeps at most 50 connections unlisted at a time (the listen")
    print("backlog is 100), so after, a join takes a pause or a little more per 50 voters. Meanwhile the")
    print("organiser's window is asked for its add dialog again and again (bench/window_probe.py silence):")
    print("the longest answer is its longest silence, \"unanswered\" the time spent in answers longer than")
    print("250 ms.")
    print()
    print("| build | N | join ms | longest silence ms | presses | unanswered s | load | commit | date |")
    print("|---|---|---|---|---|---|---|---|---|")
    for tag, n, r, m in each_run(figures, "join"):
        unanswered = f"{r['silence_unanswered_ms'] / 1000:.1f}" if "silence_unanswered_ms" in r else "–"
        print(f"| {tag} | {n} | {fmt(r, 'join_ms')} | {fmt(r, 'silence_max_ms')} | "
              f"{fmt(r, 'silence_presses', '{:.0f}')} | {unanswered} | {m['load']} | {m['commit']} | "
              f"{m['date']} |")
    print()


def main():
    if len(sys.argv) == 10 and sys.argv[1] == "record":
        record(*sys.argv[2:])
    elif len(sys.argv) == 3 and sys.argv[1] == "render":
        figures = Figures(load(sys.argv[2]))
        render_comparison(figures)
        render_table(figures)
        render_join(figures)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
