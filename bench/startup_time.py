#!/usr/bin/env python3
"""Start-up time of gvTallis: from process start to the main window first on screen.

Loaded: 10 Mass Relevance sources (each feed answering 300 posts from a local server) and
10 playlists x 1,000 items in "Playlists.xml". Peer: the same start in an empty application
folder. Each case runs RUNS times on an X server of its own; the median is reported.

    bench/startup_time.py BUILD_DIR [--runs N] [--json FILE]
"""
import argparse
import datetime
import glob
import http.server
import json
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from xml.sax.saxutils import escape, quoteattr

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEMO_PROJECT = os.path.join(ROOT, "demo", "Engine", "Project.xml")
WORDS = ["live", "tonight", "goal!", "what", "a", "match", "café", "déjà", "vu", "fans", "&", "<3",
         "\"quoted\"", "it's", "stadium", "über", "naïve", "#final", "@studio", "replay", "score"]
SHOWN = re.compile(r"^(\d\d-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d): Main window shown", re.M)


def sentence(rng, count):
    return " ".join(rng.choice(WORDS) for _ in range(count))


def feed_answer(rng, posts):
    statuses = []
    for i in range(posts):
        statuses.append(
            "<status><id>%d</id><text>%s</text><user><name>%s</name><screen_name>fan%d</screen_name>"
            "<location>%s</location></user></status>"
            % (100000 + i, escape(sentence(rng, 14)), escape(sentence(rng, 2)), i, escape(sentence(rng, 1))))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<statuses>\n%s\n</statuses>\n'
            % "\n".join(statuses)).encode("utf-8")


def fourcc(code):
    return int.from_bytes(code.encode("ascii"), "little")


def sources_xml(port, count):
    items = []
    for i in range(count):
        items.append(
            "<source><fcc>%d</fcc><GUID>{5A17C0DE-0000-4000-8000-%012d}</GUID><name>Feed %d</name><desc/>"
            "<config><autorefresh>1</autorefresh><max>300</max></config>"
            "<plugin><config><url>http://127.0.0.1:%d/feed%d.xml</url><rate>4</rate></config></plugin>"
            "</source>" % (fourcc("MASS"), i + 1, i + 1, port, i))
    return '<?xml version="1.0" encoding="UTF-8"?>\r\n<sources>\r\n%s\r\n</sources>\r\n' % "\r\n".join(items)


def playlists_xml(rng, playlists, items):
    out = ['<?xml version="1.0" encoding="UTF-8"?>\r\n<playlists>\r\n']
    for p in range(playlists):
        out.append("<playlist>\r\n<name>Playlist %d</name>\r\n<content>\r\n" % (p + 1))
        for i in range(items):
            fields = [("avatar", "http://127.0.0.1:1/a%d.png" % i, 2), ("name", sentence(rng, 2), 0),
                      ("screenname", "@fan%d" % i, 0), ("source", "Mass Relevance", 0),
                      ("text", sentence(rng, 16), 0)]
            out.append('<item id="p%d-%d">\r\n<playcount>%d</playcount>\r\n<floated>0</floated>\r\n<fields>\r\n'
                       % (p, i, i % 3))
            for name, value, kind in fields:
                out.append('<field name="%s" value=%s type="%d"/>\r\n' % (name, quoteattr(value), kind))
            out.append("</fields>\r\n</item>\r\n")
        out.append("</content>\r\n</playlist>\r\n")
    out.append("</playlists>\r\n")
    return "".join(out)


class FeedServer:
    """Answers /feedN.xml with one prepared answer, on its own thread."""

    def __init__(self, body):
        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/xml")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


class XServer:
    """An Xvfb of our own; it picks a free display."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.display = ":" + pipe.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(30)


def one_start(executable, template, display):
    """Milliseconds from process start to the logged first expose of the main window."""
    home = tempfile.mkdtemp(prefix="gvtallis-start-")
    try:
        shutil.copytree(template, home, dirs_exist_ok=True)
        env = dict(os.environ, GVTALLIS_HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        started = datetime.datetime.now()
        program = subprocess.Popen([executable], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shown = None
        deadline = time.monotonic() + 120
        while shown is None and time.monotonic() < deadline and program.poll() is None:
            time.sleep(0.05)
            for log in glob.glob(os.path.join(home, "logs", "*.log")):
                with open(log, encoding="utf-8", errors="replace") as f:
                    match = SHOWN.search(f.read())
                if match:
                    shown = datetime.datetime.strptime(match.group(1), "%d-%m-%y %H:%M:%S.%f")
        program.send_signal(signal.SIGTERM)
        program.wait(120)
        if shown is None:
            raise RuntimeError("the main window was never logged as shown (exit code %s)" % program.returncode)
        return (shown - started).total_seconds() * 1000.0
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    executable = os.path.join(os.path.abspath(args.build_dir), "gvTallis")

    rng = random.Random(7)
    feeds = FeedServer(feed_answer(rng, 300))
    x = XServer()
    work = tempfile.mkdtemp(prefix="gvtallis-startbench-")
    try:
        cases = {}
        for case in ("empty", "loaded"):
            folder = os.path.join(work, case)
            os.makedirs(os.path.join(folder, "Engine"))
            with open(os.path.join(folder, "Engine", "Engine.ini"), "w") as f:
                f.write("Project=%s\n" % DEMO_PROJECT)
            with open(os.path.join(folder, "Sources.xml"), "w", encoding="utf-8", newline="") as f:
                f.write(sources_xml(feeds.port, 10 if case == "loaded" else 0))
            with open(os.path.join(folder, "Playlists.xml"), "w", encoding="utf-8", newline="") as f:
                f.write(playlists_xml(rng, 10, 1000) if case == "loaded" else playlists_xml(rng, 0, 0))
            cases[case] = folder
        results = {}
        for case, folder in cases.items():
            one_start(executable, folder, x.display)  # warm the page cache
            times = [one_start(executable, folder, x.display) for _ in range(args.runs)]
            results[case] = {"median_ms": statistics.median(times), "runs_ms": [round(t, 1) for t in times]}
            print("%-7s median %7.1f ms   runs %s" % (case, results[case]["median_ms"], results[case]["runs_ms"]))
        playlists_mb = os.path.getsize(os.path.join(cases["loaded"], "Playlists.xml")) / 1e6
        print("loaded: 10 sources x 300 posts from a local server, 10 playlists x 1,000 items (%.1f MB)"
              % playlists_mb)
        if args.json:
            with open(args.json, "w") as f:
                json.dump(results, f, indent=2)
    finally:
        x.close()
        feeds.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
