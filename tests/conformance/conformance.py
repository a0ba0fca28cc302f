#!/usr/bin/env python3
"""Conformance of the whole library, through the command-line host mp4demux, against
ffprobe.

  conformance.py matrix --tool build/bin/mp4demux --media DIR
      writes a matrix of short files with ffmpeg into DIR (kept there; a file is written
      again only when it is missing or its recipe changed) and compares, for each file,
      the interleaved blocks, every track's own blocks, seeking and the probe with what
      ffprobe reports.
  conformance.py corpus --tool build/bin/mp4demux --corpus DIR
      runs every file of DIR through info, packets and seek: none may crash, hang or
      leak; where ffprobe opens the file, the blocks' sizes and bytes must agree.

ffprobe reads the sample tables without edit lists (-ignore_editlist 1): its packets are
then the tables' samples in their own decode times; this library's rules (below) turn
them into the blocks and time stamps the demultiplexer must deliver. Exit status 0 when
everything agrees (known faults excepted), 1 otherwise, 77 when ffmpeg, ffprobe or the
corpus is missing.
"""

import argparse
import base64
import concurrent.futures
import json
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import boxes  # noqa: E402
import rewrite  # noqa: E402

SKIP = 77
MANY_BLOCKS = 200_000
UNITS = 10_000_000  # 100-ns units per second

# Rules of this library, each applied by the prediction below (none is a tolerance):
#  R1 interleaved blocks come in file order: the track whose next sample has the smallest offset, ties to the lower track ID.
#  R2 the interleaved walk ends for every track once any track has delivered its last sample.
#  R3 interleaved blocks are single samples; per-stream video blocks too.
#  R4 per-stream sound blocks are runs of whole consecutive samples within one chunk, no larger than the largest sample of the
#     tables (of every track, samples past the end of the file included, at most the file's length), stamped with the time of
#     their first sample.
#  R5 time stamps are decode times (dts), never composition times (pts).
#  R6 an edit list is one of more than one edit, or whose one edit starts at a media time other than 0 (a single edit from
#     media time 0 is no edit list, whatever its length); with one, a sample's time is its decode time minus the edit's media
#     time, raised to 0 when negative, plus the durations of the edits before it.
#  R7 a sample stays in its edit until its offset into the edit exceeds the edit's length by a whole second (both truncated to seconds); past the last edit the track delivers nothing more.
#  R8 an empty edit first makes the track start at its next edit's media time: the box-tree walk seeks there (key frame at or before, for sound the sample playing then; R28), the sound path too.
#  R9 times reach the host as t * 10,000,000 / timescale, truncating.
#  R10 a video seek lands on the key frame at or before the sample playing at the target (past the end, the last key frame; R28),
#      a sound seek on the sample playing at it (on a boundary, the later sample); the target is the media tick in play at
#      the host time (the last whose time, truncated as R9, is at or before it), so a seek to a block's time lands on that
#      block; the answer is that sample's time through the edit list; inside an empty edit, that of the next edit's first.
#  R11 only tracks with handler vide or soun are delivered and probed; a sound stream of length 0 is left out of the probe.
#  R12 a stream's and a block's FourCC is the host's code for the sample-entry FourCC (HOST_CODES, else the entry itself).
#  R13 the probe's stream length is the edits' total, empty edits included (ffprobe: start time + duration with the edit list), without edits the time table's total.
#  R14 the probe's file length is the longest of the movie duration and the streams' lengths; the movie duration is the
#      longest edit total of the tracks where one is above 0 (also when shorter than the movie header says), else mvhd's.
#  R15 the probe's channel count is ffprobe's: the codec configuration's where an MP4-family sample entry holds ffmpeg's placeholder 2.
#  R16 an in24/in32 entry with a little-endian enda atom is 42ni/23ni (host 42NI/23NI); an mp4a entry whose decoder configuration is MP3 is MP3 .
#  R17 the track number comes only from a text item (udta or ilst); the binary iTunes trkn item is not read.
#  R18 an edit's start is converted to the media timescale truncating (ffprobe rounds).
#  R19 a sample that runs past the end of the file by its table size is not delivered (ffprobe lists it cut short): in the walk its
#      block fails and delivery ends there (R2 still counts the tables' last sample), a sound run ends before it and it ends
#      the sound path.
#  R20 fragments are merged in file order, each run one chunk, and their times come from the sample durations alone (tfdt is not
#      read): a fragmented track's decode times and its probe length are the sums of the durations of its runs, taken from
#      the file's tables (boxes.py), where ffprobe's dts follow tfdt. A track whose movie box has no stss gets a sync table
#      from its first fragment sample whose flags (per-sample, else the run's first-sample flags, else the tfhd's, else the
#      trex's defaults) carry the non-sync bit 0x10000, every earlier sample listed as a sync sample; from then on its key
#      frames (seeks, the facts' key-frame count) are ffprobe's. A track whose samples are all sync samples keeps none.
#  R21 a file opens only with a movie box that holds an mvhd and at least one track whose boxes all read (an empty stsz, for
#      one, fails its track and with it the file), after a first box that is ftyp, moov, mdat, free, skip, wide or pnot;
#      ffprobe also reads a moov without mvhd or tracks, an empty stsz and a first box styp (boxes.refusal).
#  R22 tracks of other handlers (text, hint, timecode) are never delivered, but seek like any track: to the start of the
#      sample playing at the time (they have no sync table).
#  R23 the probe's file FourCC is the file mode's (mp41, mov , 3gp , psp , 3gp2): the major brand's, else that of the first
#      compatible brand that names one (BRAND_MODES: the ISO editions and the brands of DASH, CMAF and PIFF are MP4); a file
#      without ftyp is a QuickTime movie.
#  R24 the probe's bits per sample are ffprobe's bits_per_sample (PCM widths, 4 for IMA ADPCM), else its bits_per_raw_sample
#      (the lossless codecs' depth), else 0; its codec name follows the codec ffprobe decodes (CODEC_NAMES; an mp4a entry
#      keeps its host code AAC  whatever codec its esds names, R12).
#  R25 a last edit of duration 0 that plays media runs to the end of the media (fragmenting packagers write it: the movie
#      box does not know the length), in both delivery modes and seeks; the probe's length of its track is the edits before it
#      plus the whole media.
#  R26 an edit after one that played media (a replay) holds the samples that start within its own duration, and at least the
#      one it was entered on (R7's whole-second allowance is for the first edit to play media).
#  R27 PCM-like sound (a PCM codec of 8 bits or more) whose time table gives each sample one frame is delivered in samples of
#      one frame of all channels, whatever its size table says (Q1 then splits ffprobe's packets alike); a size table whose
#      sizes are the frames their durations last, some sample holding more than one, is delivered as it stands.
#  R28 an edit's media time is a presentation time: where the box-tree walk seeks into an edit (R8, R10) on a track with
#      composition offsets (ctts, or trun offsets of fragments; signed in both versions), it lands on the last key frame in
#      decode order whose decode time plus offset is at or before the media time (sample 0 when none is, the last key frame
#      past the end): a composition delay the edit skips does not skip pictures. Times stay R5's and R6's. A track with
#      composition offsets and no edit list seeks by the same rule, its target being the presentation time (R10 by decode
#      time only for tracks without offsets). A member of a `rap ` or `sync` sample group counts as a key frame (ffprobe's
#      K flag marks them too).
#  R29 a timed-text subtitle track (tx3g, text) is named by its sample entry as ffprobe tags it and extracts as SubRip
#      with the cues ffmpeg's own conversion of the file gives (start, end and text; line ends aside), the empty samples
#      that clear the screen being no cues; info counts those cues.
#  R30 a timed-metadata track (gpmd, camm, mebx) is named by its sample entry as ffprobe tags it, and extract --json lists
#      each of its samples with ffprobe's packet time and duration (seconds), size and bytes (adler32 of the base64).
#  R31 every container tag ffprobe shows (but the brand fields) is in info's tag list under ffprobe's name with ffprobe's
#      value: iTunes items (the track and disc numbers as "n/m" there, whatever R17 leaves in the slot), QuickTime texts,
#      keyed (mdta) items by their keys; each cover picture ffprobe lists (attached_pic) is a cover of the same pixel size.
#  R32 packets --samples lists every sample of the tables, track by track in decode order (pos, size): dts the durations
#      summed, pts its composition time (dts + ctts or trun offset, signed) placed on the movie's time line by the first edit
#      that plays media and overlaps the sample's span [pts, pts + duration), a sample that no edit overlaps flagged discard
#      (ffprobe's D); key its sync mark, which with rap/sync group members is ffprobe's K. Against ffprobe: without the edit
#      list its dts and pts (Q10: ffmpeg moves a track whose most negative offset is below 0 by that offset, the dts of a
#      movie-box track, the pts of a fragmented one the other way); with the edit list its pts; fragment samples' times move
#      by their fragment's tfdt less the summed durations (the --timeline gaps, R20 and Q7); durations are the next
#      packet's dts less this one's.
#  R33 the facts of info --json agree with ffprobe's stream where both state them: the colour in force (the colr box's, else
#      the parameter sets'), the display aspect ratio, the mastering display and content light level (mdcv, clli) in their
#      units, and a sound track's channel layout by ffmpeg's name (HE-AAC v2's parametric stereo is stereo; MPEG audio in
#      an MP4 file has the channels of its first frame header, its sample entry's 2 being a placeholder, R15).
# How this test compares:
#  C1 an interleaved walk of more than MANY_BLOCKS blocks is compared by its totals per track (blocks, bytes, adler32 of
#     all its bytes in order) instead of block by block; its times are those of the per-stream and seek comparisons.
# ffprobe's own ways, undone before comparing:
#  Q1 ffprobe joins a chunk's samples into one packet when a sound track's time table is one row of delta 1: such packets are split into samples of the table's common size.
#  Q2 ffprobe lists cover art (attached_pic) and tracks of other handlers as streams; they are no tracks of the walk.
#  Q4 ffprobe's frame count of a track whose movie box holds samples and fragments add more counts the movie box's alone;
#     the library counts them all (the tables' samples, boxes.py).
#  Q5 ffprobe applies an edit list to presentation times: on a track with composition offsets (ctts) its decode times move
#     by more than the edit's media time, so the comparison of the edit list as ffprobe applies it leaves such tracks out
#     (their blocks, times and seeks are still compared under R5-R10), all but where a video track starts: ffprobe's
#     first packet after the edit list is the sample a seek to 0 lands on (R28).
#  Q6 ffprobe starts a video edit whose media time falls inside a sample at the next sample's start (the sample holding
#     the media time gets a negative time): its times after the edit list are shifted by that difference before comparing.
#  Q7 ffprobe's dts of fragment samples follow tfdt (R20) with the edit list as without it: the comparison of the edit list as
#     ffprobe applies it takes ffprobe's shift (its dts with the edit list less its dts without) of such samples.
#  Q3 ffprobe gives up before the end of some files: at the first sample, in its own time order across tracks, that runs past
#     the end of the file ("partial file"), or at a fragment whose encryption information it cannot match ("Incorrect number
#     of samples in encryption info"). Then each track's samples after ffprobe's last packet are taken from the tables.
#  Q9 ffprobe gives a sample whose time-table duration is 0 a duration of its own making (a metadata track's last
#     sample): such a duration is not compared.
#  Q10 ffprobe moves the dts of a track whose ctts holds negative offsets by the most negative one (so that no pts lies
#     before its dts; in a fragmented track it moves the pts the other way): such a track's decode times are taken from
#     the tables (boxes.py).
#  Q11 ffprobe flags D a fragment sample whose decode time (after tfdt) is that of the sample before it, as fragments of
#     samples of no duration followed by a tfdt that moves on have it.
#  Q12 ffprobe takes an edit of duration 0 that plays media (R25) as a shift of the times only: it flags no sample D.
#  Q13 ffprobe's parsers mark a picture key when its bitstream says so (an IDR picture, a recovery point SEI), whatever
#     the sync table says: a video packet ffprobe marks K where the rules see no key frame or recovery point is not
#     compared (one the rules take as a key frame must be K).
#  Q8 ffprobe marks no packet of some fragmented tracks as a key frame (the fragments of a global sidx file): the key frames
#     of such a track are then the fragments' sample flags (boxes.py).

