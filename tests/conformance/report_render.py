#!/usr/bin/env python3
"""The HTML report rendered by a real browser.

  report_render.py --tool build/bin/mp4demux --data tests/data --out DIR
  report_render.py --tool build/bin/mp4demux --corpus DIR --out DIR

writes `mp4demux report` pages of a few test files and opens each in headless Chromium:
the page must refer to nothing outside itself, the browser must log no console message,
and a screenshot must show every section (each section's heading has a colour of its own)
with its pictures drawn (key frames, the first track's colour, the movie header's mark).
With --corpus, a report of every real-world file is written (no browser): each must be
written or refused cleanly. Exit status 0 when all holds, 1 otherwise, 77 when chromium or ffmpeg (which decodes the
screenshot) is missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from corpus_runner import SKIP, run_over_corpus

WIDTH, HEIGHT = 1100, 2400
SECTIONS = ["facts", "bitrate", "frames", "layout", "boxes"]

# Colours of the page (tools/report_html.cpp, tools/report_charts.cpp): what must be seen.
HEADINGS = {"facts": (0xDD, 0xE6, 0xF3), "bitrate": (0xE3, 0xF1, 0xE3), "frames": (0xF6, 0xE3, 0xE3),
            "layout": (0xF3, 0xEC, 0xDC), "boxes": (0xEC, 0xE3, 0xF3)}
DRAWN = {"key frames": ((0xD6, 0x27, 0x28), 200), "first track": ((0x1F, 0x77, 0xB4), 2000),
         "second track": ((0x2C, 0xA0, 0x2C), 2000), "movie header": ((0xFF, 0x7F, 0x0E), 20),
         "box types": ((0xFD, 0xF1, 0xD6), 100)}

FILES = ["h264_aac.mp4", "fragmented.mp4", "faststart.mp4"]


def chromium_args(profile):
    args = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={profile}", "--enable-logging=stderr", "--v=0", "--hide-scrollbars"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")  # Chromium refuses to run as root inside its sandbox
    return args


def run(args, timeout=120):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, check=False)


def outside_references(html):
    """Anything the page would fetch: scripts, links, sources, CSS urls, addresses. Only
    markup counts; the file's own texts appear escaped and are not looked at."""
    found = []
    styles = " ".join(re.findall(r"<style>(.*?)</style>", html, re.DOTALL))
    tags = re.findall(r"<[a-zA-Z!/][^<>]*>", re.sub(r"<style>.*?</style>", "", html, flags=re.DOTALL))
    for tag in tags:
        if re.match(r"</?(script|link|iframe|object|embed|img|image|use|base)\b", tag, re.IGNORECASE):
            found.append(tag)
        elif re.search(r"\s(src|href|xlink:href|action|poster|data)\s*=", tag, re.IGNORECASE):
            found.append(tag)
    for text in tags + [styles]:
        if re.search(r"url\(|@import", text, re.IGNORECASE):
            found.append(text[:80])
        # The SVG namespace is a name, not an address anything loads.
        for address in re.findall(r"https?://[^\s\"'<>)]+", text):
            if address != "http://www.w3.org/2000/svg":
                found.append(address)
    return found


