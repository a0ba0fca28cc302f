"""Rewrites of ffmpeg's files into flavours that ffmpeg does not write itself but other
writers do: version-1 edit lists with small values, compact sample sizes (stz2), AC-3 and
E-AC-3 in an mp4a entry, HE-AAC v2 configurations, brands of streaming packagers, edits of
duration 0 in fragmented files, PCM tables that list packets, a large composition delay
skipped by the edit list, camera metadata tracks (gpmd, camm, mebx). Only the movie box changes (and the brands of a file-type box of
the same size), and only when it stands after every media data box, or before fragments
whose data offsets count from their own moof, so that no sample moves."""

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


def _esds(object_type, info=b""):
    """An esds box of the object type, with decoder-specific information when given."""
    info_descriptor = bytes([5, len(info)]) + info if info else b""
    config = bytes([4, 13 + len(info_descriptor), object_type, 0x15]) + b"\x00" * 11 + info_descriptor
    es = bytes([3, 3 + len(config) + 3]) + b"\x00\x01\x00" + config + b"\x06\x01\x02"
    return struct.pack(">I4s", 12 + len(es), b"esds") + b"\x00" * 4 + es


def _rewrite_sound_entries(path, change):
    """change(entry type, 28 bytes of sound description, children bytes) -> (type, children) or None."""
    def walk(boxes):
        for box in _walk(boxes, "stsd"):
            body = box[1]
            size, kind = struct.unpack_from(">I4s", body, 8)
            if size < 36 or 8 + size > len(body):
                continue
            entry = body[8:8 + size]
            done = change(kind.decode("latin-1"), entry[8:36], entry[36:])
            if done:
                kind, children = done
                new_entry = struct.pack(">I4s", 36 + len(children), kind.encode("latin-1")) + entry[8:36] + children
                box[1] = body[:8] + new_entry + body[8 + size:]
    _rewrite_moov(path, walk)


def ac3_in_esds(path):
    """AC-3 and E-AC-3 entries (ac-3/dac3, ec-3/dec3) become mp4a entries whose esds names the codec by its object
    type (0xA5, 0xA6), as some writers do."""
    def change(kind, description, children):
        if kind == "ac-3":
            return "mp4a", _esds(0xA5)
        if kind == "ec-3":
            return "mp4a", _esds(0xA6)
        return None
    _rewrite_sound_entries(path, change)