HOST_CODES = {
    "ms\x00\x11": "PMIW", "ms\x00U": "MP3 ", "in32": "IN32", "in24": "IN24", "23ni": "23NI", "42ni": "42NI",
    "qdm2": "QDM2", "ac-3": "AC3 ", "d263": "H263", "h263": "H263", "s263": "H263", "svq3": "SVQ3",
    "ima4": "IMA4", "mp4a": "AAC ", "mjpa": "MJPG", "mjpb": "MJPB", "cvid": "CVID", "jpeg": "JPEG",
    "damr": "samr", "samr": "samr", "twos": "TWOS", "sowt": "PCM ", "ulaw": "ULAW",
    # through the codec tables: MP3, 8-bit raw PCM
    ".mp3": "MP3 ", "raw ": "PCM8",
    # codecs of today's writers
    "hvc1": "HEVC", "hev1": "HEVC", "av01": "AV01", "vp09": "VP90", "Opus": "OPUS", "fLaC": "FLAC", "ec-3": "EAC3",
    "ac-4": "AC4 ", "mha1": "MPGH", "mha2": "MPGH", "mhm1": "MPGH", "mhm2": "MPGH",
}

# R23: the brands that decide a file mode.
BRAND_MODES = {"qt  ": "mov ", "3gp4": "3gp ", "MSNV": "psp ", "3g2a": "3gp2"}
BRAND_MODES.update({brand: "mp41" for brand in ["mp41", "mp42", "isom", "iso2", "iso3", "iso4", "iso5", "iso6", "iso7",
                                               "iso8", "iso9", "dash", "msdh", "msix", "cmfc", "cmf2", "cmfv", "cmfa",
                                               "piff"]})

# R24: the probe's names of the codecs ffprobe decodes, where the codec alone decides it.
CODEC_NAMES = {"aac": "AAC", "ac3": "AC3", "eac3": "E-AC-3", "dts": "DTS", "alac": "Apple Lossless Audio Coding",
               "flac": "FLAC", "opus": "Opus", "pcm_s24be": "PCM 24-bit", "pcm_s24le": "PCM 24-bit",
               "pcm_s32be": "PCM 32-bit", "pcm_s32le": "PCM 32-bit", "pcm_f32be": "PCM 32-bit float",
               "pcm_f32le": "PCM 32-bit float", "pcm_f64be": "PCM 64-bit float", "pcm_alaw": "A-law",
               "pcm_mulaw": "u-law", "pcm_u8": "PCM U8", "pcm_s16le": "PCM", "pcm_s16be": "PCM 16 Big Ending"}


def file_mode_code(path):
    """R23."""
    with open(path, "rb") as f:
        head = f.read(4096)
    if len(head) < 16 or head[4:8] != b"ftyp":
        return "mov "
    size = min(struct.unpack_from(">I", head)[0], len(head))
    brands = [head[8:12]] + [head[i:i + 4] for i in range(16, size - 3, 4)]
    for brand in brands:
        mode = BRAND_MODES.get(brand.decode("latin-1"))
        if mode:
            return mode
    return "\x00\x00\x00\x00"


# Faults of the library found by this test and not yet fixed: (file, check) -> what is wrong.
# A listed check that passes fails the run, so that the list stays true.
KNOWN_FAULTS = {
}

# ---------------------------------------------------------------------------------------
# The matrix of files ffmpeg writes

BITEXACT = ["-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact", "-map_metadata", "-1"]


def video(size="160x120", rate=25, seconds=1):
    return ["-f", "lavfi", "-i", f"testsrc=size={size}:rate={rate}:duration={seconds}"]


def sound(rate=22050, seconds=1, frequency=440):
    return ["-f", "lavfi", "-i", f"sine=frequency={frequency}:sample_rate={rate}:duration={seconds}"]


X264 = ["-c:v", "libx264", "-preset", "veryfast", "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-g", "12",
        "-crf", "30", "-bsf:v", "filter_units=remove_types=6"]
X264_BFRAMES = ["-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main", "-bf", "2", "-pix_fmt", "yuv420p",
                "-g", "12", "-crf", "30", "-bsf:v", "filter_units=remove_types=6"]
X264_PYRAMID = ["-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main", "-bf", "3", "-x264-params",
                "b-pyramid=normal", "-pix_fmt", "yuv420p", "-g", "15", "-crf", "30", "-bsf:v",
                "filter_units=remove_types=6"]
X265 = ["-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "12",
        "-x265-params", "log-level=error:pools=1:frame-threads=1"]
X265_BFRAMES = ["-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "12",
                "-x265-params", "log-level=error:pools=1:frame-threads=1:bframes=3"]
X265_OPEN_GOP = ["-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "12",
                 "-x265-params", "log-level=error:pools=1:frame-threads=1:bframes=3:open-gop=1"]
MPEG4 = ["-c:v", "mpeg4", "-q:v", "10", "-g", "12"]
AAC = ["-c:a", "aac", "-b:a", "24k", "-ac", "1"]
TAGS = ["-metadata", "title=Test Title", "-metadata", "artist=Test Artist", "-metadata", "album=Test Album",
        "-metadata", "date=2024", "-metadata", "genre=Testing", "-metadata", "track=3/12"]

TWO_SOUNDS = ["-map", "0:v", "-map", "1:a", "-map", "2:a"]
# Every iTunes item ffmpeg writes (R31).
ITUNES_TAGS = TAGS + [a for key, value in [
    ("album_artist", "AA"), ("composer", "C"), ("comment", "Cm"), ("description", "D"), ("synopsis", "LD"),
    ("show", "Sh"), ("episode_id", "E1"), ("network", "N"), ("lyrics", "L"), ("grouping", "Gr"), ("copyright", "Cp"),
    ("disc", "1/2"), ("compilation", "1"), ("gapless_playback", "1"), ("season_number", "4"), ("episode_sort", "7"),
    ("hd_video", "1"), ("media_type", "9"), ("keywords", "kw")] for a in ("-metadata", f"{key}={value}")]
KEYED_TAGS = [a for key, value in [
    ("com.apple.quicktime.make", "Apple"), ("com.apple.quicktime.model", "iPhone 15"),
    ("com.apple.quicktime.location.ISO6709", "+48.8577+002.2950+035.000/"),
    ("com.apple.quicktime.creationdate", "2024-05-01T10:00:00+0200"), ("com.apple.quicktime.software", "17.4")]
    for a in ("-metadata", f"{key}={value}")] + ["-metadata:s:a:0", "title=Commentary", "-movflags", "use_metadata_tags"]
COVER = ["-f", "lavfi", "-i", "color=c=blue:size=80x60:duration=0.1"]

FIVE_ONE = "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0"
FIVE_ONE_SIDE = "pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0"

