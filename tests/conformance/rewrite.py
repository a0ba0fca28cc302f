"""Rewrites of ffmpeg's files into flavours that ffmpeg does not write itself but other
writers do: version-1 edit lists with small values, compact sample sizes (stz2), edits of
duration 0 in fragmented files. Only the movie box changes, and only when it stands after
every media data box, or before fragments whose data offsets count from their own moof,
so that no sample moves."""

import struct

CONTAINERS = {"moov", "trak", "mdia", "minf", "stbl", "edts", "moof", "traf"}


def _parse(data, start, end):
    """[type, payload bytes or child list] of each box between start and end."""
    out, pos = [], start
    while pos + 8 <= end:
        size, kind = struct.unpack_from(">I4s", data, pos)
        kind = kind.decode("latin-1")
        if size < 8 or pos + size > end:
            raise ValueError(f"box {kind} at {pos} is not whole")
        payload = data[pos + 8:pos + size]
        out.append([kind, _parse(data, pos + 8, pos + size) if kind in CONTAINERS else payload])
        pos += size
    return out


def _serialize(boxes):
    out = bytearray()
    for kind, body in boxes:
        payload = _serialize(body) if isinstance(body, list) else body
        out += struct.pack(">I4s", 8 + len(payload), kind.encode("latin-1")) + payload
    return bytes(out)


def _walk(boxes, kind):
    for box in boxes:
        if box[0] == kind:
            yield box
        if isinstance(box[1], list):
            yield from _walk(box[1], kind)


def _fragments_place_samples_themselves(data, top):
    """Whether every fragment's samples are placed from its own moof (default-base-is-moof,
    no explicit base data offset): then the bytes before it may change."""
    for kind, start, end in top:
        if kind != "moof":
            continue
        for traf_kind, traf in _parse(data, start + 8, end):
            if traf_kind != "traf":
                continue
            for child_kind, child in traf:
                if child_kind == "tfhd":
                    flags = struct.unpack_from(">I", child, 0)[0] & 0xFFFFFF
                    if flags & 0x000001 or not flags & 0x020000:
                        return False
    return True


def _rewrite_moov(path, change):
    with open(path, "rb") as f:
        data = f.read()
    pos, top = 0, []
    while pos + 8 <= len(data):
        size, kind = struct.unpack_from(">I4s", data, pos)
        if size == 1:
            size = struct.unpack_from(">Q", data, pos + 8)[0]
        elif size == 0:
            size = len(data) - pos
        top.append((kind.decode("latin-1"), pos, pos + size))
        pos += size
    moov = [n for n, box in enumerate(top) if box[0] == "moov"]
    later = [kind for kind, _, _ in top[moov[0] + 1:]] if len(moov) == 1 else []
    fragmented = "moof" in later and "mdat" not in top[:moov[0]] and _fragments_place_samples_themselves(data, top)
    if len(moov) != 1 or (any(kind in ("mdat", "moof") for kind in later) and not fragmented):
        raise ValueError("the movie box must be the only one and follow the media data, or precede fragments "
                         "placed from their own moof")
    if fragmented and any(kind in ("sidx", "mfra") for kind in later):
        raise ValueError("a fragment index would point at moved fragments")
    _, start, end = top[moov[0]]
    boxes = _parse(data, start + 8, end)
    change(boxes)
    moov_bytes = _serialize([["moov", boxes]])
    with open(path, "wb") as f:
        f.write(data[:start] + moov_bytes + data[end:])


def elst_version1(path):
    """Every version-0 edit list becomes version 1 (64-bit durations and media times)."""
    def change(boxes):
        for box in _walk(boxes, "elst"):
            body = box[1]
            if body[0] != 0:
                continue
            count = struct.unpack_from(">I", body, 4)[0]
            out = bytearray(b"\x01" + body[1:4] + struct.pack(">I", count))
            for i in range(count):
                duration, media, rate = struct.unpack_from(">IiI", body, 8 + 12 * i)
                out += struct.pack(">QqI", duration, media, rate)
            box[1] = bytes(out)
    _rewrite_moov(path, change)


def stsz_to_stz2(path):
    """Every listed sample-size table becomes a compact one: 8 bits where every size fits,
    else 16 bits where they fit, else it stays."""
    def change(boxes):
        for box in _walk(boxes, "stsz"):
            body = box[1]
            common, count = struct.unpack_from(">II", body, 4)
            if common != 0:
                continue
            sizes = struct.unpack_from(f">{count}I", body, 12)
            bits = 8 if max(sizes, default=0) < 256 else 16 if max(sizes, default=0) < 65536 else 0
            if not bits:
                continue
            packed = bytes(sizes) if bits == 8 else struct.pack(f">{count}H", *sizes)
            box[0], box[1] = "stz2", b"\x00" * 7 + bytes([bits]) + struct.pack(">I", count) + packed
    _rewrite_moov(path, change)


def edit_to_end(path):
    """Every track of a fragmented file gets the one edit that fragmenting packagers write:
    duration 0 (to the end of the media, which the movie box does not know) from the media
    time where presentation starts: the first sample's composition offset (video) or the
    encoder's priming (AAC, 1024 samples). The fragments must be placed from their own moof."""
    with open(path, "rb") as f:
        data = f.read()
    # The first composition offset of each track, from its first fragment run.
    offsets = {}
    for kind, start, end in _top_boxes(data):
        if kind != "moof":
            continue
        for traf_kind, traf in _parse(data, start + 8, end):
            if traf_kind != "traf":
                continue
            track_id, first = None, None
            for child_kind, child in traf:
                if child_kind == "tfhd":
                    track_id = struct.unpack_from(">I", child, 4)[0]
                elif child_kind == "trun" and first is None:
                    flags = struct.unpack_from(">I", child, 0)[0] & 0xFFFFFF
                    if flags & 0x800:
                        pos = 8 + (4 if flags & 0x1 else 0) + (4 if flags & 0x4 else 0)
                        pos += 4 * sum(1 for bit in (0x100, 0x200, 0x400) if flags & bit)
                        first = struct.unpack_from(">i", child, pos)[0]
            if track_id is not None and first is not None:
                offsets.setdefault(track_id, first)

    def change(boxes):
        for trak in _walk(boxes, "trak"):
            children = trak[1]
            if any(kind == "edts" for kind, _ in children):
                raise ValueError("the track has an edit list already")
            tkhd = next(body for kind, body in children if kind == "tkhd")
            track_id = struct.unpack_from(">I", tkhd, 20 if tkhd[0] == 1 else 12)[0]
            handler = next(body for kind, body in _walk(children, "hdlr"))[8:12].decode("latin-1")
            media_time = offsets.get(track_id, 0) if handler == "vide" else 1024
            elst = b"\x00\x00\x00\x00" + struct.pack(">IIiI", 1, 0, media_time, 0x10000)
            at = next(n for n, (kind, _) in enumerate(children) if kind == "mdia")
            children.insert(at, ["edts", [["elst", elst]]])
    _rewrite_moov(path, change)


def _top_boxes(data):
    pos = 0
    while pos + 8 <= len(data):
        size, kind = struct.unpack_from(">I4s", data, pos)
        if size == 1:
            size = struct.unpack_from(">Q", data, pos + 8)[0]
        elif size == 0:
            size = len(data) - pos
        if size < 8:
            return
        yield kind.decode("latin-1"), pos, pos + size
        pos += size


POST = {"elst_version1": elst_version1, "stsz_to_stz2": stsz_to_stz2, "edit_to_end": edit_to_end}
