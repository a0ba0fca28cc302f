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
        self.sizes = []             # stsz, one per sample (empty with a common size)
        self.stsc = []              # (first chunk, samples per chunk)
        self.chunks = []            # stco/co64 offsets
        self.samples = []           # TableSample per sample: the tables and the merged fragments
        self.fragment_samples = 0   # how many of them came from fragments
        self.fragment_not_sync = False  # a fragment sample's flags say it is not a sync sample
        self.has_ctts = False       # composition offsets
        self.ctts = []              # (count, offset), offsets signed in both versions
        self.merged_common_size = 0  # the common size after merging, 0 when sizes are listed
        self.merged_stts = []       # (count, delta) after merging


    def has_sync_table(self):
        """The library keeps a sync table: the movie box's stss, or one that fragments start."""
        return self.has_stss or self.fragment_not_sync


class TableSample:
    """One sample as the tables describe it, before ffprobe says anything."""
    __slots__ = ("pos", "size", "dec", "duration", "fragment", "sync", "cto")

    def __init__(self, pos, size, dec, duration, fragment, sync=True, cto=0):
        self.pos, self.size, self.dec, self.duration, self.fragment = pos, size, dec, duration, fragment
        self.sync = sync  # fragment samples: the sample flags' word; table samples: not read
        self.cto = cto  # composition offset: presented at dec + cto


