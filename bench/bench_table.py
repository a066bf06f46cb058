#!/usr/bin/env python3
"""Runs every bench_* program of a build folder and prints one table: component, figure, peer
figure from the same run, ratio (figure / peer) and goal.

    bench_table.py BUILD_BENCH_FOLDER [--repetitions N] [--json-dir DIR]

Each program runs warm (a warm-up, then N repetitions, median reported) and writes its JSON
beside the others in --json-dir (default: BUILD_BENCH_FOLDER/results). Exit status 1 when a
program failed or a figure is missing; missed goals are shown, not an error.
"""
import argparse
import json
import pathlib
import re
import subprocess
import sys

# One row: component, what is measured, (benchmark, field), peer (benchmark, field) or None, goal.
# A benchmark is named by its run name without the iterations/real_time/repeats parts. The field
# is "time" (real time) or a counter. A goal is (on, op, value): on "ratio" compares figure / peer,
# on "figure" compares the figure itself, times in milliseconds; on "value" compares a counter as it is.
ROWS = [
    ("foundation", "event links: notify 10 links", ("BM_Notify10Links", "time"), None, None),
    ("foundation", "log call, caller median, burst", ("BM_LogCaller/paced:0", "median_ns"),
     ("BM_SpdlogAsyncCaller/paced:0", "median_ns"), ("ratio", "<=", 1.0)),
    ("foundation", "log call, caller median, 10k/s", ("BM_LogCaller/paced:1", "median_ns"),
     ("BM_SpdlogAsyncCaller/paced:1", "median_ns"), ("ratio", "<=", 1.0)),
    ("foundation", "log call, caller p99, burst", ("BM_LogCaller/paced:0", "p99_ns"),
     ("BM_SpdlogAsyncCaller/paced:0", "p99_ns"), None),
    ("foundation", "log call, caller p99, 10k/s", ("BM_LogCaller/paced:1", "p99_ns"),
     ("BM_SpdlogAsyncCaller/paced:1", "p99_ns"), None),
    ("foundation", "log writer, lines/s (no flush)", ("BM_LogThroughput/flush:0", "lines_per_s"), None, None),
    ("foundation", "log writer, lines/s (flush each)", ("BM_LogThroughput/flush:1", "lines_per_s"), None, None),
    ("xml", "load 20 MB vs libxml2", ("BM_Load_TXMLUnicode", "time"), ("BM_Load_libxml2", "time"),
     ("ratio", "<=", 0.5)),
    ("xml", "load 20 MB vs pugixml+QString", ("BM_Load_TXMLUnicode", "time"),
     ("BM_Load_pugixml_QString", "time"), ("ratio", "<=", 1 / 0.8)),
    ("xml", "load 20 MB vs pugixml", ("BM_Load_TXMLUnicode", "time"), ("BM_Load_pugixml", "time"), None),
    ("xml", "save vs pugixml", ("BM_Save_TXMLUnicode", "time"), ("BM_Save_pugixml", "time"), ("ratio", "<=", 1 / 0.6)),
    ("xml", "peak memory of a load, MB vs file MB", ("BM_PeakMemory_TXMLUnicode", "peak_MB"),
     ("BM_PeakMemory_TXMLUnicode", "file_MB"), ("ratio", "<=", 6.0)),
    ("xml", "document heap x file vs pugixml", ("BM_Load_TXMLUnicode", "doc_x_file"),
     ("BM_Load_pugixml", "doc_x_file"), None),
    ("datasource", "feed refresh: 100 posts into 300", ("BM_FeedRefreshMerge", "time"), None, None),
    ("datasource", "Playlists.xml load vs parse only", ("BM_PlaylistsLoad", "time"),
     ("BM_PlaylistsXmlParseOnly", "time"), ("ratio", "<=", 2.0)),
    # The save writes a real file (atomic replace, fsync); its peer is the XML document alone
    # saving the same content the same way. The in-memory serialisation is shown beside it.
    ("datasource", "Playlists.xml save vs document saved to file", ("BM_PlaylistsSave", "time"),
     ("BM_PlaylistsXmlSaveFileOnly", "time"), ("ratio", "<=", 2.0)),
    ("datasource", "Playlists.xml save vs serialise to memory", ("BM_PlaylistsSave", "time"),
     ("BM_PlaylistsXmlSerialiseOnly", "time"), None),
    ("datasource", "background save: main-thread copy of 10,000 items, CPU",
     ("BM_PlaylistSnapshot10000", "cpu_ns"), None, ("figure", "<=", 5.0)),
    ("datasource", "background save: main-thread copy of 10,000 items, real",
     ("BM_PlaylistSnapshot10000", "time"), None, None),
    ("feeds", "refresh of a 5 MB answer: longest main-thread stall, ms", ("BM_FeedRefreshStall5MB", "stall_ms"),
     None, ("value", "<", 20.0)),
    ("feeds", "never-ending answer: peak memory MB vs limit MB", ("BM_FeedEndlessAnswerPeakMemory", "peak_MB"),
     ("BM_FeedEndlessAnswerPeakMemory", "limit_MB"), ("ratio", "<", 2.0)),
    # 100 posts read and merged in one go; the goal of 20,000 posts/s is 5 ms per answer.
    ("networks", "RSS: 100 posts read and merged", ("BM_ReadAndMerge/0", "time"), None,
     ("figure", "<=", 5.0)),
    ("networks", "RSS: refresh of 100 posts, longest main-thread stall, ms", ("BM_RefreshStall/0", "stall_ms"),
     None, ("value", "<", 5.0)),
    ("networks", "Atom: 100 posts read and merged", ("BM_ReadAndMerge/1", "time"), None, ("figure", "<=", 5.0)),
    ("networks", "Atom: refresh of 100 posts, longest main-thread stall, ms", ("BM_RefreshStall/1", "stall_ms"),
     None, ("value", "<", 5.0)),
    ("networks", "JSON Feed: 100 posts read and merged", ("BM_ReadAndMerge/2", "time"), None, ("figure", "<=", 5.0)),
    ("networks", "JSON Feed: refresh of 100 posts, longest main-thread stall, ms", ("BM_RefreshStall/2", "stall_ms"),
     None, ("value", "<", 5.0)),
    ("networks", "Mastodon: 100 posts read and merged", ("BM_ReadAndMerge/3", "time"), None, ("figure", "<=", 5.0)),
    ("networks", "Mastodon: refresh of 100 posts, longest main-thread stall, ms", ("BM_RefreshStall/3", "stall_ms"),
     None, ("value", "<", 5.0)),
    ("networks", "Bluesky: 100 posts read and merged", ("BM_ReadAndMerge/4", "time"), None, ("figure", "<=", 5.0)),
    ("networks", "Bluesky: refresh of 100 posts, longest main-thread stall, ms", ("BM_RefreshStall/4", "stall_ms"),
     None, ("value", "<", 5.0)),
    ("networks", "X: 100 posts read and merged", ("BM_ReadAndMerge/5", "time"), None, ("figure", "<=", 5.0)),
    ("networks", "X: refresh of 100 posts, longest main-thread stall, ms", ("BM_RefreshStall/5", "stall_ms"),
     None, ("value", "<", 5.0)),
    ("networks", "CSV: 100 posts read and merged", ("BM_ReadAndMerge/6", "time"), None, ("figure", "<=", 5.0)),
    ("networks", "CSV: refresh of 100 posts, longest main-thread stall, ms", ("BM_RefreshStall/6", "stall_ms"),
     None, ("value", "<", 5.0)),
    ("chat", "500 msg/s for 60 s: worst lag behind the server, ms", ("BM_ChatBurst/500", "lag_max_ms"), None,
     ("value", "<=", 1000.0)),
    ("chat", "500 msg/s for 60 s: main thread, % of one core", ("BM_ChatBurst/500", "main_cpu_pct"), None,
     ("value", "<", 30.0)),
    ("chat", "500 msg/s for 60 s: memory growth after 10 s, MB", ("BM_ChatBurst/500", "rss_growth_MB_after_10s"),
     None, ("value", "<=", 2.0)),
    ("chat", "500 msg/s for 60 s: messages lost before the cap", ("BM_ChatBurst/500", "lost_before_cap"), None,
     ("value", "<=", 0.0)),
    ("chat", "2,000 msg/s for 60 s: worst lag behind the server, ms", ("BM_ChatBurst/2000", "lag_max_ms"), None,
     ("value", "<=", 1000.0)),
    ("chat", "2,000 msg/s for 60 s: main thread, % of one core", ("BM_ChatBurst/2000", "main_cpu_pct"), None,
     ("value", "<", 30.0)),
    ("chat", "2,000 msg/s for 60 s: memory growth after 10 s, MB",
     ("BM_ChatBurst/2000", "rss_growth_MB_after_10s"), None, ("value", "<=", 2.0)),
    ("chat", "2,000 msg/s for 60 s: messages lost before the cap", ("BM_ChatBurst/2000", "lost_before_cap"), None,
     ("value", "<=", 0.0)),
    ("poll", "20,000 votes/s for 60 s, 50,000 viewers, last vote counts: votes lost or counted twice",
     ("BM_PollBurst/1", "votes_wrong"), None, ("value", "<=", 0.0)),
    ("poll", "20,000 votes/s for 60 s, last vote counts: on-air result behind the last vote, ms",
     ("BM_PollBurst/1", "onair_behind_last_vote_ms"), None, ("value", "<=", 500.0)),
    ("poll", "20,000 votes/s for 60 s, last vote counts: main thread, % of one core", ("BM_PollBurst/1", "main_cpu_pct"),
     None, ("value", "<", 30.0)),
    ("poll", "20,000 votes/s for 60 s, last vote counts: memory growth after 10 s, MB",
     ("BM_PollBurst/1", "rss_growth_MB_after_10s"), None, ("value", "<=", 2.0)),
    ("imagecache", "500 pictures/s vs plain QNAM loop", ("BM_ImageCache", "pictures/s"),
     ("BM_PlainLoop", "pictures/s"), None),
    ("engine", "render lower third 1920x1080", ("BM_RenderFrameLowerThird1080", "time"), None,
     ("figure", "<", 20.0)),
    ("engine", "clock tick, 8 scenes + crawl", ("BM_TickEightScenesAndCrawl", "time"), None, ("figure", "<", 5.0)),
    ("engine", "program output 1920x1080", ("BM_ProgramOutput1080", "time"), None, None),
    ("playback", "autoplay step, lower third on air", ("BM_AutoplayStepOnAir", "time"), None, None),
    ("playback", "preview render 640x360", ("BM_PreviewRender640x360", "time"), None, None),
    ("playback", "autoplay step, picture pending: longest main-thread stall",
     ("BM_AutoplayPendingPictureStall", "stall_ns"), ("BM_IdleMainThreadStall", "stall_ns"), ("figure", "<", 20.0)),
    ("rundown", "fill 10,000 items", ("BM_FillRundown/10000", "time"), None, ("figure", "<", 50.0)),
    ("rundown", "paint one viewport of 10,000", ("BM_PaintViewport", "time"), None, ("figure", "<", 50.0)),
    ("rundown", "1,000 rows from a worker, until shown", ("BM_WorkerAddsOneByOne/1000", "time"), None,
     ("figure", "<", 1000.0)),
    ("exceptions", "throw+catch, tracked vs untracked", ("BM_ThrowTracked/0", "time"), ("BM_ThrowUntracked/0", "time"),
     None),
    ("exceptions", "throw+catch 20 deep, tracked vs untracked", ("BM_ThrowTracked/20", "time"),
     ("BM_ThrowUntracked/20", "time"), None),
    ("exceptions", "capture an exception report", ("BM_CaptureException", "time"), None, None),
    ("program", "start-up to main window, loaded vs empty", ("Startup/loaded", "time"), ("Startup/empty", "time"),
     None),
    # 2,000 block list entries (50 of them regular expressions) over 10,000 posts' text, name and
    # screen name, normalised and matched on one core: 100,000 posts/s is 10,000 ns a post, and the
    # loop of one QRegularExpression per entry must be at least 10 times slower.
    ("moderation", "block list: 2,000 entries over 10,000 posts, ns a post", ("BM_BlockListMatcher", "ns_per_post"),
     None, ("value", "<=", 10000.0)),
    ("moderation", "block list vs one QRegularExpression per entry, ns a post", ("BM_BlockListMatcher", "ns_per_post"),
     ("BM_BlockListRegexLoop", "ns_per_post"), ("ratio", "<=", 0.1)),
    ("moderation", "block list vs RE2 set scanning alone, ns a post", ("BM_BlockListMatcher", "ns_per_post"),
     ("BM_BlockListRe2SetScanOnly", "ns_per_post"), None),
    # 1,000 items arrive in one burst into the demo lower third: every fit result is on its item
    # within 1 s, and the main thread spends under 5 ms in total on the check meanwhile.
    ("fit", "1,000 items after a burst: until every result, ms", ("BM_FitCheckBurst", "results_ms"), None,
     ("value", "<", 1000.0)),
    ("fit", "1,000 items after a burst: main-thread busy, ms", ("BM_FitCheckBurst", "main_busy_ms"), None,
     ("value", "<", 5.0)),
    # Both halves of one 60 s show each: first without the strip and the panel, then with them.
    ("operator", "strip + health column, 20 feeds/1 s + autoplay/2 s: % of a core",
     ("BM_OperatorViews", "views_pct"), ("BM_OperatorViews", "with_views_pct"), ("value", "<", 2.0)),
    # The control API over loopback. A play's answer comes once the engine's scene shows the item, so
    # it carries the scene's own work; advance leaves the engine alone and shows the API's own time.
    ("control", "play: request to scene online, p99 us", ("BM_ActionToSceneOnline", "p99_us"),
     ("BM_DirectPlay", "p99_us"), None),
    ("control", "play: request to scene online, median us", ("BM_ActionToSceneOnline", "median_us"),
     ("BM_DirectPlay", "median_us"), None),
    ("control", "action's own time (advance), p99 us", ("BM_ActionAdvance", "p99_us"), None, ("value", "<", 5000.0)),
    ("control", "event fan-out to 50 sockets, p99 us", ("BM_EventFanOut50", "p99_us"), None, ("value", "<", 10000.0)),
    ("control", "1,000 reads/s: main thread busy %", ("BM_Reads1000PerSecond", "main_busy_pct"), None,
     ("value", "<", 50.0)),
    ("team", "10 seats x 50 decisions/s: decisions not at every seat", ("BM_TeamTenSeats", "lost"), None,
     ("value", "<=", 0)),
    ("team", "10 seats x 50 decisions/s: every seat has it, p99 ms", ("BM_TeamTenSeats", "p99_ms"), None,
     ("value", "<", 1000.0)),
    ("team", "10 seats x 50 decisions/s: longest main-thread stall, ms", ("BM_TeamTenSeats", "stall_ms"), None,
     ("value", "<", 20.0)),
    # The output page in headless chromium over loopback, the program's clock running at 50 fps.
    ("output", "take to the page's first frame, p50 ms", ("BM_TakeToFirstFrame", "p50_ms"), None, None),
    ("output", "take to the page's first frame, p99 ms", ("BM_TakeToFirstFrame", "p99_ms"), None,
     ("value", "<", 40.0)),
    ("output", "crawl for 10 s: engine frames the page drew, %", ("BM_CrawlFramesKept", "kept_pct"), None,
     ("value", ">=", 99.0)),
    ("output", "crawl for 10 s: frames dropped", ("BM_CrawlFramesKept", "dropped"), None, None),
    ("output", "20 pages during a show: main thread, % of a core", ("BM_MainThreadPerPage", "pages20_pct"),
     ("BM_MainThreadPerPage", "idle_pct"), ("value", "<", 5.0)),
    ("output", "main thread per watching page, % of a core", ("BM_MainThreadPerPage", "per_page_pct"), None, None),
    ("output", "page vs engine render, worst mean difference %", ("BM_PixelDifference", "worst_mean_pct"), None,
     ("value", "<=", 1.0)),
    ("output", "page vs engine render, worst share differing > 16/255 %", ("BM_PixelDifference", "worst_over16_pct"),
     None, ("value", "<=", 2.0)),
    # Hostile clients of the control server: memory growth while a client reads none of 20,000
    # pipelined answers or sends a 300 MB WebSocket message unauthenticated; another client's p99
    # and the longest main-thread stall while 256 clients trickle their heads.
    ("hostile", "20,000 unread openapi.json answers: memory growth, MB", ("BM_UnreadAnswers/openapi", "growth_MB"),
     None, ("value", "<", 10.0)),
    ("hostile", "20,000 unread moderation.js answers: memory growth, MB",
     ("BM_UnreadAnswers/page_script", "growth_MB"), None, ("value", "<", 10.0)),
    ("hostile", "300 MB WebSocket message before the token: memory growth, MB",
     ("BM_HugeWebSocketMessage", "growth_MB"), None, ("value", "<", 10.0)),
    ("hostile", "256 slow heads: another client's p99 us", ("BM_SlowClients", "p99_us"), None, ("value", "<", 5000.0)),
    ("hostile", "256 slow heads: longest main-thread stall, ms", ("BM_SlowClients", "longest_stall_ms"), None,
     ("value", "<", 20.0)),
    # A hostile chat server floods a Twitch source with 100 MB of PRIVMSG while a client reads the
    # control API every 10 ms: the main thread keeps its frame and the API its pace.
    ("hostile", "chat flood 100 MB: longest main-thread stall, ms", ("BM_ChatFlood100MB", "stall_ms"), None,
     ("value", "<", 20.0)),
    ("hostile", "chat flood 100 MB: API read p99, ms", ("BM_ChatFlood100MB", "api_p99_ms"), None,
     ("value", "<", 20.0)),
    ("hostile", "chat flood 100 MB: API read median, ms", ("BM_ChatFlood100MB", "api_median_ms"), None, None),
    ("hostile", "chat flood 100 MB: memory after vs before, MB", ("BM_ChatFlood100MB", "rss_growth_MB"), None,
     ("value", "<", 20.0)),
    ("obs", "main thread per published frame, 1080p, ms", ("BM_MainThreadPerPublishedFrame/reader:1", "time"),
     ("BM_MainThreadPerPublishedFrame/reader:0", "time"), ("figure", "<=", 2.0)),
    ("obs", "copy of a 1080p frame into the ring", ("BM_RingCopy1080", "time"), None, None),
    ("obs", "take to first changed OBS frame, p50 ms", ("BM_TakeToFirstChangedObsFrame", "p50_ms"), None, None),
    ("obs", "take to first changed OBS frame, p99 ms", ("BM_TakeToFirstChangedObsFrame", "p99_ms"), None,
     ("value", "<", 60.0)),
]

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
NOISE = re.compile(r"^(iterations|repeats|min_time|min_warmup_time):|^(real_time|process_time)$")


