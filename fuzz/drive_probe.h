// Drives one input through the two probe entry points the way a host reads their
// results: the file-information record (every program, stream and text), then the
// media object with every getter of every interface it hands out, released in an order
// other than the one they were obtained in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "host/com_support.h"
#include "host/media_info.h"
#include "host/stream_reader.h"
#include "host/streams.h"
#include "info/com_base.h"
#include "info/file_probe.h"
#include "info/media_info2.h"
#include "info/media_info_interfaces.h"

namespace fuzzing {

namespace probe_detail {

// Touches every character of a text the library handed out, so a missing terminator or
// a freed string shows up under the sanitizers, then frees it.
// `text` is the getter's out-pointer, read only after the getter returned.
inline void Consume(HRESULT hr, wchar_t** text) {
    if (SUCCEEDED(hr) && *text) {
        volatile size_t length = std::wcslen(*text);
        (void)length;
    }
    SysFreeString(*text);
    *text = nullptr;
}

inline void Consume(const wchar_t* fixed, size_t capacity) {
    volatile size_t length = wcsnlen(fixed, capacity);
    (void)length;
}

template <class I>
I* Query(IUnknown* object) {
    void* out = nullptr;
    if (object->QueryInterface(scombase::uuidof_class<I>::get_guid(), &out) != S_OK) return nullptr;
    return static_cast<I*>(out);
}

inline void ReadStream(IStreamInfo* stream, std::vector<IUnknown*>* held) {
    volatile double sink = 0;
    wchar_t* text = nullptr;
    sink = sink + stream->GetType() + stream->GetID() + stream->GetFourCC() + stream->GetState();
    Consume(stream->GetName(&text), &text);
    text = nullptr;
    Consume(stream->GetDescription(&text), &text);
    sink = sink + stream->GetLength() + stream->GetBitRate();
    if (const AudioInfo* audio = stream->GetAudioInfo()) sink = sink + audio->nSampleRate + audio->dbLength;
    if (const ZorVideoInfo* video = stream->GetVideoInfo()) sink = sink + video->nWidth + video->dbFrameRate;
    sink = sink + static_cast<double>(stream->GetStartPTS() + stream->GetPTSOffset());
    if (IStreamInfoSrc* source = Query<IStreamInfoSrc>(stream)) {
        if (const ZorVideoInfo* video = source->GetVideoSrcInfo()) sink = sink + video->nHeight;
        sink = sink + source->GetScanType() + source->GetSrcScanType();
        held->push_back(source);
    }
}

inline void ReadStreams(IStreamInfos* list, std::vector<IUnknown*>* held) {
    int count = list->GetCount();
    for (int i = -1; i <= count; ++i) {  // one before and one past the end as well
        IStreamInfo* stream = nullptr;
        if (list->GetItem(i, &stream) != S_OK || !stream) continue;
        ReadStream(stream, held);
        held->push_back(stream);
    }
}

inline void ReadSubPictures(ISubPicStreamInfos* list, std::vector<IUnknown*>* held) {
    int count = list->GetCount();
    for (int i = -1; i <= count; ++i) {
        ISubPicStreamInfo* stream = nullptr;
        if (list->GetItem(i, &stream) != S_OK || !stream) continue;
        volatile unsigned int sink = stream->GetType() + stream->GetID() + stream->GetFourCC();
        (void)sink;
        wchar_t* text = nullptr;
        Consume(stream->GetLanguage(&text), &text);
        text = nullptr;
        Consume(stream->GetDescription(&text), &text);
        held->push_back(stream);
    }
}

inline void ReadFileInfo(const MEDIA_FILE_INFO* info) {
    Consume(info->szFileName, 512);
    Consume(info->szDescription, 128);
    for (int i = 0; i < MEDIA_META_COUNT; ++i) Consume(info->szMeta[i], MEDIA_META_LENGTH);
    volatile double sink = info->dbMediaLength + info->dwBitrate;
    for (int p = 0; p < info->nProgramCount; ++p) {
        const ProgramInfo& program = info->pPrograms[p];
        sink = sink + program.dbMediaLength + program.dwTimeStampRefStreamID;
        for (int s = 0; s < program.nVideoCount; ++s) Consume(program.pVideo[s].szName, 64);
        for (int s = 0; s < program.nAudioCount; ++s) Consume(program.pAudio[s].szDescription, 128);
        for (int s = 0; s < program.nSubPicCount; ++s) Consume(program.pSubPic[s].szLanguage, 64);
    }
}

}  // namespace probe_detail

// The probe over any stream; the stream's record must stay valid throughout. The
// stream is read twice (once per entry point), from wherever the first left it.
inline void DriveProbe(const STREAM_READER& reader) {
    using namespace probe_detail;
    if (MEDIA_FILE_INFO* info = GetFileInfo(reader)) {
        ReadFileInfo(info);
        MFIRelease(info);
    }

    IMediaInfo* media = CreateMediaInfo(reader);
    if (!media) return;
    std::vector<IUnknown*> held;  // every reference obtained, released at the end
    volatile double sink = media->GetFourCC() + media->GetMediaLength() + media->GetBitrate() + media->GetScanType();
    (void)sink;
    wchar_t* text = nullptr;
    Consume(media->GetFileName(&text), &text);
    text = nullptr;
    Consume(media->GetDescription(&text), &text);

    if (IMetaDataInfo* meta = Query<IMetaDataInfo>(media)) {
        HRESULT (IMetaDataInfo::*getters[])
        (wchar_t**) = {&IMetaDataInfo::GetArtist,   &IMetaDataInfo::GetTitle, &IMetaDataInfo::GetTrackNumber,
                       &IMetaDataInfo::GetAlbum,    &IMetaDataInfo::GetDate,  &IMetaDataInfo::GetGenre,
                       &IMetaDataInfo::GetPublisher};
        for (auto getter : getters) {
            text = nullptr;
            Consume((meta->*getter)(&text), &text);
        }
        held.push_back(meta);
    }

    IProgramInfos* programs = nullptr;
    if (media->GetIPrograms(&programs) == S_OK && programs) {
        int count = programs->GetCount();
        for (int p = -1; p <= count; ++p) {
            IProgramInfo* program = nullptr;
            if (programs->GetItem(p, &program) != S_OK || !program) continue;
            sink = program->GetNumber() + program->GetID() + program->GetMediaLength() + program->GetBitrate() +
                   program->GetTimeStampReferenceStreamID();
            IStreamInfos* video = nullptr;
            if (program->GetVideoStreamInfos(&video) == S_OK && video) {
                ReadStreams(video, &held);
                held.push_back(video);
            }
            IStreamInfos* audio = nullptr;
            if (program->GetAudioStreamInfos(&audio) == S_OK && audio) {
                ReadStreams(audio, &held);
                held.push_back(audio);
            }
            ISubPicStreamInfos* subPictures = nullptr;
            if (program->GetSubPicStreamInfos(&subPictures) == S_OK && subPictures) {
                ReadSubPictures(subPictures, &held);
                held.push_back(subPictures);
            }
            held.push_back(program);
        }
        held.push_back(programs);
    }

    // The media object first, then the rest alternately from both ends: every object
    // must stay usable while a reference to it is held, whatever was released before.
    media->Release();
    for (size_t front = 0, back = held.size(); front < back;) {
        held[front++]->Release();
        if (front < back) held[--back]->Release();
    }
}

inline void DriveProbe(const uint8_t* data, size_t size) {
    host::MemoryStream stream(data, size);
    DriveProbe(stream.Reader());
}

}  // namespace fuzzing
