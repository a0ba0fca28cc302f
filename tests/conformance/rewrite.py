"""Rewrites of ffmpeg's files into flavours that ffmpeg does not write itself but other
writers do: version-1 edit lists with small values, compact sample sizes (stz2), PCM
tables that list packets. Only the movie box changes (and the brands of a file-type box
of the same size), and only when it stands after every media data box, so that no chunk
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


def _pcm_packets(path, frames, listed):
    """Every sound track of one frame per sample (one time row of delta 1, one common size)
    lists packets of `frames` frames instead, the last packet of each chunk holding what is
    left: its time rows give each packet its frames as ticks, its chunk rows count packets
    and its sizes are listed (`listed`) or, where every packet is whole, common. The file
    type becomes isom (an ISO file, not a QuickTime movie)."""
    def change(boxes):
        for trak in _walk(boxes, "trak"):
            stbl = next(_walk(trak[1], "stbl"), None)
            if stbl is None or not any(b[0] == "hdlr" and b[1][8:12] == b"soun" for b in _walk(trak[1], "hdlr")):
                continue
            tables = {b[0]: b for b in stbl[1]}
            stts, stsz, stsc = tables.get("stts"), tables.get("stsz"), tables.get("stsc")
            if not (stts and stsz and stsc):
                continue
            if struct.unpack_from(">III", stts[1], 4) != (1, struct.unpack_from(">I", stts[1], 8)[0], 1):
                continue
            frame_bytes, count = struct.unpack_from(">II", stsz[1], 4)
            if frame_bytes == 0:
                continue
            rows = [struct.unpack_from(">III", stsc[1], 8 + 12 * i) for i in range(struct.unpack_from(">I", stsc[1], 4)[0])]
            chunks = struct.unpack_from(">I", tables.get("stco", tables.get("co64"))[1], 4)[0]
            per_chunk = []
            for i, (first, samples, _) in enumerate(rows):
                end = rows[i + 1][0] if i + 1 < len(rows) else chunks + 1
                per_chunk += [samples] * (end - first)
            # Samples past the chunks the rows describe have none: the table ends with them.
            packets, left = [], count
            for samples in per_chunk:
                samples = min(samples, left)
                left -= samples
                packets.append([frames] * (samples // frames) + ([samples % frames] if samples % frames else []))
            new_rows = []
            for chunk, ps in enumerate(packets, 1):
                if not new_rows or new_rows[-1][1] != len(ps):
                    new_rows.append((chunk, len(ps), 1))
            durations = [f for ps in packets for f in ps]
            time_rows = []
            for f in durations:
                if time_rows and time_rows[-1][1] == f:
                    time_rows[-1][0] += 1
                else:
                    time_rows.append([1, f])
            stts[1] = stts[1][:4] + struct.pack(">I", len(time_rows)) + b"".join(struct.pack(">II", *r) for r in time_rows)
            stsc[1] = stsc[1][:4] + struct.pack(">I", len(new_rows)) + b"".join(struct.pack(">III", *r) for r in new_rows)
            if listed or len(set(durations)) > 1:
                stsz[1] = stsz[1][:4] + struct.pack(">II", 0, len(durations)) + b"".join(
                    struct.pack(">I", f * frame_bytes) for f in durations)
            else:
                stsz[1] = stsz[1][:4] + struct.pack(">II", frames * frame_bytes, len(durations))
    _rewrite_moov(path, change)
    with open(path, "r+b") as f:
        size, kind = struct.unpack(">I4s", f.read(8))
        if kind == b"ftyp" and size >= 16:
            f.write(b"isom" + struct.pack(">I", 512) + b"isom" * ((size - 16) // 4))


def pcm_packets_listed(path):
    """PCM packets of 4,410 frames (0.1 s at 44.1 kHz) with listed sizes."""
    _pcm_packets(path, 4410, True)


def pcm_packets_common(path):
    """PCM packets of 800 frames with one common size (every chunk a whole number of them)."""
    _pcm_packets(path, 800, False)


def pcm_packets_stz2(path):
    """PCM packets of 100 frames whose sizes are listed in a compact (stz2) table."""
    _pcm_packets(path, 100, True)
    stsz_to_stz2(path)


POST = {"elst_version1": elst_version1, "stsz_to_stz2": stsz_to_stz2, "pcm_packets_listed": pcm_packets_listed,
        "pcm_packets_common": pcm_packets_common, "pcm_packets_stz2": pcm_packets_stz2}
