// Subtitle, caption and timed-metadata tracks through the timed facts entry points: the
// sample entries of each format, cues counted without the empty samples, captions in
// H.264 and HEVC SEI, a mebx key table, event messages of both versions; and the tool's writers
// of SubRip, WebVTT and TTML over sample bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "boxes/timed_entry.h"
#include "io/fourcc.h"
#include "plugin/entry_points.h"
#include "plugin/mp4_facts.h"
#include "support/box_writer.h"
#include "support/memory_input.h"
#include "support/movie_builder.h"
#include "support/shell.h"
#include "tools/subtitles.h"

namespace {

using boxtest::Bytes;
using boxtest::MemoryInput;
using boxtest::MovieTrack;

// Samples appended to the media data, one per chunk, and the track that lists them.
MovieTrack TrackOf(uint32_t id, const char* handler, const char* format, const Bytes& entry,
                   const std::vector<Bytes>& samples, std::vector<uint8_t>* media) {
    // Puts the samples into the shared media buffer and describes them in a track with one chunk a
    // sample. The callers pass the same buffer for track after track, so the chunk offsets carry
    // on where the track before ended.
    MovieTrack t;
    t.id = id;
    t.handler = handler;
    // The length is given so that exactly four bytes are taken as the code, whatever they are.
    t.format = std::string(format, 4);
    t.timescale = 1000;
    t.config = entry;
    for (const Bytes& sample : samples) {
        // The offset is the buffer's size before the insert below; taken after it, the chunk would
        // point at the sample's end.
        t.chunks.push_back(boxtest::MdatAt(static_cast<uint32_t>(media->size())));
        t.sizes.push_back(static_cast<uint32_t>(sample.size()));
        media->insert(media->end(), sample.data().begin(), sample.data().end());
    }
    // One run covers the whole track: 500 ticks at timescale 1000, so sample n starts at n * 0.5
    // s. The times expected of the extracted cues rest on this.
    t.stts = {{static_cast<uint32_t>(samples.size()), 500}};
    return t;
}

// A 16-bit length in bytes, then the text with no terminator. For "" this is two zero bytes: a
// sample that exists and takes its time, but shows nothing.
Bytes TextSample(const std::string& text) { return Bytes().U16(static_cast<uint32_t>(text.size())).Text(text); }

// A timed-text sample with one style run: characters [first, end) in `face`.
Bytes StyledSample(const std::string& text, uint32_t first, uint32_t end, uint32_t face) {
    // The run lies in a styl box behind the text, outside the length that TextSample wrote. In the
    // face byte, 1 is bold and 2 is italic.
    Bytes sample = TextSample(text);
    sample.Box("styl", [&](Bytes& s) { s.U16(1).U16(first).U16(end).U16(1).U8(face).U8(18).U32(0xFFFFFFFF); });
    return sample;
}

// An H.264 (or HEVC) picture: an SEI NAL holding a user_data_unregistered message whose bytes need
// emulation prevention, then the A/53 captions, then a slice.
Bytes CaptionPicture(bool hevc = false) {
    // The two codecs differ here in the NAL header alone, one byte in H.264 and two in HEVC; the
    // messages behind it are the same bytes.
    Bytes sei;
    if (hevc)
        sei.U8(39 << 1).U8(1);  // prefix SEI
    else
        sei.U8(0x06);
    // Eighteen bytes are written for a payload size of 17: the 03 after the two zeros is an escape
    // and does not count. A reader that takes the size over the raw bytes stops one byte early and
    // misses the caption message that follows.
    sei.U8(5).U8(17).Raw({0x10, 0x20, 0x00, 0x00, 0x03, 0x01}).Zeros(11).U8(0x42);  // 17 bytes once unescaped
    // cc_count 3: a valid 608 pair, an invalid one, a valid 708 pair.
    sei.U8(4).U8(8 + 2 + 9).Raw({0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x03, 0x43, 0xFF});
    // Three bytes a pair, the first holding a valid bit (4) and a type in its low two bits: FC is
    // valid with type 0 (608), F8 has the valid bit clear, FE is valid with type 2 (708). The 80
    // at the end closes the NAL and belongs to no message.
    sei.Raw({0xFC, 0x94, 0x20, 0xF8, 0x80, 0x80, 0xFE, 0x03, 0x01}).U8(0x80);
    Bytes picture;
    // NALs are preceded by four-byte lengths, which must agree with the length size declared in
    // the avcC and hvcC boxes of the tracks that use these pictures.
    picture.U32(static_cast<uint32_t>(sei.size())).Append(sei);
    if (hevc)
        picture.U32(5).Raw({19 << 1, 0x01, 0x84, 0x00, 0x33});  // an IDR slice
    else
        picture.U32(5).Raw({0x65, 0x88, 0x84, 0x00, 0x33});
    // Behind the slice nothing is looked at.
    picture.U32(static_cast<uint32_t>(sei.size())).Append(sei);
    // The same SEI now stands on both sides of the slice, so a scan that ran past the slice would
    // count twice the pairs the tests expect.
    return picture;
}

// Makes the one movie that both fixtures use: eight tracks with ids 1 to 8 in order, then two
// event messages. The tests' expected counts, times and JSON indexes (id minus 1) depend on this
// order and on the samples given here.
std::vector<uint8_t> BuildTimedFile() {
    std::vector<uint8_t> media;
    std::vector<MovieTrack> tracks;
    Bytes tx3g;
    // Thirty bytes of fixed fields come before the first child box: display flags, justification,
    // background colour, text box and a default style record.
    tx3g.U32(0).U8(1).U8(0xFF).U32(0).Zeros(8).U16(0).U16(0).U16(1).U8(0).U8(18).U32(0xFFFFFFFF);
    tx3g.Box("ftab", [](Bytes& f) { f.U16(1).U16(1).U8(5).Text("Serif"); });
    // The samples start at 0, 0.5 and 1 s. The empty one in the middle ends "Hello", leaving two
    // cues with a gap between them; the style run makes "Bye" bold.
    tracks.push_back(TrackOf(1, "sbtl", "tx3g", tx3g,
                             {TextSample("Hello"), TextSample(""), StyledSample("Bye now", 0, 3, 1)}, &media));
    Bytes wvtt;
    wvtt.Box("vttC", [](Bytes& b) { b.Text("WEBVTT\n"); }).Box("vlab", [](Bytes& b) { b.Text("src"); });
    Bytes cue;
    cue.Box("vttc", [](Bytes& c) { c.Box("payl", [](Bytes& p) { p.Text("One"); }); });
    Bytes empty;
    empty.Box("vtte");
    // The same cue twice with an empty sample between: two cues, since the gap keeps the repeats
    // from being one long cue.
    tracks.push_back(TrackOf(2, "text", "wvtt", wvtt, {cue, empty, cue}, &media));
    Bytes stpp;
    // Three terminated strings in a fixed order: namespace, schema location, MIME types. The empty
    // second one still needs its terminator, or "image/png" would be read as the schema location.
    stpp.Text("http://www.w3.org/ns/ttml").U8(0).Text("").U8(0).Text("image/png").U8(0);
    tracks.push_back(TrackOf(3, "subt", "stpp", stpp, {Bytes().Text("<tt/>")}, &media));
    Bytes mebx;
    mebx.Box("keys", [](Bytes& k) {
        // In a key table the child box's type is the key's local id, so these four bytes are the
        // number 1 and not a printable code.
        k.Box("\0\0\0\1", [](Bytes& key) {
            key.Box("keyd", [](Bytes& d) { d.Type("mdta").Text("com.apple.quicktime.location.ISO6709"); });
            key.Box("dtyp", [](Bytes& d) { d.U32(0).U32(1); });
        });
        k.Box("\0\0\0\2", [](Bytes& key) {
            key.Box("keyd", [](Bytes& d) { d.Type("mdta").Text("com.apple.quicktime.camera.focal_length"); });
            // Type 23 is a 32-bit float, type 1 above is UTF-8; the tool prints both by name.
            key.Box("dtyp", [](Bytes& d) { d.U32(0).U32(23); });
        });
    });
    tracks.push_back(TrackOf(4, "meta", "mebx", mebx, {Bytes().U32(12).U32(1).U32(0x41200000)}, &media));
    // Samples of 8 and 4 bytes, unequal so that the second one's offset in extracted output (8)
    // and the total (12) can be told apart from other sums.
    tracks.push_back(TrackOf(5, "meta", "gpmd", Bytes(), {Bytes().Type("DEVC").U32(0), Bytes().Zeros(4)}, &media));
    tracks.push_back(
        TrackOf(6, "clcp", "c608", Bytes(), {Bytes().U32(12).Type("cdat").Raw({0x94, 0x20, 0x80, 0x80})}, &media));
    Bytes avcC;
    // The low two bits of the fifth byte (FF) are 3, meaning four-byte NAL lengths; the parameter
    // set counts that follow are zero.
    avcC.Box("avcC", [](Bytes& c) { c.U8(1).U8(66).U8(0).U8(30).U8(0xFF).U8(0xE0).U8(0); });
    // The middle sample is no picture: its first four bytes, 00 03 'x' 'y', read as a NAL length
    // of 227449 with one byte left. It has to be passed over without ending the scan.
    MovieTrack video =
        TrackOf(7, "vide", "avc1", avcC, {CaptionPicture(), TextSample("xyz"), CaptionPicture()}, &media);
    tracks.push_back(video);
    Bytes hvcC;
    // Byte 21, the 0F, ends in the bits 11 and so declares four-byte NAL lengths, as
    // CaptionPicture writes them; no parameter set arrays follow.
    hvcC.Box("hvcC", [](Bytes& c) { c.U8(1).Zeros(20).U8(0x0F).U8(0); });
    // Here the sample without a picture comes first, so the scan must get beyond a bad start to
    // find the two with captions.
    tracks.push_back(
        TrackOf(8, "vide", "hev1", hvcC, {TextSample("xyz"), CaptionPicture(true), CaptionPicture(true)}, &media));

    // Built after the last TrackOf call, when the media buffer is complete and the offsets and
    // sizes in the tracks cover it.
    Bytes file = boxtest::Mp4File(media, boxtest::Moov(tracks, 1000));
    // Event messages after the movie: version 0 with a time delta, version 1 with a time.
    file.FullBox("emsg", 0, 0, [](Bytes& e) {
        // Version 0 has the strings first. 180000 ticks at 90000 a second is a delta of 2 s, and a
        // duration of FFFFFFFF stands for unknown.
        e.Text("urn:scte:scte35:2013:bin").U8(0).Text("1").U8(0).U32(90000).U32(180000).U32(0xFFFFFFFF).U32(7);
        e.Zeros(20);
    });
    file.FullBox("emsg", 1, 0, [](Bytes& e) {
        // Version 1 has the numbers first and a 64-bit time. The value needs 33 bits, so a reader
        // that kept 32 would report 0.
        e.U32(1000).U64(0x100000000ULL).U32(2500).U32(8).Text("https://aomedia.org/emsg/ID3").U8(0).U8(0);
        e.Text("ID3");
    });
    return file.data();
}

// Opens a demuxer over the movie in memory, anew for each test. The input is released with the
// fixture, after TearDown has destroyed the demuxer that was created on its reader.
class TimedTracks : public ::testing::Test {
protected:
    void SetUp() override {
        input = std::make_unique<MemoryInput>(BuildTimedFile());
        demux = DemuxCreate(input->record(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
        ASSERT_NE(demux, nullptr);
    }
    void TearDown() override {
        // googletest calls TearDown even when an ASSERT in SetUp has failed, so the handle may
        // still be null.
        if (demux) DemuxDestroy(demux);
    }
    MP4_TIMED_TRACK_FACTS Facts(unsigned int id) {
        MP4_TIMED_TRACK_FACTS facts = {};
        // The caller states the record's size before the call; a smaller one is refused, as the
        // first test shows.
        facts.cbSize = sizeof(facts);
        // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
        // do not compile in a function that returns one.
        EXPECT_EQ(Mp4GetTimedTrackFacts(demux, id, &facts), 1) << id;
        return facts;
    }
    std::unique_ptr<MemoryInput> input;
    void* demux = nullptr;
};

TEST_F(TimedTracks, EachFormatIsNamedWithWhatItsEntrySaysAndItsCuesCounted) {
    struct Expected {
        unsigned int id;
        int kind;
        const char* format;
        const char* name;
        unsigned int cues;
    };
    // The two video tracks are listed as well: the call succeeds for them but reports no kind, a
    // zero format and no name. Their format is spelled as four zero bytes because the loop reads
    // four characters of it.
    const Expected kTracks[] = {
        {1, MP4_TIMED_SUBTITLES, "tx3g", "3GPP Timed Text", 2},  // the empty sample clears the screen
        {2, MP4_TIMED_SUBTITLES, "wvtt", "WebVTT", 2},           // vtte is no cue
        {3, MP4_TIMED_SUBTITLES, "stpp", "TTML", 1},
        {4, MP4_TIMED_METADATA, "mebx", "QuickTime metadata", 1},
        {5, MP4_TIMED_METADATA, "gpmd", "GoPro metadata", 2},
        {6, MP4_TIMED_CAPTIONS, "c608", "CEA-608", 1},
        {7, MP4_TIMED_NONE, "\0\0\0\0", "", 0},
        {8, MP4_TIMED_NONE, "\0\0\0\0", "", 0},
    };
    for (const Expected& e : kTracks) {
        SCOPED_TRACE(e.format);
        MP4_TIMED_TRACK_FACTS facts = Facts(e.id);
        EXPECT_EQ(facts.nKind, e.kind);
        EXPECT_EQ(facts.dwFormat, FourCCBytes(e.format[0], e.format[1], e.format[2], e.format[3]));
        EXPECT_STREQ(facts.szFormatName, e.name);
        EXPECT_EQ(facts.nCueCount, e.cues);
        // The flag tells a timed track with no cues from a track where cues were not looked for,
        // since the count is 0 in both.
        EXPECT_EQ(facts.bCuesCounted, e.kind != MP4_TIMED_NONE);
    }
    EXPECT_STREQ(Facts(1).szFontName, "Serif");
    EXPECT_STREQ(Facts(2).szWebVttConfig, "WEBVTT\n");
    EXPECT_STREQ(Facts(2).szWebVttLabel, "src");
    EXPECT_STREQ(Facts(3).szNamespace, "http://www.w3.org/ns/ttml");
    EXPECT_STREQ(Facts(3).szSchemaLocation, "");
    EXPECT_STREQ(Facts(3).szMimeTypes, "image/png");

    MP4_TIMED_TRACK_FACTS none = {};
    none.cbSize = sizeof(none) - 1;  // an older record than this version's
    EXPECT_EQ(Mp4GetTimedTrackFacts(demux, 1, &none), 0);
    // With the size right again, the two refusals below can come only from the unknown track id
    // and the null handle.
    none.cbSize = sizeof(none);
    EXPECT_EQ(Mp4GetTimedTrackFacts(demux, 99, &none), 0);
    EXPECT_EQ(Mp4GetTimedTrackFacts(nullptr, 1, &none), 0);
}

TEST_F(TimedTracks, AMetadataTrackListsItsKeyTable) {
    EXPECT_EQ(Facts(4).nKeyCount, 2u);
    MP4_METADATA_KEY key = {};
    key.cbSize = sizeof(key);
    ASSERT_EQ(Mp4GetMetadataKey(demux, 4, 0, &key), 1);
    EXPECT_EQ(key.nLocalId, 1u);
    EXPECT_EQ(key.dwNamespace, FourCC("mdta"));
    EXPECT_EQ(key.nDataType, 1u);
    EXPECT_STREQ(key.szKey, "com.apple.quicktime.location.ISO6709");
    ASSERT_EQ(Mp4GetMetadataKey(demux, 4, 1, &key), 1);
    EXPECT_EQ(key.nLocalId, 2u);
    EXPECT_EQ(key.nDataType, 23u);
    EXPECT_STREQ(key.szKey, "com.apple.quicktime.camera.focal_length");
    // Indexes start at 0, so with two keys index 2 is the first one past the end. Track 1 is a
    // subtitle track with no key table, and even index 0 fails there.
    EXPECT_EQ(Mp4GetMetadataKey(demux, 4, 2, &key), 0);
    EXPECT_EQ(Mp4GetMetadataKey(demux, 1, 0, &key), 0);
}

TEST_F(TimedTracks, CaptionsInTheFirstPicturesAreFoundAndCounted) {
    MP4_TIMED_TRACK_FACTS video = Facts(7);
    // The sample without captions counts as scanned, so scanned and captioned samples differ: 3
    // against 2.
    EXPECT_EQ(video.nCaptionScannedSamples, 3u);
    EXPECT_EQ(video.nCaptionSamples, 2u);
    // One valid 608 pair and one 708 pair a picture; what follows the slice is not counted.
    EXPECT_EQ(video.nCea608Pairs, 2u);
    EXPECT_EQ(video.nCea708Pairs, 2u);
    MP4_TIMED_TRACK_FACTS hevc = Facts(8);
    EXPECT_EQ(hevc.nCaptionScannedSamples, 3u);
    EXPECT_EQ(hevc.nCaptionSamples, 2u);
    EXPECT_EQ(hevc.nCea608Pairs, 2u);
    EXPECT_EQ(Facts(1).nCaptionScannedSamples, 0u);
}

TEST_F(TimedTracks, EventMessagesOfBothVersionsAreListedInFileOrder) {
    MP4_EVENT_MESSAGE message = {};
    message.cbSize = sizeof(message);
    ASSERT_EQ(Mp4GetEventMessage(demux, 0, &message), 1);
    EXPECT_EQ(message.nVersion, 0);
    EXPECT_STREQ(message.szSchemeIdUri, "urn:scte:scte35:2013:bin");
    EXPECT_STREQ(message.szValue, "1");
    EXPECT_EQ(message.nTimescale, 90000u);
    // One field serves both versions: for version 0 it holds the delta as written, for version 1
    // the time on the presentation's timeline. nVersion tells which.
    EXPECT_EQ(message.llTime, 180000u);
    // The unknown duration is handed on as stored; leaving it out is done by the tool's JSON.
    EXPECT_EQ(message.nEventDuration, 0xFFFFFFFFu);
    EXPECT_EQ(message.nId, 7u);
    EXPECT_EQ(message.llMessageBytes, 20u);
    ASSERT_EQ(Mp4GetEventMessage(demux, 1, &message), 1);
    EXPECT_EQ(message.nVersion, 1);
    EXPECT_STREQ(message.szSchemeIdUri, "https://aomedia.org/emsg/ID3");
    EXPECT_STREQ(message.szValue, "");
    EXPECT_EQ(message.nTimescale, 1000u);
    EXPECT_EQ(message.llTime, 0x100000000ULL);
    EXPECT_EQ(message.nEventDuration, 2500u);
    EXPECT_EQ(message.nId, 8u);
    EXPECT_EQ(message.llMessageBytes, 3u);
    EXPECT_GT(message.llOffset, 0);
    EXPECT_EQ(Mp4GetEventMessage(demux, 2, &message), 0);
}

TEST(TimedEntries, EntriesCutShortOrClaimingMoreThanTheyHoldKeepWhatTheyHold) {
    // A key table whose second key claims more than the table holds, a font table cut
    // inside its name, strings without their terminator.
    std::vector<unsigned char> head = {'m', 'e', 'b', 'x', 0, 0, 0, 0, 0, 0, 0, 1};
    // The buffers in this test start at the format code, with no box size before it, followed by
    // six reserved bytes and the data reference index.
    Bytes keys;
    keys.Box("keys", [](Bytes& k) {
        k.Box("\0\0\0\1", [](Bytes& key) { key.Box("keyd", [](Bytes& d) { d.Type("mdta").Text("a"); }); });
        // A header that claims 4096 bytes inside a far smaller table. The key before it must
        // survive.
        k.Sized(4096, "\0\0\0\2");
    });
    std::vector<unsigned char> mebx = head;
    mebx.insert(mebx.end(), keys.data().begin(), keys.data().end());
    // One entry is reused for the four reads on purpose: the last check needs what the third read
    // left in it.
    TimedEntry entry;
    ReadTimedEntry(mebx, &entry);
    ASSERT_EQ(entry.vKeys.size(), 1u);
    EXPECT_EQ(entry.vKeys[0].szValue, "a");

    std::vector<unsigned char> stpp = {'s', 't', 'p', 'p', 0, 0, 0, 0, 0, 0, 0, 1, 'u', 'r', 'n'};
    // "urn" runs to the end of the entry without a terminator and is still taken; the strings that
    // would follow come out empty.
    ReadTimedEntry(stpp, &entry);
    EXPECT_EQ(entry.dwFormat, FourCC("stpp"));
    EXPECT_EQ(entry.szNamespace, "urn");
    EXPECT_EQ(entry.szMimeTypes, "");

    Bytes tx3g;
    // The ftab box claims 64 bytes and 16 are there; the name inside claims 200 and has 3.
    tx3g.Type("tx3g").Zeros(6).U16(1).Zeros(30).U32(64).Type("ftab").U16(1).U16(1).U8(200).Text("Ser");
    ReadTimedEntry(tx3g.data(), &entry);
    EXPECT_EQ(entry.szFontName, "");  // the box claims more than the entry holds: not read

    ReadTimedEntry({'t', 'x'}, &entry);  // too short to name a format: left alone
    EXPECT_EQ(entry.dwFormat, FourCC("tx3g"));
}

TEST(SubtitleWriters, TimedTextBecomesSubRipAndWebVttWithItsStyles) {
    // "bold" is characters 4 to 8 but starts at byte 6, as Ü and ï take two bytes each in UTF-8.
    // Used as a byte offset, 4 would fall inside the ï.
    Bytes styled = StyledSample("Ünï bold", 4, 8, 1 | 2);
    std::optional<std::string> text = tool::TimedTextOf(styled.data().data(), styled.size());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Ünï <b><i>bold</i></b>");  // style runs count characters, not bytes
    // The length of 6 includes the byte order mark FE FF, which marks the text as big-endian
    // UTF-16; the result is UTF-8 without the mark.
    Bytes utf16 = Bytes().U16(6).Raw({0xFE, 0xFF, 0x00, 'H', 0x00, 0xE9});
    EXPECT_EQ(tool::TimedTextOf(utf16.data().data(), utf16.size()), "H\xC3\xA9");
    Bytes blank = TextSample("");
    EXPECT_FALSE(tool::TimedTextOf(blank.data().data(), blank.size()));

    // Times are in milliseconds, so 3600000 is one hour. The second text holds an empty line,
    // which would end the cue early in both formats; the writers must drop it and turn CR LF into
    // LF.
    std::vector<tool::Cue> cues = {{500, 1750, "", "", "One & <b>two</b>"}, {3600000, 3601001, "", "", "a\r\n\r\nb"}};
    EXPECT_EQ(tool::SubRipText(cues),
              "1\n00:00:00,500 --> 00:00:01,750\nOne & <b>two</b>\n\n"
              "2\n01:00:00,000 --> 01:00:01,001\na\nb\n\n");
    // Escaping changes the cues in place, so it has to come after the SubRip check, which expects
    // a bare ampersand. The style tags are kept as tags.
    for (tool::Cue& cue : cues) cue.szText = tool::WebVttEscaped(cue.szText);
    EXPECT_EQ(tool::WebVttText("", cues),
              "WEBVTT\n\n00:00:00.500 --> 00:00:01.750\nOne &amp; <b>two</b>\n\n"
              "01:00:00.000 --> 01:00:01.001\na\nb\n\n");
}

TEST(SubtitleWriters, WebVttSamplesJoinTheCuesTheyRepeat) {
    Bytes sample;
    sample.Box("vttc", [](Bytes& c) {
        c.Box("iden", [](Bytes& b) { b.Text("7"); })
            .Box("sttg", [](Bytes& b) { b.Text("line:0"); })
            .Box("payl", [](Bytes& b) { b.Text("Long"); });
    });
    // A WebVTT sample holds whatever is on screen in its time span, so a cue that overlaps another
    // is repeated in sample after sample. "Long" is in all three samples here, "Short" in the
    // middle one.
    Bytes both = sample;
    both.Box("vttc", [](Bytes& c) { c.Box("payl", [](Bytes& b) { b.Text("Short"); }); });
    std::vector<tool::Cue> cues;
    // The samples are added in time order, and a repeat that starts where the same cue ended
    // extends it: 0-1000, 1000-2000 and 2000-3000 become 0-3000. "Short" standing between them in
    // the list must not prevent that.
    for (tool::Cue& cue : tool::WebVttCuesOf(sample.data().data(), sample.size(), 0, 1000)) tool::AddCue(&cues, cue);
    for (tool::Cue& cue : tool::WebVttCuesOf(both.data().data(), both.size(), 1000, 2000)) tool::AddCue(&cues, cue);
    for (tool::Cue& cue : tool::WebVttCuesOf(sample.data().data(), sample.size(), 2000, 3000)) tool::AddCue(&cues, cue);
    // The identifier goes on a line before the times and the settings behind them; the track's own
    // header replaces the plain one.
    EXPECT_EQ(tool::WebVttText("WEBVTT\nKind: captions\n", cues),
              "WEBVTT\nKind: captions\n\n7\n00:00:00.000 --> 00:00:03.000 line:0\nLong\n\n"
              "00:00:01.000 --> 00:00:02.000\nShort\n\n");
    Bytes empty;
    empty.Box("vtte");
    EXPECT_TRUE(tool::WebVttCuesOf(empty.data().data(), empty.size(), 0, 1).empty());
}

TEST(SubtitleWriters, TtmlDocumentsBecomeOne) {
    const std::string first = "<tt><body><div><p begin=\"0s\" end=\"1s\">A</p></div></body></tt>";
    const std::string second = "<tt><body><div><p begin=\"2s\" end=\"3s\">B<br/></p><parameter/></div></body></tt>";
    // A single document comes back byte for byte.
    EXPECT_EQ(tool::TtmlText({first}), first);
    // The second document's paragraphs are put before the first one's closing div. The br inside a
    // paragraph goes along, while the parameter element is left behind although its name also
    // starts with p.
    EXPECT_EQ(
        tool::TtmlText({first, second}),
        "<tt><body><div><p begin=\"0s\" end=\"1s\">A</p><p begin=\"2s\" end=\"3s\">B<br/></p>\n</div></body></tt>");
    // For timed text the output name's extension decides, whatever its case; TTML needs no
    // extension, and a format that is no subtitle gives an empty form.
    EXPECT_EQ(tool::SubtitleForm("tx3g", "out.VTT"), "vtt");
    EXPECT_EQ(tool::SubtitleForm("tx3g", "out.srt"), "srt");
    EXPECT_EQ(tool::SubtitleForm("stpp", "-"), "ttml");
    EXPECT_EQ(tool::SubtitleForm("gpmd", "out.bin"), "");
}

}  // namespace

namespace {

using ToolOutput = testshell::Command;

// The arguments reach a shell unquoted, so paths in them must hold no spaces; those made by the
// fixture below have none.
ToolOutput Tool(const std::string& args) { return testshell::Shell(std::string(MP4DEMUX_TOOL) + " " + args); }

// A file that cannot be opened reads as an empty string, so output that was not written shows up
// as a failed comparison.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the same movie to a directory of its own for each test, so that the tool can be run on it
// as a separate process.
class TimedTracksTool : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, as mkdtemp writes the final name over the X's.
        char dir[] = "/tmp/timed_tracks_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        std::vector<uint8_t> bytes = BuildTimedFile();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the tool opens it.
        std::ofstream(Path("timed.mp4"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

TEST_F(TimedTracksTool, InfoShowsEveryTimedTrackAndTheEventMessages) {
    ToolOutput text = Tool("info " + Path("timed.mp4"));
    ASSERT_EQ(text.status, 0);
    // The lines are matched with their padding, so the column layout is checked too. The header's
    // line break must appear escaped, as a backslash and an n.
    for (const char* line : {"Subtitles                   : 3GPP Timed Text (tx3g)", "Cues                        : 2",
                             "Font                        : Serif", "WebVTT header               : WEBVTT\\n",
                             "Metadata                    : QuickTime metadata (mebx)",
                             "Keys                        : 1: mdta com.apple.quicktime.location.ISO6709 (UTF-8)",
                             "                            : 2: mdta com.apple.quicktime.camera.focal_length (float32)",
                             "Captions                    : CEA-608 (c608)",
                             "Closed captions             : CEA-608 and CEA-708 in SEI (GA94), in 2 of the first 3 "
                             "samples: 2 CEA-608 and 2 CEA-708 byte pairs",
                             "Event messages", "v1 https://aomedia.org/emsg/ID3, id 8, at 4294967296 (4294967.296 s)"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;

    ToolOutput json = Tool("info --json " + Path("timed.mp4"));
    ASSERT_EQ(json.status, 0);
    nlohmann::json facts = nlohmann::json::parse(json.out)[0]["facts"];
    nlohmann::json tracks = facts["tracks"];
    ASSERT_EQ(tracks.size(), 8u);
    EXPECT_EQ(tracks[0]["timed"]["kind"], "subtitles");
    EXPECT_EQ(tracks[0]["timed"]["cue_count"], 2);
    EXPECT_EQ(tracks[2]["timed"]["namespace"], "http://www.w3.org/ns/ttml");
    EXPECT_FALSE(tracks[2]["timed"].contains("schema_location"));  // absent, not ""
    EXPECT_EQ(tracks[3]["timed"]["keys"][1]["key"], "com.apple.quicktime.camera.focal_length");
    EXPECT_EQ(tracks[4]["timed"]["sample_count"], 2);
    EXPECT_FALSE(tracks[6].contains("timed"));
    EXPECT_EQ(tracks[6]["sei_captions"]["samples_with_captions"], 2);
    ASSERT_EQ(facts["event_messages"].size(), 2u);
    // 180000 / 90000, the version 0 message's delta in seconds.
    EXPECT_EQ(facts["event_messages"][0]["presentation_time_delta_s"], 2.0);
    EXPECT_FALSE(facts["event_messages"][0].contains("event_duration"));  // unknown
    EXPECT_EQ(facts["event_messages"][1]["event_duration"], 2500);
}

TEST_F(TimedTracksTool, ExtractWritesSubtitlesAsTextAndMetadataWithItsTimes) {
    // The form comes from the output's extension. The second cue starts at 1 s because the empty
    // sample fills the half second before it.
    ASSERT_EQ(Tool("extract " + Path("timed.mp4") + " --track 1 -o " + Path("out.srt")).status, 0);
    EXPECT_EQ(ReadWhole(Path("out.srt")),
              "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n2\n00:00:01,000 --> 00:00:01,500\n<b>Bye</b> now\n\n");
    ASSERT_EQ(Tool("extract " + Path("timed.mp4") + " --track 2 -o " + Path("out.vtt")).status, 0);
    EXPECT_EQ(ReadWhole(Path("out.vtt")),
              "WEBVTT\n\n00:00:00.000 --> 00:00:00.500\nOne\n\n00:00:01.000 --> 00:00:01.500\nOne\n\n");

    // The bytes go to the file and the summary to standard output, so both can be checked from one
    // run.
    ToolOutput json = Tool("extract " + Path("timed.mp4") + " --track 5 -o " + Path("gpmd.bin") + " --json");
    ASSERT_EQ(json.status, 0);
    nlohmann::json summary = nlohmann::json::parse(json.out);
    EXPECT_EQ(summary["format"], "raw");
    EXPECT_EQ(summary["sample_entry"], "gpmd");
    ASSERT_EQ(summary["samples"].size(), 2u);
    EXPECT_EQ(summary["samples"][1]["time_s"], 0.5);
    EXPECT_EQ(summary["samples"][1]["duration_s"], 0.5);
    EXPECT_EQ(summary["samples"][1]["output_offset"], 8);
    EXPECT_EQ(summary["samples"][0]["data_base64"], "REVWQwAAAAA=");  // "DEVC" and four zeros
    // The samples are joined with nothing between them: 8 + 4 bytes.
    EXPECT_EQ(ReadWhole(Path("gpmd.bin")).size(), 12u);
}

}  // namespace