# (file name, ffmpeg arguments before the output, encoders it needs[, rewrite of rewrite.py])
MATRIX = [
    ("h264_aac.mp4", video() + sound() + X264 + AAC, ["libx264"]),
    ("h264_bframes_aac.mp4", video() + sound() + X264_BFRAMES + AAC, ["libx264"]),
    ("mpeg4_mp3.mp4", video() + sound() + MPEG4 + ["-c:a", "libmp3lame", "-b:a", "32k", "-ac", "1"],
     ["libmp3lame"]),
    ("hevc_aac.mp4", video() + sound() + X265 + AAC, ["libx265"]),
    ("hevc_hvc1.mp4", video() + X265 + ["-tag:v", "hvc1"], ["libx265"]),
    ("faststart.mp4", video() + sound() + X264 + AAC + ["-movflags", "+faststart"], ["libx264"]),
    ("metadata.mp4", video(seconds=0.5) + sound(seconds=0.5) + X264 + AAC + TAGS, ["libx264"]),
    ("metadata.mov", video(seconds=0.5) + sound(seconds=0.5) + X264 + AAC + TAGS, ["libx264"]),
    ("itsoffset_video.mp4", ["-itsoffset", "0.5"] + video() + sound() + X264 + ["-fps_mode", "passthrough"] + AAC,
     ["libx264"]),
    ("itsoffset_sound.mp4", video() + ["-itsoffset", "0.3"] + sound() + X264 + AAC, ["libx264"]),
    ("two_sounds.mp4", video() + sound() + sound(16000, frequency=880) + ["-map", "0:v", "-map", "1:a", "-map", "2:a"]
     + X264 + AAC, ["libx264"]),
    ("fragmented.mp4", video() + sound() + X264 + AAC + ["-movflags", "frag_keyframe+empty_moov"], ["libx264"]),
    ("fragmented_base_moof.mp4", video() + sound() + X264 + AAC +
     ["-movflags", "frag_keyframe+empty_moov+default_base_moof"], ["libx264"]),
    ("fragment_every_frame.mp4", video(rate=10) + sound() + X264 + AAC +
     ["-movflags", "frag_every_frame+empty_moov+default_base_moof"], ["libx264"]),
    ("fragment_duration.mp4", video() + sound() + X264 + AAC + ["-movflags", "empty_moov", "-frag_duration", "200000"],
     ["libx264"]),
    ("h263_aac.3gp", video("176x144", 10) + sound(16000) + ["-c:v", "h263", "-q:v", "10", "-g", "10"] + AAC +
     ["-f", "3gp"], ["h263"]),
    ("h263_aac.3g2", video("176x144", 10) + sound(16000) + ["-c:v", "h263", "-q:v", "10", "-g", "10"] + AAC +
     ["-f", "3g2"], ["h263"]),
    ("psp.mp4", video("320x240", 15) + sound(24000) + X264 + AAC + ["-f", "psp"], ["libx264"]),
    ("ipod.m4v", video() + sound() + X264 + AAC + ["-f", "ipod"], ["libx264"]),
    ("ipod.m4a", sound() + AAC + ["-f", "ipod"], ["aac"]),
    ("mjpeg_pcm_s16le.mov", video(rate=10, seconds=0.5) + sound(8000, 0.5) +
     ["-c:v", "mjpeg", "-q:v", "10", "-c:a", "pcm_s16le", "-ac", "2"], ["mjpeg"]),
    ("pcm_s16le_alone.mov", sound(8000, 0.5) + ["-c:a", "pcm_s16le"], ["pcm_s16le"]),
    # Fragmenting flavours: samples in the movie box and then fragments, every flag.
    ("hybrid.mp4", video(seconds=2) + sound(seconds=2) + X264 + AAC + ["-movflags", "frag_keyframe"], ["libx264"]),
    ("hybrid.mov", video(seconds=2) + sound(seconds=2) + X264 + AAC + ["-movflags", "frag_keyframe"], ["libx264"]),
    ("omit_tfhd_offset.mp4", video() + sound() + sound(16000, frequency=880) + TWO_SOUNDS + X264 + AAC +
     ["-movflags", "frag_keyframe+empty_moov+omit_tfhd_offset"], ["libx264"]),
    ("two_sounds_fragmented.mp4", video() + sound() + sound(16000, frequency=880) + TWO_SOUNDS + X264 + AAC +
     ["-movflags", "frag_keyframe+empty_moov"], ["libx264"]),
    ("separate_moof.mp4", video() + sound() + X264 + AAC + ["-movflags", "frag_keyframe+empty_moov+separate_moof"],
     ["libx264"]),
    ("dash.mp4", video() + sound() + X264 + AAC + ["-movflags", "dash"], ["libx264"]),
    ("cmaf.mp4", video() + sound() + X264 + AAC + ["-movflags", "cmaf"], ["libx264"]),
    # Key frames far apart and short fragments: most fragments start with a sample that is not a key frame.
    ("fragments_inside_gop.mp4", video(seconds=2) + X264 + ["-g", "30", "-movflags", "empty_moov+default_base_moof",
                                                            "-frag_duration", "150000"], ["libx264"]),
    ("global_sidx.mp4", video() + sound() + X264 + AAC + ["-movflags", "frag_keyframe+empty_moov+global_sidx"],
     ["libx264"]),
    ("smooth.ismv", video() + sound() + X264 + AAC + ["-f", "ismv"], ["libx264"]),
    ("negative_cts.mp4", video() + sound() + X264_BFRAMES + AAC +
     ["-movflags", "frag_keyframe+empty_moov+negative_cts_offsets"], ["libx264"]),
    # More samples of one size in the movie box than the fixed limit lists, then fragments.
    ("pcm_u8_hybrid.mov", sound(8000, 140) + ["-c:a", "pcm_u8", "-frag_duration", "135000000"], ["pcm_u8"]),
    # Edit lists of a cut without re-encoding, and of version 1 (another writer's layout).
    ("cut_copy.mp4", ["-ss", "0.5", "-i", "@h264_aac.mp4", "-c", "copy"], ["libx264"]),
    ("cut_copy_bframes.mp4", ["-ss", "0.5", "-i", "@h264_bframes_aac.mp4", "-c", "copy"], ["libx264"]),
    ("elst_version1.mp4", video() + ["-itsoffset", "0.3"] + sound() + X264 + AAC, ["libx264"], "elst_version1"),
    # Fragmenting packagers' one edit of duration 0: it runs to the end of the media.
    ("edit_to_end.mp4", video(seconds=3) + sound(seconds=3) + X264_BFRAMES + AAC +
     ["-movflags", "frag_keyframe+empty_moov+default_base_moof+skip_trailer"], ["libx264"], "edit_to_end"),
    ("edit_to_end_every_frame.mp4", video(rate=10, seconds=2) + sound(seconds=2) + X264 + AAC +
     ["-movflags", "frag_every_frame+empty_moov+default_base_moof+skip_trailer"], ["libx264"], "edit_to_end"),
    # A composition delay of 3 s more that the edit skips (R28), also behind an empty edit (R8).
    ("ctts_delay.mp4", video(seconds=6) + sound(seconds=6) + X264_PYRAMID + AAC, ["libx264"], "ctts_delay"),
    ("ctts_delay_itsoffset.mp4", ["-itsoffset", "0.5"] + video(seconds=6) + sound(seconds=6) + X264_PYRAMID +
     ["-fps_mode", "passthrough"] + AAC, ["libx264"], "ctts_delay"),
    # Compact sample sizes (stz2), 16 bits for the video, 8 for the sound.
    ("stz2.mp4", video() + sound() + X264 + AAC, ["libx264"], "stsz_to_stz2"),
    # PCM whose tables list packets of whole frames, as other writers' ISO files have them:
    # delivered as the tables say (a mov written by ffmpeg, its tables and brand rewritten).
    ("pcm_packets_listed.mp4", video(rate=10) + sound(44100) + MPEG4 + ["-c:a", "pcm_s16le", "-ac", "2", "-f", "mov"],
     ["mpeg4", "pcm_s16le"], "pcm_packets_listed"),
    ("pcm_packets_common.mp4", sound(8000) + ["-c:a", "pcm_s16le", "-f", "mov"], ["pcm_s16le"], "pcm_packets_common"),
    ("pcm_packets_stz2.mp4", sound(44100, 0.5) + ["-c:a", "pcm_s24le", "-ac", "2", "-f", "mov"], ["pcm_s24le"],
     "pcm_packets_stz2"),
    # A text track (mov_text subtitles): never delivered, yet seekable through its tables.
    ("subtitles.mp4", video() + ["-i", "@subtitles.srt"] + X264 + ["-c:s", "mov_text"], ["libx264"]),
    # The same in a QuickTime movie, whose sample entry ffmpeg names text (R29).
    ("subtitles.mov", video() + ["-i", "@subtitles.srt"] + X264 + ["-c:s", "mov_text"], ["libx264"]),
    # Camera metadata tracks over the same samples (R30): GoPro, camera motion, QuickTime metadata with its key table.
    ("gpmd.mp4", video() + ["-i", "@subtitles.srt"] + X264 + ["-c:s", "mov_text"], ["libx264"], "text_to_gpmd"),
    ("camm.mp4", video() + ["-i", "@subtitles.srt"] + X264 + ["-c:s", "mov_text"], ["libx264"], "text_to_camm"),
    ("mebx.mov", video() + ["-i", "@subtitles.srt"] + X264 + ["-c:s", "mov_text"], ["libx264"], "text_to_mebx"),
    # Sound above 65,535 Hz: the sample entry's rate field holds 0.
    ("flac_96k.mp4", sound(96000, 0.5) + ["-c:a", "flac", "-strict", "experimental"], ["flac"]),
    ("alac_96k.m4a", sound(96000, 0.5) + ["-c:a", "alac"], ["alac"]),
    # Brands of streaming packagers only (R23).
    ("dash_brands.mp4", video() + sound() + X264 + AAC + ["-movflags", "dash"], ["libx264"], "dash_brands"),
    ("cmaf_brands.mp4", video() + sound() + X264 + AAC + ["-movflags", "+cmaf+frag_keyframe+empty_moov"], ["libx264"],
     "cmaf_brands"),
    ("smooth_brands.mp4", video() + sound() + X264 + AAC + ["-movflags", "dash"], ["libx264"], "smooth_brands"),
    # Codecs an mp4a entry names only in its esds or its AudioSpecificConfig, and MPEG-1 Layer II (R24).
    ("mp2.mp4", video() + sound(44100) + MPEG4 + ["-c:a", "mp2", "-b:a", "64k"], ["mp2"]),
    ("dts_esds.mp4", sound(48000, 0.5) + ["-c:a", "dca", "-strict", "-2", "-ac", "2"], ["dca"]),
    ("ac3_esds.mp4", sound(48000, 0.5) + ["-c:a", "ac3", "-ac", "2"], ["ac3"], "ac3_in_esds"),
    ("eac3_esds.mp4", sound(48000, 0.5) + ["-c:a", "eac3", "-ac", "2"], ["eac3"], "ac3_in_esds"),
    ("he_aac_v2.mp4", sound(24000) + AAC, ["aac"], "he_aac_v2"),
    # Tags and cover art (R31).
    ("itunes_tags.m4a", sound() + COVER + ["-map", "0", "-map", "1"] + AAC + ITUNES_TAGS +
     ["-c:v", "mjpeg", "-frames:v", "1", "-disposition:v", "attached_pic"], ["aac", "mjpeg"]),
    ("keyed_tags.mov", video(seconds=0.5) + sound(seconds=0.5) + X264 + AAC + KEYED_TAGS, ["libx264"]),
    # The presentation time line (R28, R32): B-frames without an edit list, HEVC B-frames, negative offsets in a
    # version-1 ctts, open-GOP HEVC whose CRA pictures a rap  group marks, fragmented B-frames (trun offsets), fragments
    # whose tfdt starts at 70 s, and a track of two sample descriptions.
    ("h264_bframes_noedit.mp4", video(seconds=2) + sound(seconds=2) + X264_BFRAMES + AAC + ["-use_editlist", "0"],
     ["libx264"]),
    ("hevc_bframes.mp4", video(seconds=2) + sound(seconds=2) + X265_BFRAMES + AAC, ["libx265"]),
    ("negative_ctts_v1.mp4", video(seconds=2) + X264_BFRAMES + ["-use_editlist", "0", "-movflags",
                                                                "negative_cts_offsets"], ["libx264"]),
    ("hevc_open_gop_rap.mp4", video(seconds=2) + X265_OPEN_GOP + ["-use_editlist", "0"], ["libx265"], "rap_groups"),
    ("fragmented_bframes.mp4", video(seconds=2) + sound(seconds=2) + X264_BFRAMES + AAC +
     ["-movflags", "frag_keyframe+empty_moov+default_base_moof"], ["libx264"]),
    ("tfdt_70s.mp4", video(seconds=2) + sound(seconds=2) + X264_BFRAMES + AAC +
     ["-movflags", "frag_keyframe+empty_moov+default_base_moof"], ["libx264"], "tfdt_70s"),
    ("two_descriptions.mp4", video(seconds=2) + sound(seconds=2) + X264_BFRAMES + AAC, ["libx264"],
     "two_descriptions"),
    # Picture and sound facts (R33): HDR10 HEVC with colr, mdcv and clli; 5.1 sound; a 16:11 pixel aspect.
    ("hdr10_hevc.mp4", video() + [a if a != "yuv420p" else "yuv420p10le" for a in X265] +
     ["-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc", "-tag:v", "hvc1"],
     ["libx265"], "hdr10_boxes"),
    ("aac_5_1.mp4", sound(48000, 0.5) + ["-af", FIVE_ONE, "-c:a", "aac"], ["aac"]),
    ("eac3_5_1.mp4", sound(48000, 0.5) + ["-af", FIVE_ONE_SIDE, "-c:a", "eac3"], ["eac3"]),
    ("pasp_16_11.mp4", video() + X264 + ["-vf", "setsar=16/11"], ["libx264"]),
] + [
    (f"mpeg4_{codec}.mov", video(rate=10) + sound(8000) + MPEG4 + ["-c:a", codec], [codec])
    for codec in ["pcm_s16le", "pcm_s16be", "pcm_s24le", "pcm_s32le", "pcm_u8", "pcm_mulaw", "adpcm_ima_qt", "alac",
                  "pcm_s24be", "pcm_s32be", "pcm_f32be", "pcm_f32le", "pcm_f64be", "pcm_alaw", "pcm_s8"]
]


