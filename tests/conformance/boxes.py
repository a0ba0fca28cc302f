"""A small reader of the movie box: per track the few facts that ffprobe does not print
but that decide how the demultiplexer's delivery relates to ffprobe's packets (edit
lists, handler, time tables). Only what the comparisons need; anything odd ends the
read of that track, never the test."""

import struct


class Track:
    def __init__(self):
        self.track_id = 0
        self.handler = ""
        self.timescale = 0          # mdhd
        self.duration = 0           # mdhd, media timescale
        self.codec = ""             # first sample entry's format
        self.edits = []             # (segment duration in movie timescale, media time), -1 = empty
        self.stts = []              # (count, delta)
        self.sample_size = 0        # stsz common size, 0 when listed
        self.sample_count = 0       # stsz count
        self.sound_version = -1     # QuickTime sound description version
        self.compression_id = 0
        self.channels = 0           # sound sample entry's channel count
        self.has_stss = False


class Movie:
    def __init__(self):
        self.timescale = 0          # mvhd
        self.duration = 0
        self.tracks = []

    def track(self, track_id):
        for t in self.tracks:
            if t.track_id == track_id:
                return t
        return None


def _boxes(data, start, end):
    """(type, payload start, payload end) of each box between start and end."""
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack_from(">I4s", data, pos)
        header = 8
        if size == 1:
            if pos + 16 > end:
                return
            size = struct.unpack_from(">Q", data, pos + 8)[0]
            header = 16
        elif size == 0:
            size = end - pos
        if size < header or pos + size > end:
            return
        yield kind.decode("latin-1"), pos + header, pos + size
        pos += size


def _child(data, start, end, kind):
    for k, s, e in _boxes(data, start, end):
        if k == kind:
            return s, e
    return None


def _read_trak(data, start, end, track):
    for kind, s, e in _boxes(data, start, end):
        if kind == "tkhd":
            version = data[s]
            track.track_id = struct.unpack_from(">I", data, s + (20 if version == 1 else 12))[0]
        elif kind == "edts":
            elst = _child(data, s, e, "elst")
            if elst:
                version = data[elst[0]]
                count = struct.unpack_from(">I", data, elst[0] + 4)[0]
                pos = elst[0] + 8
                for _ in range(count):
                    if version == 1:
                        seg, media = struct.unpack_from(">Qq", data, pos)
                        pos += 20
                    else:
                        seg, media = struct.unpack_from(">Ii", data, pos)
                        pos += 12
                    track.edits.append((seg, media))
        elif kind == "mdia":
            _read_mdia(data, s, e, track)


def _read_mdia(data, start, end, track):
    for kind, s, e in _boxes(data, start, end):
        if kind == "mdhd":
            if data[s] == 1:
                track.timescale, track.duration = struct.unpack_from(">IQ", data, s + 20)
            else:
                track.timescale, track.duration = struct.unpack_from(">II", data, s + 12)
        elif kind == "hdlr":
            track.handler = data[s + 8:s + 12].decode("latin-1")
        elif kind == "minf":
            stbl = _child(data, s, e, "stbl")
            if stbl:
                _read_stbl(data, stbl[0], stbl[1], track)


def _read_stbl(data, start, end, track):
    for kind, s, e in _boxes(data, start, end):
        if kind == "stsd" and struct.unpack_from(">I", data, s + 4)[0] > 0:
            entry = s + 8
            track.codec = data[entry + 4:entry + 8].decode("latin-1")
            if track.handler == "soun":
                track.sound_version = struct.unpack_from(">H", data, entry + 16)[0]
                track.channels = struct.unpack_from(">H", data, entry + 24)[0]
                track.compression_id = struct.unpack_from(">h", data, entry + 28)[0]
        elif kind == "stts":
            count = struct.unpack_from(">I", data, s + 4)[0]
            track.stts = [struct.unpack_from(">II", data, s + 8 + 8 * i) for i in range(min(count, (e - s - 8) // 8))]
        elif kind == "stss":
            track.has_stss = struct.unpack_from(">I", data, s + 4)[0] > 0
        elif kind == "stsz":
            track.sample_size, track.sample_count = struct.unpack_from(">II", data, s + 4)


def read_movie(path):
    """The first movie box of the file, or None."""
    with open(path, "rb") as f:
        data = f.read()
    moov = _child(data, 0, len(data), "moov")
    if not moov:
        return None
    movie = Movie()
    for kind, s, e in _boxes(data, moov[0], moov[1]):
        if kind == "mvhd":
            if data[s] == 1:
                movie.timescale, movie.duration = struct.unpack_from(">IQ", data, s + 20)
            else:
                movie.timescale, movie.duration = struct.unpack_from(">II", data, s + 12)
        elif kind == "trak":
            track = Track()
            try:
                _read_trak(data, s, e, track)
            except (struct.error, IndexError, UnicodeDecodeError):
                pass
            movie.tracks.append(track)
    return movie
