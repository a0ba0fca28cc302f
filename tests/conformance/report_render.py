#!/usr/bin/env python3
"""The HTML report rendered by a real browser.

  report_render.py --tool build/bin/mp4demux --data tests/data --out DIR
  report_render.py --tool build/bin/mp4demux --corpus DIR --out DIR

writes `mp4demux report` pages of a few test files and opens each in headless Chromium:
the page must refer to nothing outside itself, the browser must log no console message,
and a screenshot must show every section (each section's heading has a colour of its own)
with its pictures drawn (key frames, the first track's colour, the movie header's mark).
Made with ffmpeg: a track of 100,000 frames (drawn whole, in a page of bounded size, key
frames in their own strip), subtitles, chapters, an edit list and cover art (cues, not a
bit rate; the picture shown from the page itself), a file cut short (where its data ends).
Every picture has ticks and units on both axes; frame sizes are drawn over seconds.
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

WIDTH, HEIGHT = 1100, 3200


def section_table():
    """The page's sections and their heading colours, from the table the page is drawn from
    (kSections in tools/report_html.cpp): {"id", "Heading", "#rrggbb", Body}."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "report_html.cpp")
    with open(source, encoding="utf-8") as f:
        text = f.read()
    table = text[text.index("const ReportSection kSections[] = {"):]
    table = table[:table.index("};")]
    rows = re.findall(r'\{"(\w+)", "([^"]*)", "#([0-9a-f]{6})", \w+\}', table)
    return [(section, heading, tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))) for section, heading, colour in rows]


SECTION_TABLE = section_table()
SECTIONS = [section for section, _, _ in SECTION_TABLE]
# Colours of the page (the section table, tools/report_charts.cpp): what must be seen.
HEADINGS = {section: colour for section, _, colour in SECTION_TABLE}
DRAWN = {"key frames": ((0xD6, 0x27, 0x28), 200), "first track": ((0x1F, 0x77, 0xB4), 2000),
         "second track": ((0x2C, 0xA0, 0x2C), 2000), "movie header": ((0xFF, 0x7F, 0x0E), 20),
         "box types": ((0xFD, 0xF1, 0xD6), 100), "axis ticks": ((0x88, 0x88, 0x88), 200),
         "past the end": ((0xFB, 0xE3, 0xE3), 5000), "chapters": ((0x7B, 0x41, 0x73), 20),
         "fragments": ((0xE6, 0x55, 0x0D), 20), "cover art": ((0x00, 0xFF, 0x80), 1500)}
# Pictures a page of any file must show.
ALWAYS = ("key frames", "first track", "movie header", "axis ticks")

FILES = {"h264_aac.mp4": ALWAYS + ("second track", "box types"),
         "fragmented.mp4": ALWAYS + ("second track", "box types", "fragments"),
         "faststart.mp4": ALWAYS + ("second track", "box types")}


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
        # The cover art is the one picture, and it is held in the page itself.
        if re.fullmatch(r'<img class="cover" alt="cover art" title="[^"<>]*" '
                        r'src="data:image/(png|jpeg);base64,[A-Za-z0-9+/=]+">', tag):
            continue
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


def section_of(html, section):
    match = re.search(rf'<section id="{section}">(.*?)</section>', html, re.DOTALL)
    return match.group(1) if match else ""


def picture_problems(html):
    """Every picture over time has ticks on both axes and says its units: seconds along,
    bit rates or sizes up (lanes of tracks and cues are named instead)."""
    problems = []
    for section in ("timeline", "bitrate", "frames"):
        for svg in re.findall(r"<svg.*?</svg>", section_of(html, section), re.DOTALL):
            title = re.search(r"<title>(.*?)</title>", svg).group(1)
            ticks = svg.count('class="tick"')
            if ">seconds</text>" not in svg or ticks < 4:
                problems.append(f"{title}: no time axis in seconds ({ticks} ticks)")
            if ">sample 1<" in svg:
                problems.append(f"{title}: drawn over sample numbers")
            if title.startswith(("Bit rate", "Sample sizes")):
                values = re.findall(r">[0-9.]+ (?:b/s|kb/s|Mb/s|B|KiB|MiB)</text>", svg)
                if len(values) < 2:
                    problems.append(f"{title}: {len(values)} value ticks with units")
    layout = section_of(html, "layout")
    if not re.search(r">offset, (B|KiB|MiB)</text>", layout) or layout.count('class="tick"') < 2:
        problems.append("file layout: no offset axis")
    return problems