SUBTITLES = "1\n00:00:00,000 --> 00:00:00,400\nOne\n\n2\n00:00:00,500 --> 00:00:00,900\nTwo\n"


def compare_facts(facts, stream):
    """R33: the picture and sound facts of `info --json` against ffprobe's stream."""
    errors = []
    picture, sound = facts.get("picture", {}), facts.get("sound", {})
    colour = picture.get("color") or picture.get("parameter_sets") or {}
    for key in ("color_primaries", "color_transfer", "color_space", "color_range"):
        if stream.get(key, "unknown") != "unknown" and key in colour and colour[key] != stream[key]:
            errors.append(f"{key} {colour[key]}, ffprobe {stream[key]}")
    aspect = stream.get("display_aspect_ratio")
    if picture and aspect and picture.get("display_aspect_ratio") != aspect:
        errors.append(f"display aspect {picture.get('display_aspect_ratio')}, ffprobe {stream['display_aspect_ratio']}")
    side = {d.get("side_data_type"): d for d in stream.get("side_data_list", [])}
    display = side.get("Mastering display metadata")
    if display:
        ours = picture.get("mastering_display", {})
        for key in ("red_x", "red_y", "green_x", "green_y", "blue_x", "blue_y", "white_point_x", "white_point_y",
                    "min_luminance", "max_luminance"):
            if ours.get(key) != display.get(key):
                errors.append(f"mastering display {key} {ours.get(key)}, ffprobe {display.get(key)}")
    light = side.get("Content light level metadata")
    if light:
        ours = picture.get("content_light_level", {})
        if (ours.get("max_content"), ours.get("max_average")) != (light.get("max_content"), light.get("max_average")):
            errors.append(f"content light level {ours}, ffprobe {light}")
    if sound and "channel_layout" in stream and sound.get("channel_layout") != stream["channel_layout"]:
        errors.append(f"channel layout {sound.get('channel_layout')}, ffprobe {stream['channel_layout']}")
    return errors


def ffmpeg_encoders():
    out = subprocess.run(["ffmpeg", "-hide_banner", "-encoders"], capture_output=True, text=True).stdout
    return {line.split()[1] for line in out.splitlines() if len(line.split()) > 1 and line.startswith(" ")}


def make_media(media_dir, name, args, post=None):
    """The file of the matrix, written again only when missing or made by other arguments.
    An argument "@NAME" is the matrix file NAME (made before); `post` names a rewrite of
    rewrite.py applied to what ffmpeg wrote."""
    path = os.path.join(media_dir, name)
    sources = [a[1:] for a in args if a.startswith("@")]
    recipe = json.dumps([args, post] + [open(os.path.join(media_dir, n) + ".recipe").read() for n in sources
                                        if os.path.exists(os.path.join(media_dir, n) + ".recipe")])
    stamp = path + ".recipe"
    if os.path.exists(path) and os.path.exists(stamp) and open(stamp).read() == recipe:
        return path, None
    temporary = path + ".part"
    extension = os.path.splitext(name)[1]
    args = [os.path.join(media_dir, a[1:]) if a.startswith("@") else a for a in args]
    command = (["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"] + args + ["-threads", "1"] +
               BITEXACT)
    last_input = max(i for i, a in enumerate(args) if a == "-i")
    if "-f" not in args[last_input + 2:]:
        command += ["-f", {".mov": "mov", ".3gp": "3gp", ".3g2": "3g2", ".m4a": "ipod", ".m4v": "ipod"}.get(
            extension, "mp4")]
    done = subprocess.run(command + [temporary], capture_output=True, text=True)
    if done.returncode != 0:
        return None, done.stderr.strip().splitlines()[-1:] or ["ffmpeg failed"]
    if post:
        try:
            rewrite.POST[post](temporary)
        except (ValueError, struct.error) as error:
            return None, [f"{post}: {error}"]
    os.replace(temporary, path)
    with open(stamp, "w") as f:
        f.write(recipe)
    for old in (path + ".ffprobe.json", path + ".ffprobe-edits.json"):
        if os.path.exists(old):
            os.remove(old)
    return path, None


FFPROBE_GIVES_UP = ("partial file", "Incorrect number of samples in encryption info")


def ffprobe(path, with_edits=False, cache=True):
    """ffprobe's packets, streams and format; without the edit list unless asked."""
    cached = path + (".ffprobe-edits.json" if with_edits else ".ffprobe.json")
    if cache and os.path.exists(cached):
        with open(cached) as f:
            return json.load(f)
    command = ["ffprobe", "-v", "error", "-of", "json", "-show_data_hash", "adler32", "-show_packets",
               "-show_streams", "-show_format"]
    if not with_edits:
        command += ["-ignore_editlist", "1"]
    done = subprocess.run(command + [path], capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        return None
    report = json.loads(done.stdout)
    report["gave_up"] = any(mark in done.stderr for mark in FFPROBE_GIVES_UP)  # Q3
    if cache:
        with open(cached + ".part", "w") as f:
            json.dump(report, f)
        os.replace(cached + ".part", cached)
    return report


# ---------------------------------------------------------------------------------------
# Running the tool

SANITIZER_ENV = {
    "ASAN_OPTIONS": "detect_leaks=1:exitcode=86:abort_on_error=0:handle_abort=1",
    "UBSAN_OPTIONS": "halt_on_error=1:exitcode=87:print_stacktrace=1",
    "LSAN_OPTIONS": "exitcode=86",
}


class ToolRun:
    def __init__(self, args, returncode, stdout, stderr, timed_out=False):
        self.args, self.returncode, self.stdout, self.stderr, self.timed_out = args, returncode, stdout, stderr, timed_out

    def crashed(self):
        """A hang, a signal, a sanitizer report: never acceptable, whatever the file."""
        if self.timed_out:
            return "hangs (no answer within the timeout)"
        if self.returncode < 0:
            return f"killed by signal {-self.returncode}"
        for mark in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "AddressSanitizer:"):
            if mark in self.stderr:
                return "sanitizer: " + next(line for line in self.stderr.splitlines() if mark in line).strip()
        if self.returncode == CUT_SHORT and "is cut short" not in self.stderr:
            return f"exit status 3 without the cut-short warning: {self.stderr.strip()[-300:]}"
        if self.returncode not in (0, 1, CUT_SHORT):
            return f"exit status {self.returncode}: {self.stderr.strip()[-300:]}"
        return None

    def delivered(self):
        """Success, or a file cut short whose present part was still delivered."""
        return self.returncode in (0, CUT_SHORT)

    def lines(self):
        return [json.loads(line) for line in self.stdout.splitlines() if line.strip()]


# Exit status of info and packets for a file cut short (samples past its end).
CUT_SHORT = 3


def run_tool(tool, args, timeout):
    env = dict(os.environ)
    env.update(SANITIZER_ENV)
    try:
        done = subprocess.run([tool] + args, capture_output=True, timeout=timeout, env=env)
    except subprocess.TimeoutExpired as expired:
        return ToolRun(args, -9, "", (expired.stderr or b"").decode("utf-8", "replace"), timed_out=True)
    return ToolRun(args, done.returncode, done.stdout.decode("utf-8", "replace"),
                   done.stderr.decode("utf-8", "replace"))


# ---------------------------------------------------------------------------------------
# What ffprobe's packets predict


class Sample:
    __slots__ = ("track", "index", "pos", "size", "dec", "duration", "key", "adler", "cto")

    def __init__(self, track, index, pos, size, dec, duration, key, adler):
        self.track, self.index, self.pos, self.size = track, index, pos, size
        self.dec, self.duration, self.key, self.adler = dec, duration, key, adler
        self.cto = 0  # composition offset of the tables (boxes.py): presented at dec + cto


class Plan:
    """One track as the library should deliver it: its samples and its edit list."""

    def __init__(self, track_id, kind, codec, timescale, movie_timescale, edits, samples, box_track):
        self.track_id, self.kind, self.codec = track_id, kind, codec
        self.timescale, self.movie_timescale = timescale, movie_timescale
        # R6: a single edit from media time 0 is no edit list.
        self.edits = [] if len(edits) == 1 and edits[0][1] == 0 else edits
        self.samples = samples
        self.box = box_track
        self.split = False  # Q1 applied
        self.beyond = None  # R19: the first sample that runs past the end of the file, when the tables go on

    # The edit list as this library reads it: some empty edits, then one that plays media.
    def simple_edits(self):
        media = [e for e in self.edits if e[1] != -1]
        leading = 0
        for e in self.edits:
            if e[1] != -1:
                break
            leading += 1
        return len(media) <= 1 and leading + len(media) == len(self.edits)

    def media_edit(self):
        """(index, start in media timescale, media time, length in whole seconds) or None."""
        start = 0
        for k, (segment, media) in enumerate(self.edits):
            if media != -1:
                return k, start * self.timescale // self.movie_timescale, media, int(segment // self.movie_timescale)
            start += segment
        return None

    def runs_to_end(self):
        """R25: the last edit has duration 0 and plays media."""
        return bool(self.edits) and self.edits[-1][0] == 0 and self.edits[-1][1] >= 0

    def holds(self, sample):
        """R7, R25, R26: whether the sample still belongs to the media edit."""
        edit = self.media_edit()
        if not self.edits:
            return True
        if edit is None:
            return False
        if self.runs_to_end():
            return True
        _, _, media, seconds = edit
        return int((sample.dec - media) / self.timescale) <= seconds

    def time(self, sample):
        """R6, R9: the sample's time stamp in 100-ns units."""
        t = sample.dec
        if self.edits:
            edit = self.media_edit()
            if edit is not None:
                _, start, media, _ = edit
                t = max(0, t - media) + start
        return t * UNITS // self.timescale

    def first_sample(self):
        """R8: where delivery starts."""
        if not self.edits or self.edits[0][1] != -1:
            return 0
        edit = self.media_edit()
        if edit is None:
            return len(self.samples)
        return self.walk_seek_index(edit[2], presented=True)

    def sound_first_sample(self):
        """R8 for the sound path: it enters the media edit through its own seek."""
        if not self.edits or self.edits[0][1] != -1:
            return 0
        edit = self.media_edit()
        return seek1(self, edit[2]) if edit else len(self.samples)

    def playing_at(self, t):
        """The sample whose decode interval holds media time t (the total past the end)."""
        for s in self.samples:
            if s.dec <= t < s.dec + s.duration:
                return s.index
        return len(self.samples)

    def walk_seek_index(self, t, presented=False):
        """The box-tree walk's seek: the key frame at or before the sample playing at t (past
        the end, the last key frame); R28 for an edit's media time on a track with composition
        offsets."""
        if presented and any(s.cto for s in self.samples):
            keys = [s for s in self.samples if s.key or not self.box.has_sync_table()]
            shown = [s.index for s in keys if s.dec + s.cto <= t]
            return shown[-1] if shown else 0
        i = self.playing_at(t)
        if self.samples:
            i = min(i, len(self.samples) - 1)
        if self.box.has_sync_table():
            while i > 0 and not self.samples[i].key:
                i -= 1
        return i


