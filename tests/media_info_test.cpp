// The host's media-info records and calls: layout, growing and erasing streams, deep
// copies and the extra-data record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "host/media_info.h"

namespace {

// Frees the record at the end of a test, also when an assertion stops it early.
struct RecordGuard {
    // Owned by the guard, so a copied guard would release the record twice. It may be null, which
    // MFIRelease accepts.
    MEDIA_FILE_INFO* info;
    ~RecordGuard() { MFIRelease(info); }
};

}  // namespace

TEST(MediaInfoRecords, LayoutKeepsThePositionsThatDoNotDependOnPointers) {
    // The offsets count wide characters of 4 bytes, which the sizeof(wchar_t) check below pins
    // down. With 2-byte characters the text fields would shrink and everything after them would
    // move.
    EXPECT_EQ(offsetof(MEDIA_FILE_INFO, szFileName), 4u);
    EXPECT_EQ(offsetof(MEDIA_FILE_INFO, szDescription), 4u + 512 * 4);
    EXPECT_EQ(offsetof(MEDIA_FILE_INFO, szMeta), 2564u);
    // 7 slots × 260 characters × 4 bytes = 7280.
    EXPECT_EQ(sizeof(MEDIA_FILE_INFO::szMeta), 7280u);
    EXPECT_EQ(sizeof(MEDIA_FILE_INFO::szMeta[0]), 260 * sizeof(wchar_t));
    EXPECT_EQ(sizeof(wchar_t), 4u);
    EXPECT_EQ(sizeof(ZorVideoInfo), 40u);
    EXPECT_EQ(offsetof(ZorVideoInfo, nDepth), 32u);
    EXPECT_EQ(sizeof(SubPicStreamInfo), 780u);
    EXPECT_EQ(offsetof(StreamInfo, szName), 16u);
    EXPECT_EQ(offsetof(StreamInfo, szDescription), 16u + 64 * 4);
    EXPECT_EQ(offsetof(StreamInfo, dbLength), 784u);
    EXPECT_EQ(offsetof(AudioInfo, dbLength), 16u);
    // Eight pointers followed by eight 4-byte sizes, without padding: 64 + 32 = 96 bytes where
    // pointers take 8.
    EXPECT_EQ(sizeof(MEDIA_EXTRA_DATA), 8 * sizeof(void*) + 8 * 4);
}

TEST(MediaInfoRecords, CreateGivesAnEmptyRecordAndProgramsTakeTheirValues) {
    // The guard takes the record before the first assertion, because a failed ASSERT returns from
    // the test at once.
    RecordGuard guard{MFICreate()};
    MEDIA_FILE_INFO* info = guard.info;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->nProgramCount, 0);
    EXPECT_EQ(info->pPrograms, nullptr);
    // A terminator in the first character is enough to make a slot read as empty text.
    for (const auto& slot : info->szMeta) EXPECT_EQ(slot[0], L'\0');

    ProgramInfo* program = MFIAddProgram(info, 1, 0);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(info->nProgramCount, 1);
    EXPECT_EQ(program->dwNumber, 1u);
    EXPECT_EQ(program->dwID, 0u);
    EXPECT_EQ(program->nVideoCount + program->nAudioCount + program->nSubPicCount, 0);
    // A null parent gives a null result, so a failed MFICreate can be passed on and caught here.
    EXPECT_EQ(MFIAddProgram(nullptr, 1, 0), nullptr);
}

TEST(MediaInfoRecords, AddStreamAppendsByKindWithIdAndCode) {
    RecordGuard guard{MFICreate()};
    ProgramInfo* program = MFIAddProgram(guard.info, 1, 0);
    StreamInfo* video = MFIAddStream(program, AV_STREAM_TYPE_VIDEO, 1, 0x31637661);  // avc1
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->dwType, 2u);
    EXPECT_EQ(video->dwID, 1u);
    EXPECT_EQ(video->dwFourCC, 0x31637661u);
    EXPECT_EQ(video->szName[0], L'\0');
    EXPECT_EQ(video->llStartPTS, 0);

    ASSERT_NE(MFIAddStream(program, AV_STREAM_TYPE_AUDIO, 2, 7), nullptr);
    // Streams of one kind lie in one array, and growing it may move the earlier ones. The first
    // audio stream is therefore reached by index below, not through a pointer kept from its add.
    StreamInfo* second = MFIAddStream(program, AV_STREAM_TYPE_AUDIO, 3, 8);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(program->nVideoCount, 1);
    EXPECT_EQ(program->nAudioCount, 2);
    EXPECT_EQ(&program->pAudio[1], second);
    EXPECT_EQ(program->pAudio[0].dwID, 2u);

    // An unknown kind and a null program both return null, and the audio count stays at 2.
    EXPECT_EQ(MFIAddStream(program, AV_STREAM_TYPE_UNKNOWN, 4, 0), nullptr);
    EXPECT_EQ(MFIAddStream(nullptr, AV_STREAM_TYPE_AUDIO, 4, 0), nullptr);
    EXPECT_EQ(program->nAudioCount, 2);
}