def check(tool, path, out_dir, failures, drawn=tuple(DRAWN), status=0):
    """The page of one file; its text, for the caller's own checks, or None."""
    name = os.path.basename(path)
    page = os.path.join(out_dir, name + ".html")
    r = run([tool, "report", path, "-o", page])
    if r.returncode != status:
        failures.append(f"{name}: report exited {r.returncode}: {r.stderr.decode(errors='replace')}")
        return None
    with open(page, encoding="utf-8") as f:
        html = f.read()
    failures.extend(f"{name}: {problem}" for problem in picture_problems(html))
    for reference in outside_references(html):
        failures.append(f"{name}: the page refers outside itself: {reference}")
    positions = [html.find(f'<section id="{s}">') for s in SECTIONS]
    if -1 in positions or positions != sorted(positions):
        failures.append(f"{name}: sections missing or out of order: {positions}")
    for section, heading, _ in SECTION_TABLE:
        if f'<section id="{section}"><h2>{heading}</h2>' not in html:
            failures.append(f"{name}: section {section} lacks its heading {heading!r}")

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
        return html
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
    return html


def ffmpeg(args):
    return run(["ffmpeg", "-v", "error", "-y"] + args, timeout=300).returncode == 0


def key_frames(path):
    """The video key frames ffprobe counts."""
    r = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=flags", "-of", "csv=p=0",
             path])
    return sum("K" in line for line in r.stdout.decode().splitlines())


def frames_note(html):
    """(shown, samples, key frames) from the first frame-size picture's note."""
    match = re.search(r"(\d+) of (\d+) samples by decode time; (\d+) key frames", html)
    return tuple(int(n) for n in match.groups()) if match else None