def adler_of(data, pos, size):
    return zlib.adler32(data[pos:pos + size]) & 0xFFFFFFFF


def adler_combine(first, second, second_length):
    """zlib's adler32_combine: the sum of A+B from the sums of A and B."""
    base = 65521
    rem = second_length % base
    a1, b1 = first & 0xFFFF, first >> 16
    a2, b2 = second & 0xFFFF, second >> 16
    return (((rem * a1 + b1 + b2 - rem) % base) << 16) | ((a1 + a2 - 1) % base)


def plans_from_ffprobe(path, report, movie):
    """Per track (by ID) the samples the library should walk, or a reason why not."""
    with open(path, "rb") as f:
        data = f.read()
    plans, notes = {}, []
    streams = {}
    for s in report.get("streams", []):
        if s.get("codec_type") not in ("video", "audio"):
            continue
        if s.get("disposition", {}).get("attached_pic"):
            continue  # Q2
        try:
            track_id = int(s.get("id", "0"), 16)
        except ValueError:
            continue
        box = movie.track(track_id) if movie else None
        if box is None or box.handler not in ("vide", "soun"):
            continue  # Q2, R11
        num, _, den = s.get("time_base", "0/1").partition("/")
        timescale = box.timescale or (int(den) if num == "1" else 0)
        streams[s["index"]] = track_id
        plans[track_id] = Plan(track_id, s["codec_type"], host_code(s.get("codec_tag_string", ""),
                                                                     s.get("codec_name", "")),
                               timescale, movie.timescale, box.edits, [], box)
    fragment_positions = {tid: {t.pos for t in plan.box.samples if t.fragment} for tid, plan in plans.items()}
    for p in report.get("packets", []):
        track_id = streams.get(p.get("stream_index"))
        if track_id is None:
            continue
        plan = plans[track_id]
        pos, size = int(p.get("pos", -1)), int(p.get("size", 0))
        dec = p.get("dts", p.get("pts"))
        duration = int(p.get("duration", 0) or 0)
        adler = int(p.get("data_hash", "adler32:0").split(":")[-1], 16)
        key = p.get("flags", "")[:1] == "K"
        box = plan.box
        if (plan.kind == "audio" and len(box.stts) == 1 and box.stts[0][1] == 1 and box.sample_size > 0 and
                size > box.sample_size and size % box.sample_size == 0 and
                pos not in fragment_positions[track_id]):  # Q1
            plan.split = True
            pieces = size // box.sample_size
            for k in range(pieces):
                piece_pos = pos + k * box.sample_size
                plan.samples.append(Sample(track_id, len(plan.samples), piece_pos, box.sample_size,
                                           dec + k * duration // pieces, duration // pieces, True,
                                           adler_of(data, piece_pos, box.sample_size)))
        else:
            plan.samples.append(Sample(track_id, len(plan.samples), pos, size, dec, duration, key, adler))
    for plan in plans.values():
        table = {t.pos: t for t in plan.box.samples}
        unmarked = plan.box.fragment_samples and not any(sample.key for sample in plan.samples)  # Q8
        shifted = min((offset for _, offset in plan.box.ctts), default=0) < 0  # Q10
        for sample in plan.samples:
            t = table.get(sample.pos)
            if t is not None and (t.fragment or shifted):
                sample.dec = t.dec  # R20, Q10
                if unmarked:
                    sample.key = t.sync
            if t is not None and not plan.split:
                sample.cto = t.cto
        if not plan.split:
            order = {t.pos: k for k, t in enumerate(plan.box.samples)}
            last = order.get(plan.samples[-1].pos) if plan.samples else -1
            if report.get("gave_up") and last is not None:  # Q3
                for t in plan.box.samples[last + 1:]:
                    plan.samples.append(Sample(plan.track_id, len(plan.samples), t.pos, t.size, t.dec, t.duration,
                                               True, adler_of(data, t.pos, t.size)))
        for n, sample in enumerate(plan.samples):  # R19
            t = table.get(sample.pos)
            if sample.pos + max(sample.size, t.size if t is not None and not plan.split else 0) > len(data):
                plan.beyond = sample
                del plan.samples[n:]
                break
        # Durations from the decode times: the first sample of a fragment may be longer than ffprobe says.
        for a, b in zip(plan.samples, plan.samples[1:]):
            a.duration = b.dec - a.dec
        if plan.timescale <= 0:
            notes.append(f"track {plan.track_id}: no media timescale")
    return plans, notes, data


def predict_interleaved(plans):
    """R1, R2, R3, R7, R8, R19: the blocks of the interleaved walk."""
    cursor = {tid: plan.first_sample() for tid, plan in plans.items()}
    stopped = set()
    out = []

    def next_sample(tid):
        plan = plans[tid]
        return plan.samples[cursor[tid]] if cursor[tid] < len(plan.samples) else plan.beyond

    while True:
        best = None
        for tid in sorted(plans):
            sample = next_sample(tid)
            if tid in stopped or sample is None:
                continue
            if not plans[tid].holds(sample):
                stopped.add(tid)  # past its last edit: answers nothing more
                continue
            if best is None or sample.pos < next_sample(best).pos:
                best = tid
        if best is None or next_sample(best) is plans[best].beyond:
            return out  # R19: that block fails, and delivery ends there
        out.append(plans[best].samples[cursor[best]])
        cursor[best] += 1
        if cursor[best] >= len(plans[best].samples) and plans[best].beyond is None:
            return out  # R2


def describe(sample, plan):
    return (f"track {sample.track} sample {sample.index}: size {sample.size}, adler32 {sample.adler:08x}, "
            f"time {plan.time(sample)}")


def compare_single_samples(blocks, expected, plans, what, check_times=True):
    errors = []
    for n, (block, sample) in enumerate(zip(blocks, expected)):
        plan = plans[sample.track]
        got = (block["track_id"], block["size_bytes"], int(block["adler32"], 16))
        want = (sample.track, sample.size, sample.adler)
        if got != want or (check_times and block["time_100ns"] != plan.time(sample)):
            errors.append(f"{what} block {n}: expected {describe(sample, plan)}; got track {block['track']}, "
                          f"size {block['size']}, adler32 {block['adler32']}, time {block['time']}")
            if len(errors) >= 3:
                break
    if len(blocks) != len(expected):
        errors.append(f"{what}: expected {len(expected)} blocks, got {len(blocks)}")
    return errors


def compare_runs(blocks, plan, start, max_block, data, what, check_times=True, whole_track=True):
    """R4: the blocks tile the track's samples from `start`, each a run inside one chunk."""
    errors = []
    samples = plan.samples
    i = start
    total_adler, total_length, want_adler = 1, 0, 1
    for n, block in enumerate(blocks):
        if i >= len(samples):
            errors.append(f"{what} block {n}: the track has no samples left (size {block['size']})")
            break
        first = samples[i]
        if check_times and block["time_100ns"] != plan.time(first):
            errors.append(f"{what} block {n}: time {block['time']}, expected {plan.time(first)} "
                          f"(sample {first.index})")
        if not plan.holds(first):
            errors.append(f"{what} block {n}: sample {first.index} lies past the track's last edit")
        size, j = 0, i
        while j < len(samples) and size < block["size_bytes"]:
            if j > i and samples[j].pos != samples[j - 1].pos + samples[j - 1].size:
                break  # a chunk ends here
            size += samples[j].size
            j += 1
        if size != block["size_bytes"]:
            errors.append(f"{what} block {n}: size {block['size']} is no run of whole samples in one chunk "
                          f"from sample {i} (runs there: {size} bytes over {j - i} samples)")
            break
        if block["size_bytes"] > max_block:
            errors.append(f"{what} block {n}: {block['size']} bytes, more than the largest sample ({max_block})")
        adler = adler_of(data, first.pos, size)
        if int(block["adler32"], 16) != adler:
            errors.append(f"{what} block {n}: adler32 {block['adler32']}, the file's bytes there give {adler:08x}")
        total_adler = adler_combine(total_adler, int(block["adler32"], 16), block["size_bytes"])
        total_length += block["size_bytes"]
        i = j
        if len(errors) >= 3:
            break
    if not errors and whole_track:
        for s in samples[start:i]:
            want_adler = adler_combine(want_adler, s.adler, s.size)
        if total_adler != want_adler:
            errors.append(f"{what}: adler32 of all blocks {total_adler:08x}, of ffprobe's packets {want_adler:08x}")
        if i < len(samples) and plan.holds(samples[i]):
            errors.append(f"{what}: ended after sample {i - 1} of {len(samples)} ({total_length} bytes)")
    return errors


def seek1(plan, t):
    """The sound path's cursor move: the sample index it lands on."""
    samples = plan.samples
    if t == 0:
        return 0
    box = plan.box
    if box.merged_common_size:
        acc = before = 0
        for count, delta in box.merged_stts:
            row_end = acc + count * delta
            if t == row_end:
                return before + count
            if t < row_end:
                return before + (t - acc) // delta
            acc, before = row_end, before + count
        return before
    if not samples:
        return 0
    last = len(samples) - 1
    end = samples[last].dec + samples[last].duration
    if t >= end:
        return len(samples)
    # The last sample that starts at or before t: on a boundary, the later one.
    return max(0, sum(1 for s in samples if s.dec <= t) - 1)


def tick_at(host_time, timescale):
    """R10: the media tick in play at a host time: the last whose truncated host time is at or before it."""
    return ((host_time + 1) * timescale - 1) // UNITS


def predict_seek(plan, seconds_target):
    """R10: (time reached in 100-ns units, index of the sample delivered next)."""
    ts = plan.timescale
    target = round(seconds_target * UNITS)
    T = tick_at(target, ts)
    sound_path = plan.kind == "audio"

    table = {t.pos: t for t in plan.box.samples}

    def media_end():
        """The end of the tables' last sample (its duration as the tables give it)."""
        if not plan.samples:
            return 0
        last = plan.samples[-1]
        return last.dec + (table[last.pos].duration if last.pos in table and not plan.split else last.duration)

    def land(t):
        if sound_path:
            i = seek1(plan, t)
        else:
            i = plan.walk_seek_index(t, presented=True)
        return i, (plan.samples[i].dec if i < len(plan.samples) else media_end())

    if not plan.edits:
        i, r = land(T)
        return r * UNITS // ts, i
    end = 0
    chosen = len(plan.edits) - 1
    start = 0
    for k, (segment, _) in enumerate(plan.edits):
        if (end + segment) * ts // plan.movie_timescale > T:
            chosen, start = k, end
            break
        end += segment
    else:
        start = end - plan.edits[-1][0]
    media = plan.edits[chosen][1]
    if media == -1:  # inside an empty edit: on at the next edit that plays media
        later = [k for k in range(chosen + 1, len(plan.edits)) if plan.edits[k][1] != -1]
        if later:
            start += sum(segment for segment, _ in plan.edits[chosen:later[0]])
            chosen, media = later[0], plan.edits[later[0]][1]
            E = start * ts // plan.movie_timescale
            i, r = land(media)
            return (E + max(0, r - media)) * UNITS // ts, i
    E = start * ts // plan.movie_timescale
    i, r = land(max(0, T - E + media))
    return (E + max(0, r - media)) * UNITS // ts, i


