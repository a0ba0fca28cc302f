// Builds the facts of an open file from its context and track records, once, and reads
// a chapter-track title when it is asked for. Reading moves the stream; every block read
// positions it itself.
#include "plugin/file_facts.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "boxes/mdhd.h"
#include "boxes/mdia.h"
#include "boxes/minf.h"
#include "boxes/moov.h"
#include "boxes/mvhd.h"
#include "boxes/sample_index.h"
#include "boxes/stbl.h"
#include "boxes/stream_facts.h"
#include "boxes/time_units.h"
#include "boxes/trak.h"
#include "codecs/codec_tags.h"
#include "demux/mp3_header.h"
#include "io/fourcc.h"
#include "io/mm_stream_reader.h"

namespace {

// Bytes of a chapter sample read for its title: a 16-bit length and the text.
const unsigned int kMaxChapterTitleBytes = 2 + 1024;

// mdhd's packed ISO 639-2/T code (three letters less 0x60, 5 bits each); values below
// 0x400 are Macintosh language codes.
std::string LanguageOf(unsigned int packed) {
    // The position in the table is the language code, so 0 gives "eng" and 11 gives "jpn"; entries
    // must not be reordered.
    static const char* const kMacLanguages[] = {"eng", "fra", "deu", "ita", "nld", "swe", "spa", "dan",
                                                "por", "nor", "heb", "jpn", "ara", "fin", "ell", "isl",
                                                "mlt", "tur", "hrv", "zho", "urd", "hin", "tha", "kor"};
    // Codes from 24 up to 0x3FF have no entry and give an empty string.
    if (packed < 0x400) return packed < sizeof(kMacLanguages) / sizeof(kMacLanguages[0]) ? kMacLanguages[packed] : "";
    std::string code;
    // Takes the letters from the highest five bits down: 0x15C7 holds 5, 14 and 7, which become
    // "eng".
    for (int shift = 10; shift >= 0; shift -= 5) {
        unsigned int letter = (packed >> shift & 0x1F) + 0x60;
        // Five bits can also hold 0 or 27 to 31, which are no letters; one such value voids the
        // whole code.
        if (letter < 'a' || letter > 'z') return "";
        code += static_cast<char>(letter);
    }
    return code;
}

// The clockwise rotation a matrix applies, to the nearest quarter turn.
void RotationOf(const int (&m)[9], int* degrees, bool* flipped) {
    // The entries are 16.16 fixed point, so 65536 is 1.0. The four taken here form the 2x2 part; a
    // negative determinant means the picture is mirrored.
    double a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[3] / 65536.0, d = m[4] / 65536.0;
    *flipped = a * d - b * c < 0;
    // A mirrored picture is rotated as its unmirrored first row says.
    double angle = std::atan2(b, a) * 180.0 / M_PI;
    // The double modulo below brings negative turns into range. A first row of (0, -1) has the
    // angle -90, so quarter is -1, and (-1 + 4) % 4 = 3 gives 270 degrees.
    long quarter = std::lround(angle / 90.0);
    *degrees = static_cast<int>(((quarter % 4) + 4) % 4 * 90);
}

// A frame count as hh:mm:ss:ff; drop-frame counts skip frame numbers as NTSC does.
std::string TimecodeText(unsigned long long frame, const TimecodeEntry& entry) {
    unsigned int fps = entry.nFrames;
    // A rate of 0 would divide by zero below, so it yields no timecode.
    if (fps == 0) return {};
    bool drop = entry.nFlags & 1;
    // Renumbering applies to multiples of 30 frames. Other rates keep the plain count, though the
    // flag still selects the ';' separator.
    if (drop && fps % 30 == 0) {
        // At 30 frames, 2 numbers are skipped in nine of every ten minutes, which leaves 18000 -
        // 18 = 17982 real frames in ten minutes. At 60 both figures double.
        unsigned long long dropFrames = fps / 30 * 2, perTenMinutes = fps / 30 * 17982ULL;
        unsigned long long tens = frame / perTenMinutes, rest = frame % perTenMinutes;
        // Adds the skipped numbers back, so that the plain division below gives the right fields.
        // At 30, frame 1799 stays and reads 00:00:59;29; frame 1800 has (1800 - 2) / 1798 = 1
        // minute passed, becomes 1802 and reads 00:01:00;02. Frame 17982 gains 18 and reads
        // 00:10:00;00.
        frame +=
            9 * dropFrames * tens + (rest > dropFrames ? dropFrames * ((rest - dropFrames) / (perTenMinutes / 10)) : 0);
    }
    unsigned long long hours = frame / (3600ULL * fps);
    // This flag makes the count wrap at midnight; without it the hours run on past 23.
    if (entry.nFlags & 2) hours %= 24;
    char text[96];
    std::snprintf(text, sizeof(text), "%02llu:%02llu:%02llu%c%02llu", hours, frame / (60ULL * fps) % 60,
                  frame / fps % 60, drop ? ';' : ':', frame % fps);
    return text;
}

// Reads up to size bytes at an absolute offset and leaves the stream behind them. The result is
// empty for a missing reader, a negative offset or a range past a known file end, and may be
// shorter than asked after a partial read, so callers check its length.
std::vector<unsigned char> ReadAt(Mp4Demux* demux, long long offset, unsigned int size) {
    std::vector<unsigned char> bytes;
    mmStreamReader* reader = demux->GetReader();
    // A file size of 0 or less counts as unknown and skips the end check.
    if (!reader || offset < 0 || (demux->GetFileSize() > 0 && offset + size > demux->GetFileSize())) return bytes;
    bytes.resize(size);
    reader->SetPos(offset);
    // A failed read may answer with a count it never delivered.
    unsigned int got = size ? reader->GetData(bytes.data(), size) : 0;
    bytes.resize(std::min(got, size));
    return bytes;
}

// MPEG audio in an MP4 file: its sample entry says 2 channels whatever the stream holds,
// and it has no configuration; the first frame's header says. 0 when it cannot be read.
int FirstFrameChannels(Mp4Demux* demux, BoxTRAK* track) {
    SampleFacts first;
    BoxSTBL* tables = TablesOf(track);
    // The order of the tests matters: first holds a sample only once Get has answered 1, so its
    // size is looked at last. An MPEG audio frame header takes 4 bytes.
    if (!tables || tables->Index().Get(0, &first, 1, demux->GetFileSize()) != 1 || first.nSize < 4) return 0;
    std::vector<unsigned char> bytes = ReadAt(demux, first.llOffset, 4);
    return bytes.size() == 4 ? Mp3FrameChannels(bytes.data(), 4) : 0;
}

// The first sample of a timecode track is the frame number the track starts at.
std::string StartTimecode(Mp4Demux* demux, BoxTRAK* track, const TimecodeEntry& entry) {
    SampleFacts first;
    BoxSTBL* tables = TablesOf(track);
    // The frame number is a 32-bit big-endian value, so a sample of fewer than 4 bytes holds none.
    if (!tables || tables->Index().Get(0, &first, 1, demux->GetFileSize()) != 1 || first.nSize < 4) return {};
    std::vector<unsigned char> bytes = ReadAt(demux, first.llOffset, 4);
    if (bytes.size() != 4) return {};
    // The first byte is widened before its shift, because as an int a value of 0x80 or more would
    // run into the sign bit. The bytes 00 00 07 08 give frame 1800.
    unsigned long long frame =
        static_cast<unsigned long long>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    return TimecodeText(frame, entry);
}

// A text sample: 16-bit length, then UTF-8 (or UTF-16 after a byte-order mark).
std::string ChapterTitle(const std::vector<unsigned char>& sample) {
    if (sample.size() < 2) return {};
    // The stated length is capped at the bytes present. As at most kMaxChapterTitleBytes are read,
    // a longer title ends after 1024 bytes.
    size_t length = std::min<size_t>(static_cast<size_t>(sample[0]) << 8 | sample[1], sample.size() - 2);
    const unsigned char* text = sample.data() + 2;
    if (length >= 2 && text[0] == 0xFE && text[1] == 0xFF) {
        std::string utf8;
        // Starts behind the byte-order mark; the i + 1 test ignores an odd byte at the end.
        for (size_t i = 2; i + 1 < length; i += 2) {
            unsigned int unit = static_cast<unsigned int>(text[i]) << 8 | text[i + 1];
            // Surrogate pairs are rare in titles; a lone surrogate becomes '?'.
            if (unit >= 0xD800 && unit < 0xE000) unit = '?';
            // Each unit becomes one to three UTF-8 bytes by its size: 0xE9 takes two, C3 A9, and
            // 0x20AC takes three, E2 82 AC.
            if (unit < 0x80) {
                utf8 += static_cast<char>(unit);
            } else if (unit < 0x800) {
                utf8 += static_cast<char>(0xC0 | unit >> 6);
                utf8 += static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | unit >> 12);
                utf8 += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
                utf8 += static_cast<char>(0x80 | (unit & 0x3F));
            }
        }
        return utf8;
    }
    return std::string(reinterpret_cast<const char*>(text), length);
}