TEST(MediaInfoRecords, EraseRemovesOneStreamOfTheNamedKind) {
    RecordGuard guard{MFICreate()};
    ProgramInfo* program = MFIAddProgram(guard.info, 1, 0);
    // The video stream shares ID 5 with an audio stream: an ID identifies a stream only together
    // with its kind.
    MFIAddStream(program, AV_STREAM_TYPE_VIDEO, 5, 0);
    MFIAddStream(program, AV_STREAM_TYPE_AUDIO, 5, 0);
    MFIAddStream(program, AV_STREAM_TYPE_AUDIO, 6, 0);
    MFIAddStream(program, AV_STREAM_TYPE_AUDIO, 7, 0);

    // Erasing from the middle closes the gap and keeps the order, so 5, 6, 7 becomes 5, 7. Indexes
    // after the erased stream shift down by one.
    MFIEraseStream(program, AV_STREAM_TYPE_AUDIO, 6);
    ASSERT_EQ(program->nAudioCount, 2);
    EXPECT_EQ(program->pAudio[0].dwID, 5u);
    EXPECT_EQ(program->pAudio[1].dwID, 7u);
    EXPECT_EQ(program->nVideoCount, 1);  // the video stream with the same ID stays

    MFIEraseStream(program, AV_STREAM_TYPE_AUDIO, 99);  // no such stream
    EXPECT_EQ(program->nAudioCount, 2);
}

TEST(MediaInfoRecords, ErasingTheOnlyAudioStreamLeavesNoAudio) {
    RecordGuard guard{MFICreate()};
    ProgramInfo* program = MFIAddProgram(guard.info, 1, 0);
    MFIAddStream(program, AV_STREAM_TYPE_AUDIO, 2, 0);
    MFIEraseStream(program, AV_STREAM_TYPE_AUDIO, 2);
    EXPECT_EQ(program->nAudioCount, 0);
    // The pointer becomes null along with the count, so nothing is left pointing at the erased
    // stream.
    EXPECT_EQ(program->pAudio, nullptr);
    // The program can grow again afterwards.
    ASSERT_NE(MFIAddStream(program, AV_STREAM_TYPE_AUDIO, 3, 0), nullptr);
    EXPECT_EQ(program->nAudioCount, 1);
}

TEST(MediaInfoRecords, CloneIsDeepAndOutlivesItsSource) {
    // No guard here, because the source is released halfway through, before the clone is read.
    MEDIA_FILE_INFO* source = MFICreate();
    source->dwFourCC = 0x3134706D;
    std::wcscpy(source->szMeta[MEDIA_META_ARTIST], L"Artist");
    std::wcscpy(source->szMeta[MEDIA_META_TITLE], L"Title");
    ProgramInfo* program = MFIAddProgram(source, 1, 0);
    MFIAddStream(program, AV_STREAM_TYPE_VIDEO, 1, 0);
    // The pointer is used before any other audio stream is added, while it is sure to be valid.
    StreamInfo* audio = MFIAddStream(program, AV_STREAM_TYPE_AUDIO, 2, 0);
    std::wcscpy(audio->szName, L"AAC");
    MFIAddSubPicStream(program, 9, 3, 0);

    RecordGuard guard{MFIClone(source)};
    MEDIA_FILE_INFO* clone = guard.info;
    ASSERT_NE(clone, nullptr);
    // Compared while the source is still alive, since program points into it.
    ASSERT_NE(clone->pPrograms, source->pPrograms);
    EXPECT_NE(clone->pPrograms[0].pAudio, program->pAudio);
    // From here on source, program and audio are dangling. Any array the clone still shared with
    // the source would now be freed memory.
    MFIRelease(source);

    EXPECT_EQ(clone->dwFourCC, 0x3134706Du);
    EXPECT_STREQ(clone->szMeta[MEDIA_META_ARTIST], L"Artist");
    EXPECT_STREQ(clone->szMeta[MEDIA_META_TITLE], L"Title");
    // A slot that was never filled in the source is empty in the clone as well.
    EXPECT_STREQ(clone->szMeta[MEDIA_META_PUBLISHER], L"");
    ASSERT_EQ(clone->nProgramCount, 1);
    const ProgramInfo& copy = clone->pPrograms[0];
    // The counts are asserted first because the array reads below need at least one element of
    // each kind.
    ASSERT_EQ(copy.nVideoCount, 1);
    ASSERT_EQ(copy.nAudioCount, 1);
    ASSERT_EQ(copy.nSubPicCount, 1);
    EXPECT_STREQ(copy.pAudio[0].szName, L"AAC");
    EXPECT_EQ(copy.pSubPic[0].dwID, 3u);
    EXPECT_EQ(MFIClone(nullptr), nullptr);
}

TEST(MediaInfoRecords, ExtraDataStartsEmptyAndFreesItsBuffers) {
    MEDIA_EXTRA_DATA* record = MallocExtraData();
    ASSERT_NE(record, nullptr);
    // pData and nDataSize are parallel arrays: entry i of one belongs to entry i of the other.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(record->pData[i], nullptr);
        EXPECT_EQ(record->nDataSize[i], 0u);
    }
    // FreeExtraData frees the buffers together with the record, so they have to come from the
    // matching allocator, ZorMalloc.
    record->pData[0] = static_cast<unsigned char*>(ZorMalloc(5));
    record->nDataSize[0] = 5;
    record->pData[1] = static_cast<unsigned char*>(ZorMalloc(0));  // a zero-size buffer is still one
    ASSERT_NE(record->pData[0], nullptr);
    // Entry 1 holds a buffer while its size is still 0, so whether an entry is in use shows in the
    // pointer, not in the size.
    ASSERT_NE(record->pData[1], nullptr);
    std::memset(record->pData[0], 0xAB, 5);
    FreeExtraData(record);  // the leak checker confirms both buffers went with it
    // Both release functions accept null, so cleanup code needs no check of its own.
    FreeExtraData(nullptr);
    MFIRelease(nullptr);
}