# ---------------------------------------------------------------------------------------
# Checks of one file


class FileResult:
    def __init__(self, name):
        self.name = name
        self.failures = {}  # check -> [messages]
        self.notes = []

    def add(self, check, errors):
        if errors:
            self.failures.setdefault(check, []).extend(errors)


def host_code(tag, codec_name=""):
    """R12, R16."""
    if tag == "in24" and codec_name == "pcm_s24le":
        tag = "42ni"
    elif tag == "in32" and codec_name == "pcm_s32le":
        tag = "23ni"
    elif tag == "mp4a" and codec_name == "mp3":
        return "MP3 "
    return HOST_CODES.get(tag, tag)


def schema_errors(kind, document):
    """The document against its entry of the tool's JSON Schema (docs/), when python3-jsonschema is there."""
    if kind not in SCHEMA_VALIDATORS:
        return []
    return [f"schema: at /{'/'.join(str(p) for p in e.absolute_path)}: {e.message[:200]}"
            for e in list(SCHEMA_VALIDATORS[kind].iter_errors(document))[:3]]


def load_schema_validators():
    try:
        import jsonschema
    except ImportError:
        return {}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "mp4demux.schema.json")
    with open(path, encoding="utf-8") as f:
        schema = json.load(f)
    schema.pop("anyOf")
    validator = jsonschema.validators.validator_for(schema)
    return {kind: validator(dict(schema, **{"$ref": f"#/$defs/{kind}"})) for kind in ("info_output",)}


SCHEMA_VALIDATORS = load_schema_validators()


def check_info(result, tool, path, report, edits_report, plans, movie, timeout):
    run = run_tool(tool, ["info", path, "--json"], timeout)
    crash = run.crashed()
    if crash:
        result.add("info", [crash])
        return
    if not run.delivered():
        result.add("info", [f"info failed: {run.stderr.strip()}"])
        return
    media = json.loads(run.stdout)[0]
    errors = schema_errors("info_output", json.loads(run.stdout))
    program = media["programs"][0] if media["programs"] else {"video": [], "audio": []}
    listed = {(s["type"], s["id"]): s for s in program["video"] + program["audio"]}
    streams = {int(s["id"], 16): s for s in report["streams"] if "id" in s}
    edited_streams = {int(s["id"], 16): s for s in edits_report["streams"] if "id" in s}
    expected = set()
    for tid, plan in plans.items():
        s = streams[tid]
        edited = edited_streams.get(tid, {})
        if plan.box.fragment_samples and (not plan.edits or plan.runs_to_end()):  # R20, R25
            ff_length = sum(t.duration for t in plan.box.samples) / plan.timescale
        elif plan.box.edits:  # R13
            ff_length = float(edited.get("start_time", "nan")) + float(edited.get("duration", "nan"))
        else:
            ff_length = float(s.get("duration", "nan"))
        if plan.kind == "audio" and ff_length == 0:
            continue  # R11
        expected.add((plan.kind, tid))
        got = listed.get((plan.kind, tid))
        if got is None:
            errors.append(f"{plan.kind} stream {tid} missing from the probe")
            continue
        if got["fourcc"] != plan.codec:
            errors.append(f"stream {tid}: fourcc {got['fourcc']!r}, expected {plan.codec!r} "
                          f"for {s['codec_tag_string']!r}")
        one_sample = max((x.duration for x in plan.samples), default=0) / plan.timescale
        if not abs(got["duration_s"] - ff_length) <= one_sample + 1e-6:
            errors.append(f"stream {tid}: length {got['duration_s']}, ffprobe {ff_length} (one sample {one_sample})")
        facts = {t["id"]: t for t in media.get("facts", {}).get("tracks", [])}.get(tid) or {}
        errors += [f"stream {tid}: {error}" for error in compare_facts(facts, s)]  # R33
        if plan.kind == "video":
            if (got.get("width"), got.get("height")) != (s.get("width"), s.get("height")):
                errors.append(f"stream {tid}: {got.get('width')}x{got.get('height')}, ffprobe "
                              f"{s.get('width')}x{s.get('height')}")
            frames = len(plan.box.samples) if plan.box.fragment_samples else int(s.get("nb_frames", -1))  # Q4
            if "nb_frames" in s and got.get("frame_count") != frames:
                errors.append(f"stream {tid}: {got.get('frame_count')} frames, expected {frames} "
                              f"(ffprobe {s['nb_frames']})")
            if plan.box.fragment_samples and facts and not report.get("gave_up") and plan.beyond is None:  # R20
                keys = sum(1 for x in plan.samples if x.key)
                table = plan.box.has_sync_table()
                if (facts["key_frame_count"], facts["all_key_frames"]) != (keys, not table):
                    errors.append(f"stream {tid}: {facts['key_frame_count']} key frames (no sync table: "
                                  f"{facts['all_key_frames']}), ffprobe {keys} of {len(plan.samples)}, "
                                  f"sync table {table}")
        else:
            if got.get("sample_rate_hz") != int(s.get("sample_rate", 0)):
                errors.append(f"stream {tid}: sample rate {got.get('sample_rate_hz')}, ffprobe {s.get('sample_rate')}")
            if got.get("channels") != int(s.get("channels", 0)):  # R15
                errors.append(f"stream {tid}: {got.get('channels')} channels, ffprobe {s.get('channels')} "
                              f"(the sample entry says {plan.box.channels})")
            depth = int(s.get("bits_per_sample", 0)) or int(s.get("bits_per_raw_sample", 0) or 0)  # R24
            if got.get("bits_per_sample", 0) != depth:
                errors.append(f"stream {tid}: {got.get('bits_per_sample')} bits per sample, ffprobe {depth}")
            name = CODEC_NAMES.get(s.get("codec_name"))
            if name and got.get("name") != name:
                errors.append(f"stream {tid}: named {got.get('name')!r}, expected {name!r} for {s.get('codec_name')}")
    for key in listed:
        if key not in expected:
            errors.append(f"the probe lists {key[0]} stream {key[1]}, which ffprobe has not")
    if media.get("fourcc") != file_mode_code(path):  # R23
        errors.append(f"file FourCC {media.get('fourcc')!r}, expected {file_mode_code(path)!r} from the brands")
    # R14
    movie_duration = movie.duration
    edit_totals = [sum(segment for segment, _ in t.edits) for t in movie.tracks if t.edits]
    if edit_totals and max(edit_totals) > 0:
        movie_duration = max(edit_totals)
    longest = max([movie_duration / movie.timescale if movie.timescale else 0] + [s["duration_s"] for s in listed.values()])
    if abs(media["duration_s"] - longest) > 1e-9:
        errors.append(f"file length {media['duration_s']}, expected {longest}")
    tags = report.get("format", {}).get("tags", {})
    facts = media.get("facts", {})
    listed_tags = {t["name"]: t["value"] for t in facts.get("tags", []) if "track_id" not in t}
    for key, value in tags.items():  # R31
        if key not in ("major_brand", "minor_version", "compatible_brands") and listed_tags.get(key) != value:
            errors.append(f"tag {key}: {listed_tags.get(key)!r}, ffprobe {value!r}")
    sizes = sorted((c.get("width"), c.get("height")) for c in facts.get("covers", []))
    pictures = sorted((s.get("width"), s.get("height")) for s in report["streams"]
                      if s.get("disposition", {}).get("attached_pic") == 1)
    if "tags" in facts and sizes != pictures:
        errors.append(f"cover pictures {sizes}, ffprobe {pictures}")
    for key in ("title", "artist", "album", "date", "genre"):
        if key in tags and media["metadata"].get(key) != tags[key]:
            errors.append(f"metadata {key}: {media['metadata'].get(key)!r}, ffprobe {tags[key]!r}")
    with open(path, "rb") as f:
        has_track_text = b"\xa9trk" in f.read()
    if has_track_text and media["metadata"].get("track", "").split("/")[0] != tags.get("track", "").split("/")[0]:
        errors.append(f"metadata track: {media['metadata'].get('track')!r}, ffprobe {tags['track']!r}")
    result.add("info", errors)


def srt_cues(text):
    """(start ms, end ms, text) of each cue of a SubRip file."""
    cues = []
    for block in text.replace("\r\n", "\n").strip().split("\n\n"):
        lines = block.split("\n")
        if len(lines) < 2 or " --> " not in lines[1]:
            continue
        times = []
        for clock in lines[1].split(" --> "):
            h, m, rest = clock.strip().split(":")
            sec, ms = rest.split(",")
            times.append(((int(h) * 60 + int(m)) * 60 + int(sec)) * 1000 + int(ms))
        cues.append((times[0], times[1], "\n".join(lines[2:]).strip()))
    return cues


def check_subtitles(result, tool, path, report, timeout):
    """R29."""
    info = run_tool(tool, ["info", "--json", path], timeout)
    if info.crashed() or info.returncode != 0:
        return
    tracks = {t["id"]: t for t in json.loads(info.stdout)[0].get("facts", {}).get("tracks", [])}
    for stream in report.get("streams", []):
        if stream.get("codec_name") != "mov_text" or "id" not in stream:
            continue
        tid = int(stream["id"], 16)
        check = f"subtitles {tid}"
        errors = []
        timed = tracks.get(tid, {}).get("timed", {})
        if timed.get("format") != stream.get("codec_tag_string"):
            errors.append(f"timed format {timed.get('format')}, ffprobe's tag {stream.get('codec_tag_string')}")
        ours = path + f".track{tid}.srt"
        theirs = path + f".track{tid}.ffmpeg.srt"
        done = subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", path, "-map", f"0:{stream['index']}", theirs],
                              capture_output=True, text=True)
        run = run_tool(tool, ["extract", path, "--track", str(tid), "-o", ours], timeout)
        crash = run.crashed()
        if crash or run.returncode != 0:
            errors.append(crash or f"extract failed: {run.stderr.strip()}")
        elif done.returncode == 0:
            with open(ours, encoding="utf-8") as f:
                got = srt_cues(f.read())
            with open(theirs, encoding="utf-8") as f:
                want = srt_cues(f.read())
            if got != want:
                errors.append(f"cues {got}, ffmpeg's {want}")
            if timed.get("cue_count") != len(want):
                errors.append(f"info counts {timed.get('cue_count')} cues, ffmpeg converts {len(want)}")
        for made in (ours, theirs):
            if os.path.exists(made):
                os.remove(made)
        result.add(check, errors)