class Movie:
    def __init__(self):
        self.timescale = 0          # mvhd
        self.duration = 0
        self.tracks = []
        self.trex = {}              # track ID -> (description index, duration, size, flags); mvex present when set
        self.has_mvex = False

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
        elif kind == "ctts":
            track.has_ctts = True
            count = struct.unpack_from(">I", data, s + 4)[0]
            track.ctts = [struct.unpack_from(">Ii", data, s + 8 + 8 * i) for i in range(min(count, (e - s - 8) // 8))]
        elif kind == "stss":
            track.has_stss = struct.unpack_from(">I", data, s + 4)[0] > 0
        elif kind == "stsz":
            track.sample_size, track.sample_count = struct.unpack_from(">II", data, s + 4)
            if track.sample_size == 0:
                track.sizes = list(struct.unpack_from(f">{min(track.sample_count, (e - s - 12) // 4)}I", data, s + 12))
        elif kind == "stz2":
            bits = data[s + 7]
            track.sample_size, track.sample_count = 0, struct.unpack_from(">I", data, s + 8)[0]
            if bits in (4, 8, 16):
                count = min(track.sample_count, (e - s - 12) * 8 // bits)
                if bits == 16:
                    track.sizes = list(struct.unpack_from(f">{count}H", data, s + 12))
                elif bits == 8:
                    track.sizes = list(data[s + 12:s + 12 + count])
                else:
                    track.sizes = [(data[s + 12 + i // 2] >> (4 if i % 2 == 0 else 0)) & 15 for i in range(count)]
        elif kind == "stsc":
            count = struct.unpack_from(">I", data, s + 4)[0]
            track.stsc = [struct.unpack_from(">II", data, s + 8 + 12 * i) for i in range(min(count, (e - s - 8) // 12))]
        elif kind in ("stco", "co64"):
            count = struct.unpack_from(">I", data, s + 4)[0]
            width = 4 if kind == "stco" else 8
            count = min(count, (e - s - 8) // width)
            track.chunks = list(struct.unpack_from(f">{count}{'I' if width == 4 else 'Q'}", data, s + 8))


def _expand_tables(track):
    """The samples of the movie box's tables: chunk by chunk, sizes and decode times."""
    durations = []
    for count, delta in track.stts:
        durations += [delta] * min(count, 1 << 22)
    total = len(durations) if track.sample_size else min(len(durations), len(track.sizes))
    offsets = []
    for count, offset in track.ctts:
        offsets += [offset] * min(count, max(0, total - len(offsets)))
    n, dec = 0, 0
    for row, (first, per_chunk) in enumerate(track.stsc):
        last = track.stsc[row + 1][0] - 1 if row + 1 < len(track.stsc) else len(track.chunks)
        for chunk in range(first - 1, min(last, len(track.chunks))):
            pos = track.chunks[chunk]
            for _ in range(per_chunk):
                if n >= total:
                    return
                size = track.sample_size or track.sizes[n]
                track.samples.append(TableSample(pos, size, dec, durations[n], False,
                                                 cto=offsets[n] if n < len(offsets) else 0))
                pos += size
                dec += durations[n]
                n += 1


def _merge_fragment(data, moof_start, start, end, movie):
    """The library's merge of one moof: each run one chunk, times from durations alone (no tfdt).
    Without a base data offset the first track fragment counts from the moof, a later one from the
    end of the data of the one before (unless it says default-base-is-moof); a run without a data
    offset follows the run before it."""
    data_end = None
    for kind, s, e in _boxes(data, start, end):
        if kind != "traf":
            continue
        tfhd = _child(data, s, e, "tfhd")
        if not tfhd:
            return
        flags = struct.unpack_from(">I", data, tfhd[0])[0] & 0xFFFFFF
        track_id = struct.unpack_from(">I", data, tfhd[0] + 4)[0]
        track = movie.track(track_id)
        if track is None or track_id not in movie.trex:
            return  # this and every later track fragment of the moof stay unmerged
        _, duration, size, default_flags = movie.trex[track_id]
        pos = tfhd[0] + 8
        base = moof_start if data_end is None or flags & 0x20000 else data_end
        if flags & 0x1:
            base = struct.unpack_from(">Q", data, pos)[0]
            pos += 8
        if flags & 0x2:
            pos += 4
        if flags & 0x8:
            duration = struct.unpack_from(">I", data, pos)[0]
            pos += 4
        if flags & 0x10:
            size = struct.unpack_from(">I", data, pos)[0]
            pos += 4
        if flags & 0x20:
            default_flags = struct.unpack_from(">I", data, pos)[0]
            pos += 4
        following = base
        dec = track.samples[-1].dec + track.samples[-1].duration if track.samples else 0
        for k, rs, re_ in _boxes(data, s, e):
            if k != "trun":
                continue
            run_flags = struct.unpack_from(">I", data, rs)[0] & 0xFFFFFF
            count = struct.unpack_from(">I", data, rs + 4)[0]
            p = rs + 8
            offset = following
            if run_flags & 0x1:
                offset = base + struct.unpack_from(">i", data, p)[0]
                p += 4
            first_flags = default_flags
            if run_flags & 0x4:
                first_flags = struct.unpack_from(">I", data, p)[0]
                p += 4
            fields = [f for f in (0x100, 0x200, 0x400, 0x800) if run_flags & f]
            if fields:
                count = min(count, (re_ - p) // (4 * len(fields)))
            if not fields:
                count = min(count, max(1 << 20, -(-(len(data) - offset) // size) if size and offset < len(data) else 0))
            for n in range(count):
                d, z, cto = duration, size, 0
                sample_flags = first_flags if n == 0 else default_flags
                for f in fields:
                    value = struct.unpack_from(">I", data, p)[0]
                    p += 4
                    if f == 0x100:
                        d = value
                    elif f == 0x200:
                        z = value
                    elif f == 0x400:
                        sample_flags = value
                    elif f == 0x800:
                        cto = value - (1 << 32) if value >= 1 << 31 else value  # signed in both versions
                sync = not sample_flags & 0x10000
                track.fragment_not_sync |= not sync
                track.samples.append(TableSample(offset, z, dec, d, True, sync, cto))
                track.fragment_samples += 1
                offset += z
                dec += d
            following = offset
        data_end = following


def _top_level(data):
    """(type, box start, payload start, payload end) of the top-level boxes; a box that runs past the
    end of the file ends at the end of the file, as the library reads it."""
    pos = 0
    while pos + 8 <= len(data):
        size, kind = struct.unpack_from(">I4s", data, pos)
        header = 8
        if size == 1 and pos + 16 <= len(data):
            size = struct.unpack_from(">Q", data, pos + 8)[0]
            header = 16
        if size == 0 or pos + size > len(data):
            size = len(data) - pos
        if size < header:
            return
        yield kind.decode("latin-1"), pos, pos + header, pos + size
        pos += size


def read_movie(path):
    """The last movie box of the file (a later one replaces an earlier one), with the samples of its
    tables and of the fragments that follow it; or None."""
    with open(path, "rb") as f:
        data = f.read()
    top = list(_top_level(data))
    moovs = [n for n, box in enumerate(top) if box[0] == "moov"]
    if not moovs:
        return None
    moov = top[moovs[-1]][2:]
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
        elif kind == "mvex":
            movie.has_mvex = True
            for k, ts, te in _boxes(data, s, e):
                if k == "trex" and te - ts >= 24:
                    track_id, desc, duration, size, flags = struct.unpack_from(">5I", data, ts + 4)
                    movie.trex.setdefault(track_id, (desc, duration, size, flags))
    for track in movie.tracks:
        try:
            _expand_tables(track)
        except (struct.error, IndexError):
            track.samples = []
    if movie.has_mvex:
        for kind, start, s, e in top[moovs[-1] + 1:]:
            if kind == "moof":
                try:
                    _merge_fragment(data, start, s, e, movie)
                except (struct.error, IndexError):
                    break
    for track in movie.tracks:
        _merged_tables(track)
    return movie


def _merged_tables(track):
    """The size and time tables as merging leaves them: a table with no sample takes the
    first fragment sample's size as its common size, another size turns it into a list."""
    common = None if track.sample_count == 0 else track.sample_size
    rows = [list(row) for row in track.stts]
    for t in track.samples:
        if not t.fragment:
            continue
        if common is None:
            common = t.size
        elif common and t.size != common:
            common = 0
        if rows and rows[-1][1] == t.duration:
            rows[-1][0] += 1
        else:
            rows.append([1, t.duration])
    track.merged_common_size = common or 0
    track.merged_stts = [tuple(row) for row in rows]


OPENING_BOXES = ("ftyp", "moov", "mdat", "free", "skip", "wide", "pnot")


def refusal(path):
    """Why the library refuses to open the file (R21), or None: the refusals it shares with no ffprobe."""
    with open(path, "rb") as f:
        data = f.read()
    top = list(_top_level(data))
    if len(data) < 20 or not top:
        return "shorter than 20 bytes"
    if top[0][0] not in OPENING_BOXES:
        return f"first box {top[0][0]!r}"
    moovs = [box for box in top if box[0] == "moov"]
    if not moovs:
        return "no movie box"
    _, _, start, end = moovs[-1]
    children = list(_boxes(data, start, end))
    if not any(kind == "mvhd" for kind, _, _ in children):
        return "a movie box without mvhd"
    traks = [(s, e) for kind, s, e in children if kind == "trak"]
    if not traks:
        return "a movie box without a track"
    for s, e in traks:
        for stbl in _descend(data, s, e, ["mdia", "minf", "stbl"]):
            if any(kind == "stsz" and ce - cs <= 0 for kind, cs, ce in _boxes(data, stbl[0], stbl[1])):
                return "an empty stsz"
    return None


def _descend(data, start, end, path):
    """The payloads (start, end) reached from a box by the child types of path."""
    if not path:
        yield start, end
        return
    for kind, s, e in _boxes(data, start, end):
        if kind == path[0]:
            yield from _descend(data, s, e, path[1:])