def key_of(run_name):
    return "/".join(part for part in run_name.split("/") if not NOISE.match(part))


def load_results(files):
    """{benchmark key: {field: value}}, times in nanoseconds; medians when repeated."""
    results = {}
    for path in files:
        data = json.loads(path.read_text())
        for entry in data.get("benchmarks", []):
            aggregate = entry.get("aggregate_name")
            if aggregate not in (None, "median"):
                continue
            key = key_of(entry.get("run_name", entry["name"]))
            # A median replaces a single repetition's figures.
            if key in results and aggregate is None:
                continue
            fields = {k: v for k, v in entry.items() if isinstance(v, (int, float))}
            fields["time"] = entry["real_time"] * UNIT_NS[entry.get("time_unit", "ns")]
            results[key] = fields
    return results


def load_startup(path):
    """The start-up medians of bench/startup_time.py as results rows, in nanoseconds."""
    if not path.exists():
        return {}
    data = json.loads(path.read_text())
    return {"Startup/" + case: {"time": figures["median_ms"] * 1e6} for case, figures in data.items()}


def run_startup(folder, out):
    """Runs the start-up benchmark against the build's gvTallis; False when it failed."""
    print("== running startup_time.py", file=sys.stderr, flush=True)
    script = pathlib.Path(__file__).with_name("startup_time.py")
    done = subprocess.run([sys.executable, str(script), str(folder.parent), "--runs", "5", "--json", str(out)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        print(done.stderr[-3000:], file=sys.stderr)
    return done.returncode == 0


def figure(results, ref):
    name, field = ref
    return results.get(name, {}).get(field)


def show(value, field):
    if value is None:
        return "missing"
    if field == "time" or field.endswith("_ns"):
        for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
            if value >= scale:
                return f"{value / scale:.3g} {unit}"
        return f"{value:.3g} ns"
    return (f"{value:,.0f}" if value >= 1e4 else f"{value:.4g}") + f" {field}"


def goal_text(goal, value, ratio):
    if goal is None:
        return "-"
    on, op, limit = goal
    # "figure" goals are times (ns, compared in ms); "value" goals compare a counter as it is.
    got = ratio if on == "ratio" else value if on == "value" or value is None else value / 1e6
    text = f"{on} {op} {limit:.4g}" + (" ms" if on == "figure" else "")
    if got is None:
        return text + ": missing"
    met = {"<=": got <= limit, "<": got < limit, ">=": got >= limit}[op]
    return text + (": met" if met else ": MISSED")


def run_programs(folder, out_dir, repetitions):
    programs = sorted(p for p in folder.glob("bench_*") if p.is_file() and p.stat().st_mode & 0o111)
    out_dir.mkdir(parents=True, exist_ok=True)
    files, failed = [], []
    for program in programs:
        out = out_dir / (program.name + ".json")
        print(f"== running {program.name}", file=sys.stderr, flush=True)
        done = subprocess.run(
            [str(program), "--benchmark_format=json", f"--benchmark_out={out}", "--benchmark_out_format=json",
             f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
             "--benchmark_min_warmup_time=0.2"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        # The programs' own chatter (Qt's platform notes) is shown only when one fails.
        if done.returncode != 0 or not out.exists():
            failed.append(program.name)
            print(done.stderr[-3000:], file=sys.stderr)
        else:
            files.append(out)
    return files, failed, [p.name for p in programs]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", type=pathlib.Path, help="the build's bench folder")
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--json-dir", type=pathlib.Path)
    parser.add_argument("--no-run", action="store_true", help="only tabulate the JSON already in --json-dir")
    args = parser.parse_args()
    out_dir = args.json_dir or args.folder / "results"
    if args.no_run:
        files, failed, programs = sorted(out_dir.glob("bench_*.json")), [], None
    else:
        files, failed, programs = run_programs(args.folder, out_dir, args.repetitions)
        if not programs:
            print(f"no bench_* programs in {args.folder}", file=sys.stderr)
            return 1
        if not run_startup(args.folder, out_dir / "startup.json"):
            failed.append("startup_time.py")
    results = load_results(files)
    results.update(load_startup(out_dir / "startup.json"))

    table = [("component", "figure", "value", "peer", "ratio", "goal")]
    missing = 0
    for component, label, ref, peer, goal in ROWS:
        value = figure(results, ref)
        peer_value = figure(results, peer) if peer else None
        ratio = value / peer_value if value is not None and peer_value else None
        missing += value is None or (peer is not None and peer_value is None)
        table.append((component, label, show(value, ref[1]),
                      (show(peer_value, peer[1]) + " " + peer[0].removeprefix("BM_")) if peer else "-",
                      f"{ratio:.2f}" if ratio is not None else "-", goal_text(goal, value, ratio)))
    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    for i, row in enumerate(table):
        print(" | ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
        if i == 0:
            print("-+-".join("-" * width for width in widths))
    for name in failed:
        print(f"FAILED: {name}", file=sys.stderr)
    return 1 if failed or missing else 0


if __name__ == "__main__":
    sys.exit(main())