def check_timed_metadata(result, tool, path, report, timeout):
    """R30."""
    info = run_tool(tool, ["info", "--json", path], timeout)
    if info.crashed() or info.returncode != 0:
        return
    tracks = {t["id"]: t for t in json.loads(info.stdout)[0].get("facts", {}).get("tracks", [])}
    for stream in report.get("streams", []):
        tag = stream.get("codec_tag_string")
        if stream.get("codec_type") != "data" or tag not in ("gpmd", "camm", "mebx") or "id" not in stream:
            continue
        tid = int(stream["id"], 16)
        errors = []
        timed = tracks.get(tid, {}).get("timed", {})
        packets = [p for p in report.get("packets", []) if p.get("stream_index") == stream["index"]]
        if timed.get("format") != tag or timed.get("sample_count") != len(packets):
            errors.append(f"timed {timed}, ffprobe's tag {tag} and {len(packets)} packets")
        out = path + f".track{tid}.bin"
        run = run_tool(tool, ["extract", path, "--track", str(tid), "-o", out, "--json"], timeout)
        crash = run.crashed()
        if crash or run.returncode != 0:
            errors.append(crash or f"extract failed: {run.stderr.strip()}")
        else:
            got = [(round(s["time_s"], 6), round(s["duration_s"], 6), s["size"],
                    "adler32:" + Hex8(zlib.adler32(base64.b64decode(s["data_base64"]))))
                   for s in run.lines()[0]["samples"]]
            want = [(round(float(p["dts_time"]), 6), round(float(p.get("duration_time", 0)), 6), int(p["size"]),
                     p.get("data_hash")) for p in packets]
            # Q9: a duration of 0 in the time table is the file's word.
            want = [(w[0], 0.0 if g[1] == 0 else w[1]) + w[2:] for g, w in zip(got, want)] + want[len(got):]
            if got != want:
                errors.append(f"samples {got}, ffprobe's packets {want}")
        if os.path.exists(out):
            os.remove(out)
        result.add(f"timed metadata {tid}", errors)


def Hex8(value):
    return f"{value & 0xFFFFFFFF:08x}"


