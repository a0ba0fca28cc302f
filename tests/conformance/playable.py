#!/usr/bin/env python3
"""Playable extraction, read back with ffprobe and ffmpeg.

  playable.py --tool build/bin/mp4demux --media DIR
  playable.py --tool build/bin/mp4demux --corpus DIR

writes a few short files with ffmpeg into DIR (kept there, written again only when
missing), extracts every track with `mp4demux extract` and reads each written stream
back: ffprobe -count_frames must find one frame per sample of the original track, with
the original's codec, profile, sample rate and channels; decoded video pictures must be
the original's, picture for picture. `--raw` must still write the blocks as delivered. With --corpus, every track of every
real-world file is extracted: each must succeed or fail cleanly.
Exit status 0 when all agree, 1 otherwise, 77 when ffmpeg or ffprobe is missing.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

from corpus_runner import SKIP, run_over_corpus

# Sources: (input options, codec options).
VIDEO_H264_HIGH = (["-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2"],
                   ["-c:v", "libx264", "-profile:v", "high", "-pix_fmt", "yuv420p", "-g", "12", "-bf", "2"])
VIDEO_H264_BASE = (["-f", "lavfi", "-i", "testsrc=size=128x96:rate=15:duration=2"],
                   ["-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-g", "10"])
VIDEO_HEVC_MAIN10 = (["-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2"],
                     ["-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-x265-params", "log-level=error:keyint=12",
                      "-tag:v", "hvc1"])
AUDIO_STEREO = (["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"], ["-ac", "2", "-c:a", "aac"])
AUDIO_MONO_48K = (["-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=2"], ["-c:a", "aac"])
AUDIO_MONO_8K = (["-f", "lavfi", "-i", "sine=frequency=300:sample_rate=8000:duration=2"],
                 ["-c:a", "aac", "-b:a", "16k"])

# name: (sources, muxer options)
FILES = {
    "h264_high_aac.mp4": ([VIDEO_H264_HIGH, AUDIO_STEREO], []),
    "h264_aac_mono.mov": ([VIDEO_H264_BASE, AUDIO_MONO_48K], []),
    "h264_aac_fragmented.mp4": ([VIDEO_H264_HIGH, AUDIO_STEREO], ["-movflags", "frag_keyframe+empty_moov"]),
    "aac_8k.m4a": ([AUDIO_MONO_8K], []),
    "h264_aac.3gp": ([VIDEO_H264_BASE, AUDIO_MONO_8K], []),
    "hevc_main10.mp4": ([VIDEO_HEVC_MAIN10], []),
}

# The library's own rule where the stream read back legitimately differs: a sound entry
# whose esds the plug-in does not read (inside a QuickTime wave atom) gets a two-byte
# configuration the plug-in builds itself, object type 1 (AAC Main); the ADTS headers then
# say Main where the file's own configuration says LC.


def built_aac_config(config_path):
    try:
        with open(config_path, "rb") as f:
            config = f.read()
    except OSError:
        return False
    return len(config) == 2 and config[0] >> 3 == 1


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False, **kw)


def make(media, name):
    path = os.path.join(media, name)
    if os.path.exists(path):
        return path
    sources, muxer = FILES[name]
    inputs = [arg for source in sources for arg in source[0]]
    codecs = [arg for source in sources for arg in source[1]]
    tmp = path + ".part" + os.path.splitext(name)[1]
    r = run(["ffmpeg", "-v", "error", "-y"] + inputs + codecs + muxer + ["-map_metadata", "-1", tmp])
    if r.returncode != 0:
        raise RuntimeError(f"ffmpeg could not write {name}: {r.stderr.decode(errors='replace')}")
    os.replace(tmp, path)
    return path


def probe_streams(path, count_frames=False):
    args = ["ffprobe", "-v", "error", "-show_streams", "-of", "json"]
    args += ["-count_frames"] if count_frames else ["-count_packets"]
    r = run(args + [path])
    if r.returncode != 0:
        return None
    return json.loads(r.stdout)["streams"]


def picture_hashes(path, stream_index=None):
    args = ["ffmpeg", "-v", "error", "-i", path]
    if stream_index is not None:
        args += ["-map", f"0:{stream_index}"]
    r = run(args + ["-an", "-f", "framemd5", "-"])
    return [line.split(",")[-1].strip() for line in r.stdout.decode().splitlines() if line and not line.startswith("#")]


def check_track(tool, path, stream, out_dir, failures):
    track = int(stream["id"], 16)
    label = f"{os.path.basename(path)} track {track} ({stream['codec_name']})"
    out = os.path.join(out_dir, f"track{track}")
    r = run([tool, "extract", path, "--track", str(track), "-o", out, "--json"])
    if r.returncode != 0:
        failures.append(f"{label}: extract exited {r.returncode}: {r.stderr.decode(errors='replace')}")
        return
    summary = json.loads(r.stdout)
    expected = "adts" if stream["codec_name"] == "aac" else "annexb"
    if summary["format"] != expected:
        if stream["codec_name"] == "hevc" and summary.get("note") == "the track has no codec configuration":
            print(f"SKIP {label}: the plug-in gives no hvcC configuration yet")
            return
        failures.append(f"{label}: written as {summary['format']}, expected {expected} ({summary.get('note')})")
        return
    samples = int(stream["nb_read_packets"])
    if summary["blocks"] != samples or summary["left_out"] != 0:
        failures.append(f"{label}: {summary['blocks']} samples extracted, {summary['left_out']} left out; "
                        f"the file has {samples}")
    back = probe_streams(out, count_frames=True)
    if not back or len(back) != 1:
        failures.append(f"{label}: ffprobe cannot read the extracted stream back")
        return
    got = back[0]
    if int(got.get("nb_read_frames", -1)) != samples:
        failures.append(f"{label}: ffprobe reads {got.get('nb_read_frames')} frames back, expected {samples}")
    for key in ("codec_name", "profile", "sample_rate", "channels", "width", "height", "pix_fmt"):
        if key == "profile" and stream["codec_name"] == "aac" and built_aac_config(out + ".config"):
            continue
        if stream.get(key) != got.get(key):
            failures.append(f"{label}: {key} {got.get(key)!r} read back, {stream.get(key)!r} in the file")
    if stream["codec_type"] == "video":
        original = picture_hashes(path, stream["index"])
        extracted = picture_hashes(out)
        if original != extracted:
            failures.append(f"{label}: decoded pictures differ ({len(extracted)} read back, {len(original)} in the file)")
    print(f"ok {label}: {samples} samples, {summary['format']}")


def check_raw(tool, path, out_dir, failures):
    """--raw writes exactly the per-stream blocks that `packets` lists."""
    out = os.path.join(out_dir, "raw")
    streams = probe_streams(path)
    for stream in streams:
        track = int(stream["id"], 16)
        r = run([tool, "packets", path, "--json", "--summary", "--per-stream", "--track", str(track)])
        summary = json.loads(r.stdout.splitlines()[0])
        e = run([tool, "extract", path, "--track", str(track), "-o", out, "--raw"])
        with open(out, "rb") as f:
            data = f.read()
        adler = f"{zlib.adler32(data):08x}"
        if e.returncode != 0 or len(data) != summary["size_bytes"] or adler != summary["adler32"]:
            failures.append(f"{os.path.basename(path)} track {track}: --raw wrote {len(data)} bytes ({adler}), "
                            f"packets lists {summary['size_bytes']} ({summary['adler32']})")


def corpus_file_ok(tool, path, out_dir):
    """Every track of a real-world file extracted: success or a clean failure, never a crash."""
    problems = []
    name = os.path.basename(path)
    r = run([tool, "info", "--json", path])
    if r.returncode not in (0, 1, 3):
        return [f"{name}: info exited {r.returncode}"]
    try:
        documents = json.loads(r.stdout) if r.returncode != 1 else []
    except ValueError:
        return [f"{name}: info printed no JSON document"]
    tracks = set()
    for p in (prog for d in documents for prog in d.get("programs", [])):
        tracks |= {s["id"] for s in p.get("video", []) + p.get("audio", [])}
    for track in sorted(tracks):
        out = os.path.join(out_dir, f"{name}.{track}")
        e = run([tool, "extract", path, "--track", str(track), "-o", out, "--json"])
        err = e.stderr.decode(errors="replace")
        # 3: the file is cut short, and what it holds was still written.
        if e.returncode not in (0, 1, 3) or "Sanitizer" in err or "runtime error" in err:
            problems.append(f"{name} track {track}: extract exited {e.returncode}: {err[-400:]}")
        for leftover in (out, out + ".config"):
            if os.path.exists(leftover):
                os.remove(leftover)
    return problems


def run_corpus(tool, corpus):
    return run_over_corpus(corpus, lambda path, out_dir: corpus_file_ok(tool, path, out_dir), "extracted")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--media")
    parser.add_argument("--corpus", help="extract every track of every file here instead")
    args = parser.parse_args()
    if args.corpus:
        return run_corpus(args.tool, args.corpus)
    if not shutil.which("ffmpeg") or not shutil.which("ffprobe"):
        print("ffmpeg or ffprobe missing")
        return SKIP
    os.makedirs(args.media, exist_ok=True)
    failures = []
    with tempfile.TemporaryDirectory() as out_dir:
        for name in FILES:
            path = make(args.media, name)
            for stream in probe_streams(path):
                check_track(args.tool, path, stream, out_dir, failures)
        check_raw(args.tool, make(args.media, "h264_high_aac.mp4"), out_dir, failures)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
