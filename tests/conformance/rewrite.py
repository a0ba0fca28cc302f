"""Rewrites of ffmpeg's files into flavours that ffmpeg does not write itself but other
writers do: version-1 edit lists with small values, compact sample sizes (stz2). Only the
movie box changes, and only when it stands after every media data box, so that no chunk
offset moves."""

import struct

CONTAINERS = {"moov", "trak", "mdia", "minf", "stbl", "edts"}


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
    if len(moov) != 1 or any(kind in ("mdat", "moof") for kind, _, _ in top[moov[0] + 1:]):
        raise ValueError("the movie box must be the only one and follow the media data")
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


POST = {"elst_version1": elst_version1, "stsz_to_stz2": stsz_to_stz2}