def pixels(png):
    r = run(["ffmpeg", "-v", "error", "-i", png, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"])
    if r.returncode != 0:
        return None
    return r.stdout


def count_colours(raw, wanted):
    """Pixels within 2 of each wanted colour."""
    counts = {name: 0 for name in wanted}
    # Whole-image counting, one pass: bucket every pixel by its exact value first.
    histogram = {}
    for i in range(0, len(raw) - 2, 3):
        key = raw[i:i + 3]
        histogram[key] = histogram.get(key, 0) + 1
    for key, n in histogram.items():
        for name, colour in wanted.items():
            if all(abs(key[c] - colour[c]) <= 2 for c in range(3)):
                counts[name] += n
    return counts, histogram


def check(tool, path, out_dir, failures, drawn=tuple(DRAWN)):
    name = os.path.basename(path)
    page = os.path.join(out_dir, name + ".html")
    r = run([tool, "report", path, "-o", page])
    if r.returncode != 0:
        failures.append(f"{name}: report exited {r.returncode}: {r.stderr.decode(errors='replace')}")
        return
    with open(page, encoding="utf-8") as f:
        html = f.read()
    for reference in outside_references(html):
        failures.append(f"{name}: the page refers outside itself: {reference}")
    positions = [html.find(f'<section id="{s}">') for s in SECTIONS]
    if -1 in positions or positions != sorted(positions):
        failures.append(f"{name}: sections missing or out of order: {positions}")

    url = "file://" + os.path.abspath(page)
    profile = tempfile.mkdtemp(dir=out_dir)
    dom = run(chromium_args(profile) + ["--dump-dom", url])
    console = [line for line in dom.stderr.decode(errors="replace").splitlines() if ":CONSOLE" in line]
    if dom.returncode != 0:
        failures.append(f"{name}: chromium --dump-dom exited {dom.returncode}")
    for line in console:
        failures.append(f"{name}: console: {line}")
    rendered = dom.stdout.decode(errors="replace")
    for section in SECTIONS:
        if f'id="{section}"' not in rendered:
            failures.append(f"{name}: the browser's document has no section {section}")
    if rendered.count("<svg") < 3:
        failures.append(f"{name}: the browser's document holds {rendered.count('<svg')} pictures")

    shot = os.path.join(out_dir, name + ".png")
    profile = tempfile.mkdtemp(dir=out_dir)
    s = run(chromium_args(profile) + [f"--window-size={WIDTH},{HEIGHT}", f"--screenshot={shot}", url])
    raw = pixels(shot) if s.returncode == 0 and os.path.exists(shot) else None
    if raw is None or len(raw) != WIDTH * HEIGHT * 3:
        failures.append(f"{name}: no screenshot of {WIDTH}x{HEIGHT}")
        return
    wanted = {f"heading of {k}": v for k, v in HEADINGS.items()}
    wanted.update({k: DRAWN[k][0] for k in drawn})
    counts, histogram = count_colours(raw, wanted)
    white = histogram.get(b"\xff\xff\xff", 0)
    if white > 0.97 * WIDTH * HEIGHT or len(histogram) < 50:
        failures.append(f"{name}: the screenshot is blank ({white} white pixels, {len(histogram)} colours)")
    for section in SECTIONS:
        if counts[f"heading of {section}"] < 5000:
            failures.append(f"{name}: the screenshot does not show the heading of {section}")
    for what in drawn:
        least = DRAWN[what][1]
        if counts[what] < least:
            failures.append(f"{name}: the screenshot shows {counts[what]} pixels of {what}, expected {least} or more")
    print(f"ok {name}: {len(histogram)} colours, sections and pictures shown")


def report_ok(tool, path, out_dir):
    """A report of a real-world file: written, or refused cleanly; never a crash."""
    name = os.path.basename(path)
    page = os.path.join(out_dir, name + ".html")
    r = run([tool, "report", path, "-o", page])
    err = r.stderr.decode(errors="replace")
    problems = []
    # 3: the file is cut short; its page is written all the same.
    if r.returncode not in (0, 1, 3) or "Sanitizer" in err or "runtime error" in err:
        problems.append(f"{name}: report exited {r.returncode}: {err[-400:]}")
    elif r.returncode in (0, 3):
        with open(page, encoding="utf-8") as f:
            html = f.read()
        if not all(f'<section id="{s}">' in html for s in SECTIONS) or outside_references(html):
            problems.append(f"{name}: the page lacks a section or refers outside itself")
        os.remove(page)
    return problems


def run_corpus(tool, corpus, out):
    return run_over_corpus(corpus, lambda path, out_dir: report_ok(tool, path, out_dir), "reported", temp_parent=out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--data")
    parser.add_argument("--out", required=True)
    parser.add_argument("--corpus", help="write a report of every file here instead, without a browser")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if args.corpus:
        return run_corpus(args.tool, args.corpus, args.out)
    if not shutil.which("chromium") or not shutil.which("ffmpeg"):
        print("chromium or ffmpeg missing (scripts/setup installs both)")
        return SKIP
    os.makedirs(args.out, exist_ok=True)
    failures = []
    with tempfile.TemporaryDirectory(dir=args.out) as out_dir:
        for name in FILES:
            check(args.tool, os.path.join(args.data, name), out_dir, failures)
        # Texts from the file are the file's: a title that is markup stays text.
        hostile = os.path.join(out_dir, "hostile_title.mp4")
        made = run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1",
                    "-c:v", "libx264", "-metadata", "title=<script>alert('x')</script><img src=x>", hostile])
        if made.returncode == 0:
            check(args.tool, hostile, out_dir, failures, drawn=("key frames", "first track", "movie header"))
        page = os.path.join(out_dir, "absent.html")
        absent = run([args.tool, "report", os.path.join(out_dir, "absent.mp4"), "-o", page])
        if absent.returncode != 1 or os.path.exists(page):
            failures.append(f"a report of an absent file exits {absent.returncode} (expected 1)")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
