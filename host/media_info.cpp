/*
 * Builds, edits, copies and frees the file-information record, a tree of malloc'd C arrays: the
 * record owns an array of programs, and each program owns three stream arrays. MFICreate starts a
 * zeroed record, the add functions grow it one element at a time, and MFIRelease frees it from the
 * leaves up. Growing an array may move it, so a pointer from an add call holds only until the next
 * add to the same array. A smaller group of functions allocates and frees extra-data records and
 * plain buffers.
 */
#include "host/media_info.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// Positions that do not depend on the width of a pointer.
static_assert(sizeof(ZorVideoInfo) == 40, "ZorVideoInfo is ten words");
static_assert(sizeof(SubPicStreamInfo) == 780, "SubPicStreamInfo layout");
static_assert(offsetof(MEDIA_FILE_INFO, szMeta) == 2564, "szMeta follows the two name texts");
// 7 x 260 x 4 = 7280, so this holds only where wchar_t is four bytes wide.
static_assert(sizeof(MEDIA_FILE_INFO::szMeta) == 7280, "seven texts of 260 characters");
static_assert(offsetof(StreamInfo, dbLength) == 784, "StreamInfo head layout");

namespace {

// Grows a C array by one zeroed element; null (array untouched) when it cannot.
template <typename T>
T* AppendZeroed(T*& array, int& count) {
    if (count < 0) count = 0;
    if (count == INT_MAX) return nullptr;
    void* grown = std::realloc(array, sizeof(T) * (static_cast<size_t>(count) + 1));
    if (!grown) return nullptr;
    array = static_cast<T*>(grown);
    T* item = &array[count];
    // realloc leaves the new element's bytes undefined; zeroing them gives it empty texts, null
    // pointers and zero counts before count takes it in.
    std::memset(item, 0, sizeof(T));
    ++count;
    return item;
}

// A malloc'd byte copy of count elements; null for an empty or missing source.
template <typename T>
T* CopyArray(const T* source, int count, bool* failed) {
    // An empty source gives null without setting failed, which is how MFIClone tells it from a
    // failed malloc. The flag is never cleared here, so one flag can serve several calls.
    if (!source || count <= 0) return nullptr;
    T* copy = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(count)));
    if (!copy) {
        *failed = true;
        return nullptr;
    }
    std::memcpy(copy, source, sizeof(T) * static_cast<size_t>(count));
    return copy;
}

void FreeProgramArrays(ProgramInfo* program) {
    std::free(program->pVideo);
    std::free(program->pAudio);
    std::free(program->pSubPic);
    program->pVideo = program->pAudio = nullptr;
    program->pSubPic = nullptr;
}

}  // namespace

extern "C" MEDIA_FILE_INFO* MFICreate(void) {
    return static_cast<MEDIA_FILE_INFO*>(std::calloc(1, sizeof(MEDIA_FILE_INFO)));
}

extern "C" ProgramInfo* MFIAddProgram(MEDIA_FILE_INFO* info, unsigned long number, unsigned int id) {
    if (!info) return nullptr;
    ProgramInfo* program = AppendZeroed(info->pPrograms, info->nProgramCount);
    if (!program) return nullptr;
    program->dwNumber = static_cast<unsigned int>(number);
    program->dwID = id;
    return program;
}

extern "C" StreamInfo* MFIAddStream(ProgramInfo* program, AV_STREAM_TYPE type, unsigned int id, unsigned long fourcc) {
    if (!program) return nullptr;
    StreamInfo* stream = nullptr;
    if (type == AV_STREAM_TYPE_VIDEO)
        stream = AppendZeroed(program->pVideo, program->nVideoCount);
    else if (type == AV_STREAM_TYPE_AUDIO)
        stream = AppendZeroed(program->pAudio, program->nAudioCount);
    // Null here means either that the array could not grow or that type is neither video nor
    // audio.
    if (!stream) return nullptr;
    stream->dwType = static_cast<unsigned int>(type);
    stream->dwID = id;
    stream->dwFourCC = static_cast<unsigned int>(fourcc);
    return stream;
}

extern "C" SubPicStreamInfo* MFIAddSubPicStream(ProgramInfo* program, unsigned int type, unsigned int id,
                                                unsigned long fourcc) {
    if (!program) return nullptr;
    SubPicStreamInfo* stream = AppendZeroed(program->pSubPic, program->nSubPicCount);
    if (!stream) return nullptr;
    stream->dwType = type;
    stream->dwID = id;
    stream->dwFourCC = static_cast<unsigned int>(fourcc);
    return stream;
}