def check_file(tool, path, name, timeout, strict_times=True, report=None, edits_report=None):
    """Every comparison of one file; strict_times off compares sizes and bytes only."""
    result = FileResult(name)
    movie = boxes.read_movie(path)
    if report is None:
        report = ffprobe(path)
    if report is None or movie is None:
        result.notes.append("ffprobe or the movie reader cannot read it")
        return result
    plans, notes, data = plans_from_ffprobe(path, report, movie)
    result.notes += notes
    plans = {tid: p for tid, p in plans.items() if p.timescale > 0 and (p.samples or p.beyond)}
    comparable = {tid: p for tid, p in plans.items() if p.simple_edits()}
    for tid in sorted(set(plans) - set(comparable)):
        result.notes.append(f"track {tid}: edit list {plans[tid].edits} not compared")
    # R4: the library's budget is the largest sample of any track's tables, at most the file's length.
    max_block = max([s.size for p in plans.values() for s in p.samples] +
                    [min(len(data), max((t.size for t in track.samples), default=0)) for track in movie.tracks] +
                    [min(len(data), track.sample_size) for track in movie.tracks], default=0)

    if strict_times:
        check_info(result, tool, path, report, edits_report, plans, movie, timeout)
    else:
        crash = run_tool(tool, ["info", path, "--json"], timeout).crashed()
        result.add("info", [crash] if crash else [])

    # Interleaved walk; a walk of very many blocks is compared by its totals per track (C1).
    expected = predict_interleaved(plans) if len(comparable) == len(plans) else None
    totals_only = expected is not None and len(expected) > MANY_BLOCKS
    run = run_tool(tool, ["packets", path, "--json"] + (["--summary"] if totals_only else []), timeout)
    crash = run.crashed()
    if crash:
        result.add("interleaved", [crash])
    elif not run.delivered():
        result.add("interleaved", [f"packets failed: {run.stderr.strip()}"])
    elif any(p.beyond is not None for p in plans.values()) and run.returncode != CUT_SHORT:
        result.add("interleaved", ["samples run past the end of the file, yet packets did not say it is cut short"])
    elif totals_only:
        want = {}
        for sample in expected:
            count, size, adler = want.get(sample.track, (0, 0, 1))
            want[sample.track] = (count + 1, size + sample.size, adler_combine(adler, sample.adler, sample.size))
        got = {t["track_id"]: (t["block_count"], t["size_bytes"], int(t["adler32"], 16)) for t in run.lines()}
        if got != want:
            result.add("interleaved", [f"totals per track (blocks, bytes, adler32) {got}, expected {want}"])
    elif expected is not None:
        blocks = run.lines()
        result.add("interleaved", compare_single_samples(blocks, expected, plans, "interleaved", strict_times))
        if strict_times:
            result.add("interleaved", [f"block {n}: fourcc {b['fourcc']!r}, expected "
                                       f"{plans[b['track']].codec!r}"
                                       for n, b in enumerate(blocks) if b["track_id"] in plans and
                                       b["fourcc"] != plans[b["track_id"]].codec][:2])

    # Each track's own blocks
    for tid, plan in sorted(plans.items()):
        run = run_tool(tool, ["packets", path, "--track", str(tid), "--per-stream", "--json"], timeout)
        crash = run.crashed()
        check = f"per-stream {tid}"
        if crash:
            result.add(check, [crash])
            continue
        if not run.delivered():
            result.add(check, [f"packets failed: {run.stderr.strip()}"])
            continue
        if tid not in comparable:
            continue
        blocks = run.lines()
        if plan.kind == "audio":
            result.add(check, compare_runs(blocks, plan, plan.sound_first_sample(), max_block, data,
                                           check, strict_times))
        else:
            expected = [s for s in plan.samples[plan.first_sample():] if plan.holds(s)]
            result.add(check, compare_single_samples(blocks, expected, plans, check, strict_times))

    # Seeking
    for tid, plan in sorted(plans.items()):
        duration = plan.box.duration / plan.timescale if plan.timescale else 0
        if plan.samples and plan.timescale:
            # A media header may claim an unknown length (all bits set): the samples say it.
            end = (plan.samples[-1].dec + plan.samples[-1].duration) / plan.timescale
            if duration > 2 * end:
                duration = end
        targets = [round(duration * 0.65, 3), 0.0] if strict_times else [0.0, min(duration / 2, 1e6), min(duration + 5, 1e6)]
        if strict_times and tid in comparable and plan.samples:
            # R10: the time a block was stamped with, and past the end.
            targets += [plan.time(plan.samples[len(plan.samples) // 3]) / UNITS, round(duration + 5, 3)]
        if strict_times and plan.kind == "video":
            # Inside a group of pictures, so that the seek must step back to its key frame (R10, R20).
            between = [s for s in plan.samples if not s.key and plan.holds(s)]
            if between:
                s = between[len(between) // 2]
                targets.append(round(plan.time(s) / UNITS + s.duration / (2 * plan.timescale), 3))
        for seconds in targets:
            check = f"seek {tid}"
            run = run_tool(tool, ["seek", path, "--track", str(tid), "--to", f"{seconds:.7f}", "--json"], timeout)
            crash = run.crashed()
            if crash:
                result.add(check, [f"to {seconds:.3f} s: {crash}"])
                continue
            if not strict_times or tid not in comparable:
                continue
            if run.returncode != 0:
                result.add(check, [f"to {seconds} s: seek failed: {run.stderr.strip()}"])
                continue
            answer = run.lines()[0]
            want_time, index = predict_seek(plan, seconds)
            errors = []
            if answer["time_100ns"] != want_time:
                errors.append(f"to {seconds} s: reached {answer['time_100ns']}, expected {want_time} (sample {index})")
            block = answer.get("block")
            if index < len(plan.samples):
                if block is None:
                    errors.append(f"to {seconds} s: no block follows, expected sample {index}")
                elif plan.kind == "audio":
                    errors += compare_runs([block], plan, index, max_block, data, f"to {seconds} s: block",
                                           whole_track=False)[:1]
                else:
                    errors += compare_single_samples([block], [plan.samples[index]], plans,
                                                     f"to {seconds} s: block")[:1]
            result.add(check, errors)

    # R22: tracks of other handlers seek to the start of the sample playing at the time.
    if strict_times:
        ff_tracks = {s["index"]: int(s["id"], 16) for s in report.get("streams", []) if "id" in s}
        for box in movie.tracks:
            edited = not (len(box.edits) == 1 and box.edits[0][1] == 0) and box.edits  # R6
            if box.handler in ("vide", "soun", "") or not box.timescale or edited or not box.chunks:
                continue
            packets = [p for p in report.get("packets", []) if ff_tracks.get(p.get("stream_index")) == box.track_id]
            if not packets:
                continue
            end = packets[-1]["dts"] + int(packets[-1].get("duration", 0) or 0)
            seconds = round(end / box.timescale * 0.65, 3)
            target = tick_at(round(seconds * UNITS), box.timescale)
            playing = [p["dts"] for p in packets if p["dts"] <= target]
            want = (playing[-1] if playing else 0) * UNITS // box.timescale
            run = run_tool(tool, ["seek", path, "--track", str(box.track_id), "--to", f"{seconds:.6f}", "--json"],
                           timeout)
            check = f"seek {box.track_id} ({box.handler})"
            crash = run.crashed()
            if crash or run.returncode != 0:
                result.add(check, [crash or f"to {seconds} s: seek failed: {run.stderr.strip()}"])
            elif run.lines()[0]["time_100ns"] != want:
                result.add(check, [f"to {seconds} s: reached {run.lines()[0]['time_100ns']}, expected {want}"])

    if strict_times:
        check_subtitles(result, tool, path, report, timeout)
        check_timed_metadata(result, tool, path, report, timeout)

    # The edit list as ffprobe applies it agrees with the times above (R6): ffprobe's dts, raised to the edit's start.
    if strict_times and edits_report is not None:
        errors = []
        ff_streams = {s["index"]: int(s["id"], 16) for s in edits_report["streams"] if "id" in s}
        ff_plain = {s["index"]: int(s["id"], 16) for s in report["streams"] if "id" in s}
        fragment_positions = {tid: {t.pos for t in plan.box.samples if t.fragment} for tid, plan in plans.items()}
        by_track = {}
        for p in edits_report["packets"]:
            by_track.setdefault(ff_streams.get(p["stream_index"]), []).append(p)
        for tid, plan in sorted(comparable.items()):
            if plan.box.has_ctts and plan.edits and plan.kind == "video" and by_track.get(tid):  # Q5, R28
                _, index = predict_seek(plan, 0.0)
                first = int(by_track[tid][0].get("pos", -1))
                if index < len(plan.samples) and first != plan.samples[index].pos:
                    errors.append(f"track {tid}: ffprobe's first packet after the edit list is at {first}, a seek to 0 "
                                  f"lands on sample {index} at {plan.samples[index].pos}")
            if plan.split or not plan.box.edits or plan.box.has_ctts:  # Q5
                continue
            edit = plan.media_edit()
            start = edit[1] if edit else 0
            empty = sum(e[0] for e in plan.edits[:edit[0]]) if edit else 0
            rounding = start - (empty * plan.timescale * 2 + plan.movie_timescale) // (2 * plan.movie_timescale)  # R18
            if plan.kind == "video" and edit:  # Q6
                rounding += min((s.dec for s in plan.samples if s.dec >= edit[2]), default=edit[2]) - edit[2]
            packets = {int(p["pos"]): p for p in by_track.get(tid, [])}
            plain = {int(p["pos"]): p for p in report["packets"] if ff_plain.get(p.get("stream_index")) == tid}
            for s in plan.samples:
                p = packets.get(s.pos)
                if p is None or "dts" not in p:
                    continue
                dts = p["dts"]
                if s.pos in fragment_positions.get(tid, ()) and "dts" in plain.get(s.pos, {}):
                    dts += s.dec - plain[s.pos]["dts"]  # Q7
                if max(dts + rounding, start) * UNITS // plan.timescale != plan.time(s):
                    errors.append(f"track {tid} sample {s.index}: ffprobe's dts after the edit list {dts} "
                                  f"(edit start {start}, rounding {rounding}) gives "
                                  f"{max(dts + rounding, start) * UNITS // plan.timescale}, the rules "
                                  f"{plan.time(s)} (100 ns)")
                    break
        result.add("edit list", errors)
    check_timeline(result, tool, path, report, edits_report, plans, timeout)
    return result


def check_timeline(result, tool, path, report, edits_report, plans, timeout):
    """R32: the tables' samples with their times against ffprobe's packets, by position."""
    if sum(len(p.box.samples) for p in plans.values()) > MANY_BLOCKS:
        result.notes.append("timeline not compared: too many samples (C1)")
        return
    run = run_tool(tool, ["packets", "--samples", "--json", path], timeout)
    crash = run.crashed()
    if crash or run.returncode not in (0, CUT_SHORT):
        result.add("timeline", [crash or f"packets --samples failed: {run.stderr.strip()}"])
        return
    timeline = run_tool(tool, ["packets", "--timeline", "--json", path], timeout)
    gaps = {}  # track -> [(first sample, samples, gap)]
    for line in timeline.lines() if not timeline.crashed() else []:
        for f in line.get("tfdt_disagreements", []):
            gaps.setdefault(line["track_id"], []).append((f["first_sample"], f["samples"], f["gap"]))
    ours = {}
    for line in run.lines():
        ours.setdefault(line["track_id"], []).append(line)
    errors = []

    def by_pos(probe):
        ids = {s["index"]: int(s["id"], 16) for s in probe["streams"] if "id" in s}
        out = {}
        for p in probe["packets"]:
            if "pos" in p:
                out.setdefault(ids.get(p["stream_index"]), {})[int(p["pos"])] = p
        return out

    plain = by_pos(report)
    edited = by_pos(edits_report) if edits_report is not None else {}
    for tid, plan in sorted(plans.items()):
        samples = ours.get(tid, [])
        if not samples or plan.split or tid not in plain:
            continue
        # Q6: a video edit starting inside a sample, which ffprobe discards and starts after
        # (the rules keep and present it from before the edit's start).
        edit = plan.media_edit()
        inside = plan.kind == "video" and edit is not None and all(
            s["composition_time"] != edit[2] for s in samples)
        unmarked = not any("K" in p.get("flags", "") for p in plain[tid].values())  # Q8
        shift_only = edit is not None and plan.edits[edit[0]][0] == 0  # Q12

        def gap(n):
            return next((g for first, count, g in gaps.get(tid, []) if first <= n < first + count), 0)

        # ffmpeg's shift of a track with negative offsets: its dts by the most negative one, or
        # in a fragmented track its pts the other way.
        lowest = min(0, min(s["composition_offset"] for s in samples))
        dts_shift, pts_shift = (0, -lowest) if plan.box.fragment_samples else (lowest, 0)
        packets = plain[tid]
        problems = []
        for k, s in enumerate(samples):
            p = packets.get(s["pos"])
            if p is None or "dts" not in p or "pts" not in p:
                continue
            want_dts = s["dts"] + gap(s["sample"]) + dts_shift
            want_pts = s["composition_time"] + gap(s["sample"]) + pts_shift
            if p["dts"] != want_dts or p["pts"] != want_pts:
                problems.append(f"sample {s['sample']}: ffprobe dts {p['dts']} pts {p['pts']}, the rules dts "
                                f"{want_dts} pts {want_pts}")
            key = s["key"] or s["recovery_point"]
            marked = "K" in p.get("flags", "")
            if not unmarked and marked != key and not (marked and plan.kind == "video"):  # Q13
                problems.append(f"sample {s['sample']}: ffprobe flags {p.get('flags')}, key {key}")
            later = packets.get(samples[k + 1]["pos"]) if k + 1 < len(samples) else None
            if later is not None and "dts" in later and gap(s["sample"]) == gap(s["sample"] + 1) and \
                    later["dts"] - p["dts"] != s["duration"]:
                problems.append(f"sample {s['sample']}: ffprobe's next dts less this {later['dts'] - p['dts']}, "
                                f"duration {s['duration']}")
            with_edits = edited.get(tid, {}).get(s["pos"])
            # Q11: ffprobe flags D a fragment sample whose time repeats the one before it.
            repeated = k > 0 and s["dts"] + gap(s["sample"]) == samples[k - 1]["dts"] + gap(s["sample"] - 1)
            if with_edits is not None and plan.simple_edits() and not inside and "pts" in with_edits:
                want = s["pts"] + gap(s["sample"]) + pts_shift
                discard = "D" in with_edits.get("flags", "")
                if with_edits["pts"] != want or (discard != s["discard"] and not (repeated and discard) and
                                                 not shift_only):
                    problems.append(f"sample {s['sample']}: ffprobe with the edit list pts {with_edits['pts']} "
                                    f"flags {with_edits.get('flags')}, the rules pts {want} discard {s['discard']}")
        errors += [f"track {tid}: {problem}" for problem in problems[:3]]
    result.add("timeline", errors)


# ---------------------------------------------------------------------------------------


def report_results(results, known):
    unexpected = 0
    for result in sorted(results, key=lambda r: r.name):
        for note in result.notes:
            print(f"note  {result.name}: {note}")
        for check, messages in sorted(result.failures.items()):
            tag = "XFAIL" if (result.name, check) in known else "FAIL "
            unexpected += tag == "FAIL "
            for message in messages[:4]:
                print(f"{tag} {result.name}: {check}: {message}")
        for (name, check), why in known.items():
            if name == result.name and check not in result.failures:
                print(f"XPASS {name}: {check}: listed as a known fault ({why}) but passes")
                unexpected += 1
        if not result.failures:
            print(f"ok    {result.name}")
    return unexpected


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["matrix", "corpus"])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--media", help="where the matrix files are kept")
    parser.add_argument("--corpus", help="folder of real-world files")
    parser.add_argument("--manifest", help="the corpus manifest (default: beside the folder)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--only", help="only files whose name contains this")
    args = parser.parse_args()

    missing = [t for t in ("ffmpeg", "ffprobe") if subprocess.run(["which", t], capture_output=True).returncode]
    if missing:
        print(f"skipped: {' and '.join(missing)} not found")
        return SKIP
    if not os.access(args.tool, os.X_OK):
        print(f"no tool at {args.tool}")
        return 1

    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        if args.mode == "matrix":
            os.makedirs(args.media, exist_ok=True)
            encoders = ffmpeg_encoders()
            jobs = {}
            entries = [(e + (None,))[:4] for e in MATRIX]
            wanted = {name for name, _, _, _ in entries if not args.only or args.only in name}
            wanted |= {a[1:] for name, recipe, _, _ in entries if name in wanted for a in recipe if a.startswith("@")}
            with open(os.path.join(args.media, "subtitles.srt"), "w") as f:
                f.write(SUBTITLES)
            made = {"subtitles.srt": os.path.join(args.media, "subtitles.srt")}
            # Files made from other matrix files come after them.
            for phase in (False, True):
                for name, recipe, needs, post in entries:
                    if name not in wanted or any(a.startswith("@") for a in recipe) != phase:
                        continue
                    lacking = [e for e in needs if e not in encoders]
                    if lacking:
                        print(f"skip  {name}: this ffmpeg has no {', '.join(lacking)}")
                        continue
                    if any(a.startswith("@") and a[1:] not in made for a in recipe):
                        print(f"skip  {name}: its source file was not made")
                        continue
                    jobs[name] = pool.submit(make_media, args.media, name, recipe, post)
                if not phase:
                    made.update({name: job.result()[0] for name, job in jobs.items() if job.result()[0]})
            checks = []
            for name, job in jobs.items():
                if args.only and args.only not in name:
                    continue
                path, error = job.result()
                if path is None:
                    print(f"FAIL  {name}: ffmpeg cannot write it: {error}")
                    results.append(FileResult(name))
                    results[-1].add("ffmpeg", error)
                    continue
                checks.append(pool.submit(lambda p=path, n=name: check_file(
                    args.tool, p, n, args.timeout, True, ffprobe(p), ffprobe(p, with_edits=True))))
            results += [c.result() for c in checks]
            unexpected = report_results(results, KNOWN_FAULTS)
        else:
            if not args.corpus or not os.path.isdir(args.corpus):
                print(f"skipped: no corpus at {args.corpus}")
                return SKIP
            manifest = args.manifest or os.path.join(os.path.dirname(os.path.abspath(args.corpus)), "MANIFEST.tsv")
            opens = {}
            if os.path.exists(manifest):
                with open(manifest, encoding="utf-8", errors="replace") as f:
                    header = f.readline().rstrip("\n").split("\t")
                    for line in f:
                        row = dict(zip(header, line.rstrip("\n").split("\t")))
                        opens[row.get("file", "")] = row.get("ffprobe_opens", "").startswith("yes")
            names = sorted(n for n in os.listdir(args.corpus) if os.path.isfile(os.path.join(args.corpus, n)))
            if args.only:
                names = [n for n in names if args.only in n]
            checks = [pool.submit(check_corpus_file, args.tool, os.path.join(args.corpus, n), n, opens.get(n, False),
                                  args.timeout) for n in names]
            results = [c.result() for c in checks]
            unexpected = report_results(results, KNOWN_CORPUS_FAULTS)
    print(f"{len(results)} files, {unexpected} unexpected result(s)")
    return 1 if unexpected else 0


# Corpus files whose disagreement with ffprobe is a known fault of the library: (file, check) -> what.
# A listed check that passes fails the run.
KNOWN_CORPUS_FAULTS = {
}


def check_refusal(tool, path, name, why, timeout):
    """R21: a file the library must refuse: every command fails cleanly."""
    result = FileResult(name)
    for args in (["info", path, "--json"], ["packets", path, "--json"]):
        run = run_tool(tool, args, timeout)
        crash = run.crashed()
        if crash:
            result.add(args[0], [crash])
        elif run.delivered():
            result.add(args[0], [f"opens, although it must be refused ({why})"])
    return result


def check_corpus_file(tool, path, name, ffprobe_opens, timeout):
    why = boxes.refusal(path)
    if ffprobe_opens and why:
        return check_refusal(tool, path, name, why, timeout)
    if not ffprobe_opens:
        result = FileResult(name)
        for args in (["info", path, "--json"], ["packets", path, "--json"],
                     ["seek", path, "--track", "1", "--to", "0.5", "--json"]):
            crash = run_tool(tool, args, timeout).crashed()
            if crash:
                result.add(args[0], [crash])
        return result
    return check_file(tool, path, name, timeout, strict_times=False, report=ffprobe(path, cache=False),
                      edits_report=ffprobe(path, with_edits=True, cache=False))


if __name__ == "__main__":
    sys.exit(main())