def _bits(fields):
    value, count = 0, 0
    for field, width in fields:
        value, count = value << width | field, count + width
    pad = -count % 8
    return (value << pad).to_bytes((count + pad) // 8, "big")


def _descriptor(data, pos):
    """(tag, payload start, payload end) of the descriptor at pos (expandable length)."""
    tag, pos, length = data[pos], pos + 1, 0
    for _ in range(4):
        length, pos = length << 7 | data[pos] & 0x7F, pos + 1
        if not data[pos - 1] & 0x80:
            break
    return tag, pos, pos + length


def _decoder_specific_info(descriptors):
    tag, start, _ = _descriptor(descriptors, 0)
    if tag != 3:
        return b""
    tag, start, _ = _descriptor(descriptors, start + 3)
    if tag != 4:
        return b""
    tag, start, end = _descriptor(descriptors, start + 13)
    return descriptors[start:end] if tag == 5 else b""


def he_aac_v2(path):
    """The AudioSpecificConfig of every mono AAC LC entry signals SBR and parametric stereo backward-compatibly (sync
    extensions 0x2B7 and 0x548 behind the LC core), as HE-AAC v2 encoders write it."""
    def change(kind, description, children):
        if kind != "mp4a" or b"esds" not in children:
            return None
        at = children.index(b"esds") - 4
        esds_size = struct.unpack_from(">I", children, at)[0]
        info = _decoder_specific_info(children[at + 12:at + esds_size])
        if len(info) < 2 or info[0] >> 3 != 2 or (info[1] >> 3 & 0x0F) != 1:
            return None
        first = (info[0] & 0x07) << 1 | info[1] >> 7
        config = _bits([(2, 5), (first, 4), (1, 4), (0, 3), (0x2B7, 11), (5, 5), (1, 1), (max(first - 3, 0), 4),
                        (0x548, 11), (1, 1)])
        return kind, children[:at] + _esds(0x40, config) + children[at + esds_size:]
    _rewrite_sound_entries(path, change)


def _rewrite_brands(path, major, compatible):
    """The ftyp at the start of the file gets these brands; it must hold as many compatible brands already."""
    with open(path, "r+b") as f:
        head = f.read(8)
        size, kind = struct.unpack(">I4s", head)
        if kind != b"ftyp" or size != 16 + 4 * len(compatible):
            raise ValueError("the file must start with an ftyp of as many compatible brands")
        f.seek(8)
        f.write(major.encode("latin-1"))
        f.seek(16)
        f.write(b"".join(b.encode("latin-1") for b in compatible))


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


def ctts_delay(path, seconds=3):
    """Every video track with composition offsets gets a delay of `seconds` more: each ctts
    offset and the media time of its edit that plays media grow by as many media ticks, so
    the edit still starts at the first presented picture, now seconds into the media."""
    def change(boxes):
        for trak in _walk(boxes, "trak"):
            children = trak[1]
            if next(body for kind, body in _walk(children, "hdlr"))[8:12] != b"vide":
                continue
            ctts = next(_walk(children, "ctts"), None)
            elst = next(_walk(children, "elst"), None)
            if ctts is None or elst is None or elst[1][0] != 0:
                raise ValueError("a video track needs a ctts and a version-0 edit list")
            mdhd = next(body for kind, body in _walk(children, "mdhd"))
            delay = seconds * struct.unpack_from(">I", mdhd, 20 if mdhd[0] == 1 else 12)[0]
            body = ctts[1]
            count = struct.unpack_from(">I", body, 4)[0]
            rows = [struct.unpack_from(">Ii", body, 8 + 8 * i) for i in range(count)]
            ctts[1] = body[:8] + b"".join(struct.pack(">Ii", n, offset + delay) for n, offset in rows)
            body = elst[1]
            count = struct.unpack_from(">I", body, 4)[0]
            out = bytearray(body[:8])
            for i in range(count):
                duration, media, rate = struct.unpack_from(">IiI", body, 8 + 12 * i)
                out += struct.pack(">IiI", duration, media + delay if media != -1 else media, rate)
            elst[1] = bytes(out)
    _rewrite_moov(path, change)


def _video_traks(boxes):
    for trak in _walk(boxes, "trak"):
        if next(body for kind, body in _walk(trak[1], "hdlr"))[8:12] == b"vide":
            yield trak


def rap_groups(path):
    """Every video track's sync samples after the first become members of a `rap ` sample
    group instead (sgpd and sbgp, as writers of open-GOP HEVC mark CRA pictures), the sync
    table keeping only the first."""
    def change(boxes):
        for trak in _video_traks(boxes):
            stbl = next(_walk(trak[1], "stbl"))
            stss = next((box for box in stbl[1] if box[0] == "stss"), None)
            stsz = next(box for box in stbl[1] if box[0] in ("stsz", "stz2"))
            if stss is None:
                raise ValueError("a video track needs a sync table")
            count = struct.unpack_from(">I", stss[1], 4)[0]
            numbers = struct.unpack_from(f">{count}I", stss[1], 8)
            samples = struct.unpack_from(">I", stsz[1], 8)[0]
            stss[1] = stss[1][:4] + struct.pack(">II", 1, numbers[0])
            rows, done = [], 0
            for number in numbers[1:]:
                if number - 1 > done:
                    rows.append((number - 1 - done, 0))
                rows.append((1, 1))
                done = number
            if samples > done:
                rows.append((samples - done, 0))
            sgpd = b"\x01\x00\x00\x00rap " + struct.pack(">II", 1, 1) + b"\x00"  # leading pictures not counted
            sbgp = b"\x00\x00\x00\x00rap " + struct.pack(">I", len(rows)) + b"".join(
                struct.pack(">II", n, d) for n, d in rows)
            stbl[1] += [["sgpd", sgpd], ["sbgp", sbgp]]
    _rewrite_moov(path, change)


def two_descriptions(path):
    """Every video track gets a second sample description, a copy of the first, which the
    chunks from the middle of the track on name (as a stream whose parameters change)."""
    def change(boxes):
        for trak in _video_traks(boxes):
            stbl = next(_walk(trak[1], "stbl"))
            stsd = next(box for box in stbl[1] if box[0] == "stsd")
            stsc = next(box for box in stbl[1] if box[0] == "stsc")
            stco = next(box for box in stbl[1] if box[0] in ("stco", "co64"))
            entry_size = struct.unpack_from(">I", stsd[1], 8)[0]
            entry = stsd[1][8:8 + entry_size]
            stsd[1] = stsd[1][:4] + struct.pack(">I", 2) + entry + entry
            chunks = struct.unpack_from(">I", stco[1], 4)[0]
            count = struct.unpack_from(">I", stsc[1], 4)[0]
            rows = [list(struct.unpack_from(">III", stsc[1], 8 + 12 * i)) for i in range(count)]
            middle = chunks // 2 + 1
            if middle < 2:
                raise ValueError("a video track needs two chunks")
            before = [r for r in rows if r[0] < middle]
            after = [[r[0], r[1], 2] for r in rows if r[0] > middle]
            at = [r for r in rows if r[0] == middle] or [[middle, before[-1][1], 1]]
            rows = before + [[middle, at[0][1], 2]] + after
            stsc[1] = stsc[1][:4] + struct.pack(">I", len(rows)) + b"".join(struct.pack(">III", *r) for r in rows)
    _rewrite_moov(path, change)


def tfdt_offset(path, seconds=70):
    """Every track fragment's decode time (tfdt) starts `seconds` later, as a live stream
    joined late has it; the boxes keep their sizes, so nothing moves."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    top = list(_top_boxes(data))
    moov = next((start, end) for kind, start, end in top if kind == "moov")
    timescales = {}
    for trak in _walk(_parse(data, moov[0] + 8, moov[1]), "trak"):
        tkhd = next(body for kind, body in _walk(trak[1], "tkhd"))
        mdhd = next(body for kind, body in _walk(trak[1], "mdhd"))
        track_id = struct.unpack_from(">I", tkhd, 20 if tkhd[0] == 1 else 12)[0]
        timescales[track_id] = struct.unpack_from(">I", mdhd, 20 if mdhd[0] == 1 else 12)[0]
    changed = 0
    for kind, start, end in top:
        if kind != "moof":
            continue
        pos = start + 8
        while pos + 8 <= end:
            size, child = struct.unpack_from(">I4s", data, pos)
            if child == b"traf":
                inner, track_id = pos + 8, None
                while inner + 8 <= pos + size:
                    box_size, box = struct.unpack_from(">I4s", data, inner)
                    if box == b"tfhd":
                        track_id = struct.unpack_from(">I", data, inner + 12)[0]
                    elif box == b"tfdt" and track_id in timescales:
                        shift = seconds * timescales[track_id]
                        if data[inner + 8] == 1:
                            struct.pack_into(">Q", data, inner + 12, struct.unpack_from(">Q", data, inner + 12)[0] + shift)
                        else:
                            struct.pack_into(">I", data, inner + 12, struct.unpack_from(">I", data, inner + 12)[0] + shift)
                        changed += 1
                    inner += box_size
            pos += size
    if not changed:
        raise ValueError("no tfdt to move")
    with open(path, "wb") as f:
        f.write(bytes(data))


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


POST = {
    "elst_version1": elst_version1,
    "stsz_to_stz2": stsz_to_stz2,
    "edit_to_end": edit_to_end,
    "pcm_packets_listed": pcm_packets_listed,
    "pcm_packets_common": pcm_packets_common,
    "pcm_packets_stz2": pcm_packets_stz2,
    "ac3_in_esds": ac3_in_esds,
    "he_aac_v2": he_aac_v2,
    "ctts_delay": ctts_delay,
    "rap_groups": rap_groups,
    "two_descriptions": two_descriptions,
    "tfdt_70s": tfdt_offset,
    "dash_brands": lambda path: _rewrite_brands(path, "iso5", ["iso5", "iso6", "dash"]),
    "cmaf_brands": lambda path: _rewrite_brands(path, "cmfc", ["cmfc", "cmfv", "cmfa"]),
    "smooth_brands": lambda path: _rewrite_brands(path, "msdh", ["msdh", "msix", "piff"]),
    # HDR10's mastering display (Display P3, 0.005 to 1000 cd/m²) and light levels.
    "hdr10_boxes": lambda path: add_picture_boxes(path, [
        ["mdcv", struct.pack(">8H2I", 13250, 34500, 7500, 3000, 34000, 16000, 15635, 16450, 10000000, 50)],
        ["clli", struct.pack(">2H", 1000, 400)]]),
}


def add_picture_boxes(path, added):
    """Appends boxes ([type, payload bytes] each) to the children of every visual sample
    entry (avc1, hvc1 ...): mdcv, clli, clap, st3d and Dolby Vision configurations, which
    ffmpeg does not write."""
    def change(boxes):
        for box in _walk(boxes, "stsd"):
            body = box[1]
            size, kind = struct.unpack_from(">I4s", body, 8)
            if kind.decode("latin-1") not in ("avc1", "avc3", "hvc1", "hev1", "av01", "vp09") or 8 + size > len(body):
                continue
            extra = _serialize(added)
            entry = struct.pack(">I", size + len(extra)) + body[12:8 + size] + extra
            box[1] = body[:8] + entry + body[8 + size:]
    _rewrite_moov(path, change)


def add_track_boxes(path, added):
    """Appends boxes ([type, payload bytes] each) to every trak, as the spherical video V1
    uuid box sits there (ffmpeg writes none)."""
    def change(boxes):
        for trak in _walk(boxes, "trak"):
            trak[1] = trak[1] + [list(box) for box in added]
    _rewrite_moov(path, change)


SPHERICAL_V1_UUID = bytes.fromhex("ffcc8263f8554a938814587a02521fdd")


def spherical_v1_xml(stereo_mode="top-bottom"):
    """The V1 uuid payload as the spatial media tools write it."""
    xml = ('<?xml version="1.0"?><rdf:SphericalVideo\n'
           'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"\n'
           'xmlns:GSpherical="http://ns.google.com/videos/1.0/spherical/">'
           '<GSpherical:Spherical>true</GSpherical:Spherical>'
           '<GSpherical:Stitched>true</GSpherical:Stitched>'
           '<GSpherical:StitchingSoftware>Spherical Metadata Tool</GSpherical:StitchingSoftware>'
           '<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>'
           '<GSpherical:StereoMode>%s</GSpherical:StereoMode>'
           '</rdf:SphericalVideo>' % stereo_mode)
    return SPHERICAL_V1_UUID + xml.encode()


def add_ilst_items(path, added):
    """Appends items ([type, payload bytes] each) to every udta/meta/ilst, as other writers
    add them (the gapless iTunSMPB free-form item among them)."""
    def change(boxes):
        for udta in _walk(boxes, "udta"):
            children = _parse(udta[1], 0, len(udta[1]))
            for meta in children:
                if meta[0] != "meta":
                    continue
                items = _parse(meta[1], 4, len(meta[1]))
                for child in items:
                    if child[0] == "ilst":
                        child[1] = child[1] + _serialize(added)
                meta[1] = meta[1][:4] + _serialize(items)
            udta[1] = _serialize(children)
    _rewrite_moov(path, change)


def _text_to_timed_metadata(path, entry_format, extra=b""):
    """The text track becomes a timed-metadata track of `entry_format` over the same samples,
    as cameras write them: handler meta and a sample entry holding nothing but `extra`."""
    def change(boxes):
        for trak in _walk(boxes, "trak"):
            hdlrs = list(_walk(trak[1], "hdlr"))
            if not hdlrs or hdlrs[0][1][8:12] not in (b"sbtl", b"text"):
                continue
            hdlrs[0][1] = hdlrs[0][1][:8] + b"meta" + hdlrs[0][1][12:]
            for stsd in _walk(trak[1], "stsd"):
                entry = entry_format + bytes(6) + struct.pack(">H", 1) + extra
                stsd[1] = stsd[1][:4] + struct.pack(">I", 1) + struct.pack(">I", 4 + len(entry)) + entry
    _rewrite_moov(path, change)


def text_to_gpmd(path):
    _text_to_timed_metadata(path, b"gpmd")


def text_to_camm(path):
    _text_to_timed_metadata(path, b"camm")


def text_to_mebx(path):
    """With a key table of one key, as QuickTime metadata tracks carry it."""
    key = _serialize([["keyd", b"mdta" + b"com.apple.quicktime.location.ISO6709"], ["dtyp", struct.pack(">II", 0, 1)]])
    keys = _serialize([["keys", struct.pack(">I4s", 8 + len(key), b"\x00\x00\x00\x01") + key]])
    _text_to_timed_metadata(path, b"mebx", keys)


POST.update({"text_to_gpmd": text_to_gpmd, "text_to_camm": text_to_camm, "text_to_mebx": text_to_mebx})