extern "C" void MFIEraseStream(ProgramInfo* program, AV_STREAM_TYPE type, unsigned int id) {
    if (!program) return;
    StreamInfo** array = nullptr;
    int* count = nullptr;
    if (type == AV_STREAM_TYPE_VIDEO) {
        array = &program->pVideo;
        count = &program->nVideoCount;
    } else if (type == AV_STREAM_TYPE_AUDIO) {
        array = &program->pAudio;
        count = &program->nAudioCount;
    } else {
        return;
    }
    if (!*array) return;
    for (int i = 0; i < *count; ++i) {
        if ((*array)[i].dwID != id) continue;
        // Closes the gap and keeps the order; the ranges can overlap, hence memmove. With four
        // streams and i = 1, two elements move down.
        std::memmove(&(*array)[i], &(*array)[i + 1], sizeof(StreamInfo) * static_cast<size_t>(*count - i - 1));
        --*count;
        if (*count == 0) {
            // An empty kind has no array, as in a freshly added program.
            std::free(*array);
            *array = nullptr;
        }
        // Only the first match goes; a second stream with the same ID stays.
        return;
    }
}

extern "C" MEDIA_FILE_INFO* MFIClone(const MEDIA_FILE_INFO* info) {
    if (!info) return nullptr;
    MEDIA_FILE_INFO* copy = MFICreate();
    if (!copy) return nullptr;
    std::memcpy(copy, info, sizeof(MEDIA_FILE_INFO));
    // The byte copy also brought the source's program pointer. It must go before any
    // MFIRelease(copy), which would otherwise free the source's programs.
    copy->pPrograms = nullptr;
    copy->nProgramCount = 0;

    bool failed = false;
    ProgramInfo* programs = CopyArray(info->pPrograms, info->nProgramCount, &failed);
    if (failed) {
        MFIRelease(copy);
        return nullptr;
    }
    if (!programs) return copy;
    copy->pPrograms = programs;
    copy->nProgramCount = info->nProgramCount;
    for (int i = 0; i < copy->nProgramCount; ++i) {
        ProgramInfo* program = &programs[i];
        const ProgramInfo* source = &info->pPrograms[i];
        // Until these three lines run, a copied program still points at the source's arrays. The
        // loop therefore goes on after a failed copy, so that MFIRelease below finds only the
        // copy's own arrays or null.
        program->pVideo = CopyArray(source->pVideo, source->nVideoCount, &failed);
        program->pAudio = CopyArray(source->pAudio, source->nAudioCount, &failed);
        program->pSubPic = CopyArray(source->pSubPic, source->nSubPicCount, &failed);
        // A count without an array describes nothing.
        if (!program->pVideo) program->nVideoCount = 0;
        if (!program->pAudio) program->nAudioCount = 0;
        if (!program->pSubPic) program->nSubPicCount = 0;
    }
    if (failed) {
        MFIRelease(copy);
        return nullptr;
    }
    return copy;
}

extern "C" void MFIRelease(MEDIA_FILE_INFO* info) {
    if (!info) return;
    if (info->pPrograms) {
        for (int i = 0; i < info->nProgramCount; ++i) FreeProgramArrays(&info->pPrograms[i]);
        std::free(info->pPrograms);
    }
    std::free(info);
}

extern "C" MEDIA_EXTRA_DATA* MallocExtraData(void) {
    return static_cast<MEDIA_EXTRA_DATA*>(std::calloc(1, sizeof(MEDIA_EXTRA_DATA)));
}

extern "C" void FreeExtraData(MEDIA_EXTRA_DATA* record) {
    if (!record) return;
    // Slots never filled are null from calloc, which free ignores; filled ones must hold memory
    // from malloc, as ZorMalloc gives.
    for (unsigned char* buffer : record->pData) ZorFree(buffer);
    std::free(record);
}

// malloc(0) may return null; asking for one byte instead leaves null to mean that memory ran out.
extern "C" void* ZorMalloc(unsigned int size) { return std::malloc(size ? size : 1); }

extern "C" void ZorFree(void* buffer) { std::free(buffer); }