def check_made_files(tool, data, out_dir, failures):
    """Files made for one picture each: how the page draws them."""
    # Fragmented: the key frames as the fragments give them.
    fragmented = os.path.join(data, "fragmented.mp4")
    page = os.path.join(out_dir, "fragmented.mp4.html")
    with open(page, encoding="utf-8") as f:
        note = frames_note(f.read())
    if not note or note[2] != key_frames(fragmented):
        failures.append(f"fragmented.mp4: key frames {note}, ffprobe counts {key_frames(fragmented)}")

    # 100,000 frames: the whole track in one picture of bounded size.
    long_file = os.path.join(out_dir, "long.mp4")
    if ffmpeg(["-f", "lavfi", "-i", "testsrc=size=16x16:rate=1000", "-t", "100", "-c:v", "libx264", "-preset",
               "ultrafast", "-g", "250", "-threads", "2", long_file]):
        html = check(tool, long_file, out_dir, failures, drawn=ALWAYS) or ""
        whole = re.search(r"<svg[^>]*><title>Sample sizes of the whole of track 1</title>.*?</svg>", html, re.DOTALL)
        bars = whole.group(0).count("<rect") if whole else 0
        if not whole or bars > 2 * 900 + 10:
            failures.append(f"long.mp4: the whole track drawn with {bars} bars")
        elif whole.group(0).count('fill="#d62728"') < 300:
            failures.append("long.mp4: the key-frame strip does not show 400 key frames spread over 900 columns")
        if len(html) > 400_000:
            failures.append(f"long.mp4: a page of {len(html)} bytes")
        if frames_note(html) != (900, 100000, 400):
            failures.append(f"long.mp4: frames note {frames_note(html)}")
    else:
        failures.append("ffmpeg could not make long.mp4")

    # Subtitles, chapters, an edit list, cover art.
    subtitles = os.path.join(out_dir, "subtitles.srt")
    with open(subtitles, "w", encoding="utf-8") as f:
        f.write("1\n00:00:00,500 --> 00:00:01,500\nHello\n\n2\n00:00:02,000 --> 00:00:03,000\nAgain\n")
    chapters = os.path.join(out_dir, "chapters.txt")
    with open(chapters, "w", encoding="utf-8") as f:
        f.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Opening <i>\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=4000\ntitle=The rest\n")
    cover = os.path.join(out_dir, "cover.png")
    rich = os.path.join(out_dir, "rich.mp4")
    if (ffmpeg(["-f", "lavfi", "-i", "color=c=0x00ff80:size=64x48", "-frames:v", "1", cover]) and
            ffmpeg(["-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
                    "sine=duration=4", "-i", subtitles, "-i", cover, "-i", chapters, "-map", "0", "-map", "1", "-map",
                    "2", "-map", "3", "-map_chapters", "4", "-c:v", "libx264", "-c:a", "aac", "-c:s", "mov_text",
                    "-c:v:1", "png", "-disposition:v:1", "attached_pic", rich])):
        html = check(tool, rich, out_dir, failures, drawn=ALWAYS + ("second track", "chapters", "cover art")) or ""
        if html.count("<title>Bit rate of track") != 2 or "<title>The cues of track" not in html:
            failures.append("rich.mp4: the subtitle track is drawn by bit rate, not by its cues")
        if "2 cues" not in section_of(html, "bitrate") and "3 cues" not in section_of(html, "bitrate"):
            failures.append("rich.mp4: the cues are not counted")
        if "Opening &lt;i&gt;" not in section_of(html, "timeline"):
            failures.append("rich.mp4: the chapters are not on the timeline")
        if 'class="edit"' not in section_of(html, "timeline"):
            failures.append("rich.mp4: the edit list is not on the timeline")
    else:
        failures.append("ffmpeg could not make rich.mp4")
    # Cover art the page does not hold is named, not drawn.
    bmp = os.path.join(out_dir, "bmp_cover.mp4")
    if ffmpeg(["-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-i", cover, "-map", "0", "-map", "1",
               "-c:v:0", "libx264", "-c:v:1", "bmp", "-disposition:v:1", "attached_pic", bmp]):
        page = os.path.join(out_dir, "bmp_cover.html")
        run([tool, "report", bmp, "-o", page])
        with open(page, encoding="utf-8") as f:
            html = f.read()
        if "<img" in html or "The file holds cover art of" not in html:
            failures.append("bmp_cover.mp4: a picture that is not JPEG or PNG is not named")

    # Cut short: the page shows where the data ends.
    cut = os.path.join(out_dir, "cut.mp4")
    with open(os.path.join(data, "faststart.mp4"), "rb") as f:
        whole_file = f.read()
    with open(cut, "wb") as f:
        f.write(whole_file[:len(whole_file) * 6 // 10])
    html = check(tool, cut, out_dir, failures, drawn=ALWAYS + ("past the end",), status=3) or ""
    if len(re.findall(r'class="data-end"', html)) < 3 or "the file ends at" not in html:
        failures.append("cut.mp4: the pictures do not show where the data ends")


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
        for name, drawn in FILES.items():
            check(args.tool, os.path.join(args.data, name), out_dir, failures, drawn=drawn)
        # After the pages above: it reads the fragmented file's.
        check_made_files(args.tool, args.data, out_dir, failures)
        # Texts from the file are the file's: a title that is markup stays text.
        hostile = os.path.join(out_dir, "hostile_title.mp4")
        made = run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1",
                    "-c:v", "libx264", "-metadata", "title=<script>alert('x')</script><img src=x>", hostile])
        if made.returncode == 0:
            check(args.tool, hostile, out_dir, failures, drawn=ALWAYS)
        page = os.path.join(out_dir, "absent.html")
        absent = run([args.tool, "report", os.path.join(out_dir, "absent.mp4"), "-o", page])
        if absent.returncode != 1 or os.path.exists(page):
            failures.append(f"a report of an absent file exits {absent.returncode} (expected 1)")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