// Euclid's algorithm. The result is 0 only when both arguments are 0, so a caller that divides by
// it must pass at least one that is not.
unsigned long long GreatestDivisor(unsigned long long a, unsigned long long b) {
    while (b) {
        unsigned long long rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// width x pixel width : height x pixel height, reduced.
void DisplayAspect(const Mp4Context::TRACK& track, TrackFacts* out) {
    // Without a picture size both numbers keep their 0, the mark of an unknown aspect.
    if (track.m_nWidth <= 0 || track.m_nHeight <= 0) return;
    const PixelAspect& pixel = track.m_stPicture.stAspect;
    // A missing pixel aspect counts as square pixels. This also keeps both products, and so the
    // divisor, above 0.
    unsigned long long h = pixel.nHorizontal ? pixel.nHorizontal : 1, v = pixel.nVertical ? pixel.nVertical : 1;
    unsigned long long num = static_cast<unsigned long long>(track.m_nWidth) * h;
    unsigned long long den = static_cast<unsigned long long>(track.m_nHeight) * v;
    // 720 x 576 with pixels of 64:45 gives 46080 and 25920; their divisor 2880 reduces them to
    // 16:9.
    unsigned long long divisor = GreatestDivisor(num, den);
    num /= divisor;
    den /= divisor;
    // The products are 64 bits wide while the fields hold 32. A ratio still too large after
    // reducing is left at 0 rather than truncated.
    if (num > UINT_MAX || den > UINT_MAX) return;
    out->nDisplayAspectNum = static_cast<unsigned int>(num);
    out->nDisplayAspectDen = static_cast<unsigned int>(den);
}

// Where both say it, the colr box and the parameter set must name the same colour.
bool ColourDisagrees(const ColourDescription& box, const VideoSignal& vui) {
    // A negative value means the source does not state the field. Primaries stand for the whole
    // triple here: if either side lacks them, transfer and matrix are not compared.
    if (box.nPrimaries >= 0 && vui.nPrimaries >= 0 &&
        (box.nPrimaries != vui.nPrimaries || box.nTransfer != vui.nTransfer || box.nMatrix != vui.nMatrix))
        return true;
    // The range is judged on its own, so two sources can agree on the colours and still disagree
    // here.
    return box.nFullRange >= 0 && vui.nFullRange >= 0 && box.nFullRange != vui.nFullRange;
}

// Tries the sources from the most explicit to the least: a box that places its channels, the
// parsed configuration layout, the AAC configuration, a box that names no places, and last the
// bare channel count. Each layout carries the code of its source, which BuildTrack tests
// afterwards.
ChannelLayout LayoutOf(const Mp4Context::TRACK& track, const CodecProfile& codec, MP4_FILE_MODE fileMode) {
    if (track.m_stBoxLayout.dwSource && track.m_stBoxLayout.llMask) return track.m_stBoxLayout;
    if (track.m_stConfigLayout.dwSource) return track.m_stConfigLayout;
    // Parametric stereo makes a stereo pair of its mono core (HE-AAC v2).
    if (codec.dwConfig == FourCC("esds") && codec.bPs && codec.nChannelConfig == 1)
        return {FourCC("esds"), channel::kFL | channel::kFR, 2};
    // Channel configuration 0 means the channels are described by a program config element in the
    // extra data, so the mask comes from there.
    if (codec.dwConfig == FourCC("esds") && codec.nChannelConfig >= 0) {
        unsigned long long mask =
            codec.nChannelConfig > 0
                ? AacChannelMask(codec.nChannelConfig)
                : AacProgramConfigMask(track.m_pExtraData[0].get(), static_cast<size_t>(track.m_nExtraDataSize[0]));
        // One bit stands for one speaker, so the number of set bits is the channel count. A mask
        // of 0 means the configuration was not understood, and the weaker sources below get their
        // turn.
        if (mask) return {FourCC("esds"), mask, static_cast<int>(std::bitset<64>(mask).count())};
    }
    // Here the box has no mask: it was passed over at the top so that a configuration with real
    // positions could win.
    if (track.m_stBoxLayout.dwSource) return track.m_stBoxLayout;
    // The rest name their channels by count: lossless codecs by their own order, any
    // codec's one or two channels as mono or stereo.
    const int channels = StreamChannels(track, fileMode);
    const unsigned int format = StreamFormat(track);
    unsigned long long mask = format == FourCC("alac")   ? AlacChannelMask(channels)
                              : format == FourCC("fLaC") ? FlacChannelMask(channels)
                              : channels == 1            ? channel::kFC
                              : channels == 2            ? channel::kFL | channel::kFR
                                                         : 0;
    // More than two channels of a format without an order of its own cannot be placed, so the
    // layout stays empty.
    if (!mask) return {};
    return {format == FourCC("alac")   ? FourCC("alac")
            : format == FourCC("fLaC") ? FourCC("dfLa")
                                       : FourCC("stsd"),
            mask, channels};
}

// A sound track's edit list that skips the encoder's priming at its start and plays
// less than the media at its end: one edit playing media, an empty one before it at most.
void Gapless(const Mp4Context::TRACK& track, BoxTRAK* box, unsigned int movieTimescale, TrackFacts* out) {
    // Uses out->llMediaDuration, which must be filled in before the call. Each early return leaves
    // priming and padding at -1, unknown.
    const std::vector<tagElstItem>& edits = box->ListedEdits();
    int rate = track.m_nConfigSampleRate > 0 ? track.m_nConfigSampleRate : track.m_nSampleRate;
    // Besides selecting sound tracks, this keeps both timescales above 0 for the divisions below.
    if (track.m_dwHandler != FourCC("soun") || edits.empty() || edits.size() > 2 || rate <= 0 ||
        track.m_nTimescale <= 0 || movieTimescale == 0)
        return;
    const tagElstItem& played = edits.back();
    // With one edit, front and back are the same and it must play media. With two, the first must
    // be empty, marked by media time -1; other edit lists say nothing about priming.
    if (played.m_llMediaTime < 0 || (edits.size() == 2 && edits.front().m_llMediaTime != -1)) return;
    // Media ticks and samples can differ: with a timescale of 22050 and a configured rate of
    // 44100, each tick is two samples.
    const double toSamples = static_cast<double>(rate) / track.m_nTimescale;
    out->llPrimingSamples = std::llround(static_cast<double>(played.m_llMediaTime) * toSamples);
    // An edit's length is in movie ticks but its media time is in media ticks, so the length is
    // converted first. At a movie timescale of 600 and a media timescale of 44100, a length of 600
    // becomes 44100.
    const double playedTicks = static_cast<double>(played.m_llSegmentDuration) * track.m_nTimescale / movieTimescale;
    // What the media holds beyond the skipped start and the played part. A duration of 47104, a
    // media time of 2112 and 44100 played ticks leave 892. As 892 * 600 exceeds 44100, that is
    // padding; a rest of 50 gives 30000, less than one movie tick, and counts as 0.
    const double rest =
        static_cast<double>(out->llMediaDuration) - static_cast<double>(played.m_llMediaTime) - playedTicks;
    // The movie timescale rounds the edit's length: a remainder under a tick of it is none.
    out->llPaddingSamples = rest * movieTimescale > track.m_nTimescale ? std::llround(rest * toSamples) : 0;
}

// Turns an IV size into its bit in nFittingIvSizes. A size other than 0, 8 or 16 has no bit and
// therefore never fits.
unsigned int IvSizeBit(unsigned int size) { return size == 0 ? 1u : size == 8 ? 2u : size == 16 ? 4u : 0u; }

// The first way in which a protected track's IV boxes disagree with each other, its
// samples or the IV size tenc names; empty when they agree.
std::string EncryptionDisagreement(const TrackFacts& track, const SampleEncryptionBoxes& table,
                                   const FragmentEncryption& fragments) {
    // The checks run in order and the first that fails supplies the text, so moving one changes
    // what is reported for a track with several disagreements. track must already hold its
    // encryption defaults and its sample summary.
    const TrackEncryption& tenc = track.stEncryption;
    if (!tenc.bPresent) return "the protected sample entry has no tenc box";
    // With an IV size of 0, or samples unprotected by default, no IV per sample is expected, and
    // the missing-box checks do not apply.
    const bool perSampleIv = tenc.bProtected && tenc.nIvSize > 0;
    if (!table.bSenc && !table.bSaiz && fragments.nWithSenc == 0 && fragments.nWithSaiz == 0 && perSampleIv)
        return "no senc or saiz box: the samples' IVs are nowhere";
    // The sample table's senc covers the movie box's samples; each fragment's its own.
    const unsigned long long movieSamples =
        track.stSamples.nSamples > fragments.llAllRunSamples ? track.stSamples.nSamples - fragments.llAllRunSamples : 0;
    // Fragment samples are taken out of the total first: with 500 samples, 300 of them in
    // fragments, the movie's senc must give 200.
    if (table.bSenc && table.nSencSamples != movieSamples)
        return "senc gives " + std::to_string(table.nSencSamples) + " samples, the movie box has " +
               std::to_string(movieSamples);
    const unsigned int bare = fragments.nFragments - std::max(fragments.nWithSenc, fragments.nWithSaiz);
    if (perSampleIv && bare > 0)
        return std::to_string(bare) + " of " + std::to_string(fragments.nFragments) +
               " track fragments have no senc or saiz: their samples' IVs are nowhere";
    // Comparing saiz with senc makes sense only where both exist; a track may carry its sample
    // information with either one alone.
    if (table.bSenc && table.bSaiz && table.nSaizSamples != table.nSencSamples)
        return "saiz gives " + std::to_string(table.nSaizSamples) + " samples, senc " +
               std::to_string(table.nSencSamples);
    // Equal sample counts can still hide different entry sizes, so the byte totals are compared as
    // well.
    if (table.bSenc && table.bSaiz && table.llSaizBytes != static_cast<unsigned long long>(table.llSencBytes))
        return "saiz sizes add up to " + std::to_string(table.llSaizBytes) + " bytes, senc holds " +
               std::to_string(table.llSencBytes);
    if (table.bSaiz && !table.bSaio) return "saiz without saio: the information has no place";
    // The offsets are compared only when saio has a single entry, which then has to name the start
    // of senc's data. A negative data offset means it is unknown; testing that first keeps the
    // cast to unsigned meaningful.
    if (table.bSenc && table.bSaio && table.llSencDataOffset >= 0 && table.nSaioEntries == 1 &&
        table.llSaioFirst != static_cast<unsigned long long>(table.llSencDataOffset))
        return "saio points at " + std::to_string(table.llSaioFirst) + ", senc's information starts at " +
               std::to_string(table.llSencDataOffset);
    // 0 means no mismatch was found, so fragment numbers in this field start at 1.
    if (fragments.nFirstMismatch)
        return "track fragment " + std::to_string(fragments.nFirstMismatch) +
               ": senc, saiz and the runs give different sample counts";
    // Tests one bit of the set of sizes the entries could be read with. For 8-byte IVs the bit is
    // 2: a set of 6, sizes 8 and 16, passes, while a set of 4 does not.
    if (perSampleIv && ((table.bSenc && !(table.nFittingIvSizes & IvSizeBit(tenc.nIvSize))) ||
                        (fragments.nWithSenc && !(fragments.nFittingIvSizes & IvSizeBit(tenc.nIvSize)))))
        return "senc's entries do not hold IVs of " + std::to_string(tenc.nIvSize) + " bytes";
    return {};
}

// Expects out->stSamples to be filled in, because the consistency check subtracts the fragments'
// samples from that total.
void Protection(const Mp4Context::TRACK& track, BoxTRAK* box, TrackFacts* out) {
    out->nSchemeVersion = track.m_nSchemeVersion;
    out->stEncryption = track.m_stEncryption;
    // Without sample tables the IV box flags stay false and no consistency text is made, though
    // the scheme version and defaults are already copied.
    const BoxSTBL* tables = TablesOf(box);
    if (!tables) return;
    const SampleEncryptionBoxes& table = tables->m_stEncryption;
    const FragmentEncryption& fragments = tables->m_stFragmentEncryption;
    // Each flag is true when the box occurs in the movie header or in at least one fragment.
    out->bSenc = table.bSenc || fragments.nWithSenc > 0;
    out->bSaiz = table.bSaiz || fragments.nWithSaiz > 0;
    out->bSaio = table.bSaio || fragments.nWithSaio > 0;
    out->llSencSamples = table.nSencSamples + fragments.llSencSamples;
    out->nFragments = fragments.nFragments;
    // Comes last because the check reads stEncryption from out. Tracks without a protection scheme
    // are not checked, so their text stays empty.
    if (track.m_dwProtectionScheme) out->szInconsistency = EncryptionDisagreement(*out, table, fragments);
}

// Merges two views of a track: the context's record, which may be missing, and the box itself.
// Without a record, the ID, duration, edit count and sample summary are still filled in. The order
// counts, as later steps read fields of out that earlier ones set.
TrackFacts BuildTrack(Mp4Demux* demux, BoxTRAK* box) {
    TrackFacts out;
    out.nTrackID = static_cast<unsigned int>(box->GetTrackID());
    if (Mp4Context::TRACK* track = demux->GetContext()->GetTrack(box->GetTrackID())) {
        out.dwHandlerType = track->m_dwHandler;
        out.szHandlerName = track->m_szHandlerName;
        out.szLanguage = LanguageOf(track->m_wLanguage);
        out.szExtendedLanguage = track->m_szExtendedLanguage;
        out.nTrackFlags = track->m_nTrackFlags;
        std::copy(std::begin(track->m_arMatrix), std::end(track->m_arMatrix), out.arMatrix);
        RotationOf(track->m_arMatrix, &out.nRotation, &out.bFlipped);
        out.dbDisplayWidth = track->m_nDisplayWidth / 65536.0;
        out.dbDisplayHeight = track->m_nDisplayHeight / 65536.0;
        // Entries of other handlers (text, subtitles, metadata) have no reader that sets
        // the codec: their format is the file's.
        out.dwSampleEntry = track->m_stTimecode.bPresent ? FourCC("tmcd")
                            : track->m_dwCodec           ? track->m_dwCodec
                                                         : track->m_dwEntryFormat;
        out.dwOriginalFormat = track->m_dwOriginalFormat;
        out.dwProtectionScheme = track->m_dwProtectionScheme;
        // A timescale of 0 or less is stored as 0, so that a negative one does not turn into a
        // huge unsigned number.
        out.nMediaTimescale = track->m_nTimescale > 0 ? static_cast<unsigned int>(track->m_nTimescale) : 0;
        out.llCreationTime = track->m_llMediaCreationTime;
        out.nChapterTrackID = track->m_nChapterTrackID;
        // The configuration record is laid out by the format before protection.
        unsigned int format = track->m_dwOriginalFormat ? track->m_dwOriginalFormat : track->m_dwCodec;
        // Parsed into a local, so that a configuration that fails halfway leaves out.stCodec at
        // its defaults.
        CodecProfile profile;
        if (ParseCodecProfile(ConfigLayoutOf(format), track->m_pExtraData[0].get(), track->m_nExtraDataSize[0],
                              &profile))
            out.stCodec = profile;
        out.stPicture = track->m_stPicture;
        out.stBitRateBox = track->m_stBitRateBox;
        if (track->m_dwHandler == FourCC("vide")) {
            DisplayAspect(*track, &out);
            // Fills in stVui before the colour comparison that reads it. The size is raised to at
            // least 0 because a negative int would become an enormous size_t.
            ReadVideoSignal(ConfigLayoutOf(format), track->m_pExtraData[0].get(),
                            static_cast<size_t>(std::max(track->m_nExtraDataSize[0], 0)), &out.stVui);
            out.bColourMismatch = ColourDisagrees(track->m_stPicture.stColour, out.stVui);
        }
        if (track->m_dwHandler == FourCC("soun")) {
            const MP4_FILE_MODE fileMode = demux->GetContext()->GetFileMode();
            // Needs the codec profile parsed above, from which the AAC channel configuration is
            // taken.
            out.stLayout = LayoutOf(*track, out.stCodec, fileMode);
            const bool mpegAudio = track->m_dwCodec == FourCC("MP3 ") ||
                                   codec_get_id(codec_movaudio_tags, track->m_dwCodec) == CODEC_ID_MP3;
            // The first frame is consulted only when the layout rests on the sample entry's count
            // and no configured count exists. FirstFrameChannels stands last in the chain because
            // it reads the stream. An answer of 1 turns the layout into mono; 0, unreadable, or 2
            // leaves it alone.
            if (mpegAudio && fileMode != MP4_FILE_MODE_MOV && out.stLayout.dwSource == FourCC("stsd") &&
                track->m_nConfigChannels <= 0 && FirstFrameChannels(demux, box) == 1)
                out.stLayout = {FourCC("stsd"), channel::kFC, 1};
        }
        if (track->m_stTimecode.bPresent) {
            out.szStartTimecode = StartTimecode(demux, box, track->m_stTimecode);
            out.nTimecodeFrameRate = track->m_stTimecode.nFrames;
        }
    }
    // Must come before Gapless, which works out the padding from this duration.
    if (box->m_pMDIA && box->m_pMDIA->m_pMDHD) out.llMediaDuration = box->m_pMDIA->m_pMDHD->m_llDuration;
    out.nEditCount = static_cast<unsigned int>(box->ListedEdits().size());
    if (Mp4Context::TRACK* track = demux->GetContext()->GetTrack(box->GetTrackID()))
        Gapless(*track, box, static_cast<unsigned int>(std::max(demux->GetContext()->GetTimescale(), 0)), &out);
    if (BoxSTBL* tables = TablesOf(box)) {
        // Must come before Protection, which uses the number of samples in this summary.
        out.stSamples = tables->Index().Summarise(demux->GetFileSize());
        // The summary's time is in media ticks. It is converted only when it names a missing
        // sample, so that -1 keeps its meaning.
        if (out.stSamples.llFirstMissingTime >= 0)
            out.llFirstMissingTime = ToHostTime(out.stSamples.llFirstMissingTime, box->m_pMDIA->GetTimescale());
    }
    if (Mp4Context::TRACK* track = demux->GetContext()->GetTrack(box->GetTrackID())) Protection(*track, box, &out);
    return out;
}

// The QuickTime chapter track: the first track some track names in tref/chap.
BoxTRAK* ChapterTrackOf(Mp4Demux* demux) {
    Mp4Context* context = demux->GetContext();
    for (int i = 0; i < context->GetTrackCount(); ++i) {
        unsigned int id = context->GetTrackByIndex(i)->m_nChapterTrackID;
        // An ID of 0 means the track refers to no chapter track. A reference to a track that does
        // not exist is passed over, and the search goes on with the next track.
        if (BoxTRAK* track = id ? TrackBoxOf(demux, id) : nullptr) return track;
    }
    return nullptr;
}

// A chapter track with samples gives the chapters; otherwise the Nero list does. Where
// the track places fewer samples than its size table holds, the rest are the Nero list's
// when it has as many, and missing otherwise.
void BuildChapters(Mp4Demux* demux, FileFacts* facts) {
    const std::vector<NeroChapter>& listed = demux->GetContext()->m_vNeroChapters;
    // The Nero count stands unless a chapter track with samples replaces it below.
    facts->nChapterCount = static_cast<unsigned int>(listed.size());
    size_t fromTrack = 0;
    if (BoxTRAK* track = ChapterTrackOf(demux)) {
        BoxSTBL* tables = TablesOf(track);
        const SampleIndex* index = tables ? &tables->Index() : nullptr;
        if (index && index->HasSizes() && index->SampleCount() > 0) facts->nChapterCount = index->SampleCount();
        // In steps, each from where the last ended.
        std::vector<SampleFacts> step(index ? std::min<size_t>(facts->nChapterCount, 1 << 16) : 0);
        // Works in steps of at most 65536 records to bound the memory. For 70000 chapters the
        // first pass fills 65536, and the second starts at that index and asks for the remaining
        // 4464.
        while (!step.empty() && facts->vChapters.size() < facts->nChapterCount) {
            const int filled = index->Get(static_cast<unsigned int>(facts->vChapters.size()), step.data(),
                                          static_cast<int>(step.size()), demux->GetFileSize());
            for (int i = 0; i < filled && facts->vChapters.size() < facts->nChapterCount; ++i) {
                const SampleFacts& sample = step[static_cast<size_t>(i)];
                ChapterFacts chapter;
                // A chapter starts at its sample's decode time, converted from media ticks to the
                // host's unit.
                chapter.llStart = ToHostTime(sample.llDecodeTime, track->m_pMDIA->GetTimescale());
                chapter.dwSource = FourCC("chap");
                chapter.llTitleOffset = sample.llOffset;
                // Only the place and the capped size are kept; ChapterTitleOf reads the text when
                // it is wanted.
                chapter.nTitleSize = std::min(sample.nSize, kMaxChapterTitleBytes);
                facts->vChapters.push_back(chapter);
            }
            // A step that is not filled means no further sample could be placed. This also ends
            // the loop when Get returns 0 or less, which would otherwise repeat for ever.
            if (filled < static_cast<int>(step.size())) break;
        }
        fromTrack = facts->vChapters.size();
        // The list may fill the gap only if it has as many chapters as the track. With 10 samples
        // of which 7 were placed, a list of 10 supplies the last three; a list of 12 is ignored,
        // leaving 7 chapters and a count of 10.
        if (facts->nChapterCount != listed.size()) return;
    }
    // Starts at 0 when the track gave nothing, so the whole list is taken; when every chapter was
    // placed, the loop adds nothing.
    for (size_t i = fromTrack; i < listed.size(); ++i) {
        ChapterFacts chapter;
        chapter.llStart = listed[i].llStart;
        chapter.dwSource = FourCC("chpl");
        chapter.szTitle = listed[i].szTitle;
        facts->vChapters.push_back(chapter);
    }
}

// Gives null if the facts cannot be allocated. The track facts come first, because the totals and
// the gapless information are worked out over vTracks.
std::unique_ptr<FileFacts> Build(Mp4Demux* demux) {
    Mp4Context* context = demux->GetContext();
    std::unique_ptr<FileFacts> facts(new (std::nothrow) FileFacts());
    if (!facts) return facts;
    facts->dwMajorBrand = context->m_dwMajorBrand;
    facts->nMinorVersion = context->m_nMinorVersion;
    facts->vCompatibleBrands = context->m_vCompatibleBrands;
    facts->llCreationTime = context->m_llCreationTime;
    facts->llModificationTime = context->m_llModificationTime;
    facts->nMovieTimescale = static_cast<unsigned int>(std::max(context->GetTimescale(), 0));
    BoxMOOV* movie = demux->GetMovie();
    facts->llMovieDuration = movie && movie->m_pMVHD ? movie->m_pMVHD->m_llDuration : 0;
    facts->llMovieHeaderOffset = context->m_llMovieOffset;
    facts->llMovieHeaderSize = context->m_llMovieSize;
    facts->llFirstMediaDataOffset = context->m_llFirstMediaData;
    // A negative media data offset means none was found, and the header then counts as first.
    facts->bMovieHeaderFirst =
        context->m_llFirstMediaData < 0 || context->m_llMovieOffset < context->m_llFirstMediaData;
    facts->bCompressedMovieHeader = context->m_bCompressedMovie;
    // The mvex box announces fragments, so a file that has it counts as fragmented even if no
    // fragment was met.
    facts->bFragmented = context->m_nFragmentCount > 0 || (movie && movie->m_pMVEX);
    facts->nFragmentCount = static_cast<unsigned int>(context->m_nFragmentCount);
    facts->llFileSize = demux->GetFileSize();
    // A header at 1000 with 500 bytes is cut in a file of 1200. With an unknown file size nothing
    // is reported as cut.
    facts->bMovieHeaderCut = demux->GetFileSize() > 0 && context->m_llMovieOffset >= 0 &&
                             context->m_llMovieOffset + context->m_llMovieSize > demux->GetFileSize();
    facts->bFragmentCut = context->m_bFragmentCut;
    const wchar_t* encoder = context->m_szEncoder;
    // The search stops at the end of the array, so a text that fills it without a terminator is
    // still copied within bounds.
    facts->szEncoder.assign(encoder, std::find(encoder, encoder + Mp4Context::kMetaLength, L'\0'));

    if (movie)
        for (const auto& entry : movie->m_mapTracks) facts->vTracks.push_back(BuildTrack(demux, entry.second.get()));
    for (const TrackFacts& track : facts->vTracks) {
        const TrackCompleteness& samples = track.stSamples;
        // Compares with the room left instead of adding first, since an unsigned sum would wrap.
        // With 5 left below the limit, 10 more samples give UINT_MAX.
        facts->nMissingSamples = samples.nMissingSamples > UINT_MAX - facts->nMissingSamples
                                     ? UINT_MAX
                                     : facts->nMissingSamples + samples.nMissingSamples;
        facts->llMissingBytes = AddTicks(facts->llMissingBytes, samples.llMissingBytes);  // saturates
        // -1 marks a track without missing samples; it must not win as the smallest time.
        if (track.llFirstMissingTime >= 0 &&
            (facts->llFirstMissingTime < 0 || track.llFirstMissingTime < facts->llFirstMissingTime))
            facts->llFirstMissingTime = track.llFirstMissingTime;
    }
    // The gapless item belongs to the movie as a whole, so one track receives it and the loop
    // stops there.
    for (TrackFacts& track : facts->vTracks) {
        if (track.dwHandlerType != FourCC("soun")) continue;
        track.stItunesGapless = context->m_stGapless;
        break;
    }
    BuildChapters(demux, facts.get());
    // The movie's metadata must be assigned before the loop below, which appends the tracks' tags
    // to it; assigned later, it would overwrite them.
    facts->stMetadata = context->m_stMetadata;
    if (movie)
        for (const auto& entry : movie->m_mapTracks) {
            const MetadataFacts& own = entry.second->m_stTags;
            for (const TagItem& tag : own.vTags) {
                // The limit applies to the movie's and the tracks' tags together. Once it is
                // reached, the remaining tracks stop at this test too.
                if (facts->stMetadata.vTags.size() >= kMaxTags) break;
                facts->stMetadata.vTags.push_back(tag);
                // Marks the copy just added, not the track's own tag, so a reader can tell which
                // track it came from.
                facts->stMetadata.vTags.back().nTrackID = static_cast<unsigned int>(entry.first);
            }
        }
    facts->vProtectionSystems = context->m_vProtectionSystems;
    return facts;
}

}  // namespace

// Null passes through, so callers test a single result for both a missing track and missing
// tables.
BoxSTBL* TablesOf(BoxTRAK* track) { return track ? track->Tables() : nullptr; }

BoxTRAK* TrackBoxOf(Mp4Demux* demux, unsigned int trackID) {
    BoxMOOV* movie = demux->GetMovie();
    // The map's keys are ints: a larger ID would turn negative in the cast and cannot be a key.
    if (!movie || trackID > 0x7FFFFFFF) return nullptr;
    auto found = movie->m_mapTracks.find(static_cast<int>(trackID));
    return found == movie->m_mapTracks.end() ? nullptr : found->second.get();
}

const FileFacts* FactsOf(Mp4Demux* demux) {
    if (!demux || !demux->GetContext()) return nullptr;
    // The demuxer takes ownership of the facts, and later calls find them there. If Build fails,
    // nothing is kept and the next call tries again.
    if (!demux->GetDerived()) demux->SetDerived(Build(demux));
    // The cast is unchecked and relies on FileFacts being the type stored through SetDerived.
    return static_cast<const FileFacts*>(demux->GetDerived());
}

std::vector<unsigned char> CoverArtBytes(Mp4Demux* demux, const CoverArt& cover) {
    // A negative offset means the picture has no place of its own in the stream and its bytes were
    // kept.
    if (cover.llOffset < 0) return cover.vBytes;
    // ReadAt takes a 32-bit size. A larger picture gives an empty result, not the bytes of a
    // truncated size.
    if (cover.llSize > 0xFFFFFFFFULL) return {};
    return ReadAt(demux, cover.llOffset, static_cast<unsigned int>(cover.llSize));
}

std::string ChapterTitleOf(Mp4Demux* demux, const ChapterFacts& chapter) {
    // Listed titles are already in memory. A chapter-track title is read and decoded anew on each
    // call, which moves the stream.
    if (chapter.dwSource != FourCC("chap")) return chapter.szTitle;
    return ChapterTitle(ReadAt(demux, chapter.llTitleOffset, chapter.nTitleSize));
}
