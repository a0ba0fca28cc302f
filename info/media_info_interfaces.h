// The interfaces through which a host reads a media file's description: a media object
// with its programs, each program with its video, audio and subpicture streams, and the
// file's metadata texts. Every interface starts with IUnknown. Texts come back as new
// strings from SysAllocString that the caller frees with SysFreeString; pointers to
// picture and sound descriptions point into the object and live as long as it does.
#pragma once

#include "host/com_support.h"
#include "host/media_info.h"

struct IStreamInfo : public IUnknown {
    virtual unsigned int GetType() = 0;  // AV_STREAM_TYPE
    virtual unsigned int GetID() = 0;
    virtual unsigned int GetFourCC() = 0;
    virtual int GetState() = 0;
    virtual HRESULT GetName(wchar_t** name) = 0;
    virtual HRESULT GetDescription(wchar_t** description) = 0;
    virtual double GetLength() = 0;
    virtual unsigned int GetBitRate() = 0;
    virtual const AudioInfo* GetAudioInfo() = 0;
    virtual const ZorVideoInfo* GetVideoInfo() = 0;
    virtual long long GetStartPTS() = 0;
    virtual long long GetPTSOffset() = 0;
};

struct IStreamInfoSrc : public IUnknown {
    virtual const ZorVideoInfo* GetVideoSrcInfo() = 0;
    virtual unsigned int GetScanType() = 0;
    virtual unsigned int GetSrcScanType() = 0;
};

struct ISubPicStreamInfo : public IUnknown {
    virtual unsigned int GetType() = 0;
    virtual unsigned int GetID() = 0;
    virtual unsigned int GetFourCC() = 0;
    virtual HRESULT GetLanguage(wchar_t** language) = 0;
    virtual HRESULT GetDescription(wchar_t** description) = 0;
};

struct IStreamInfos : public IUnknown {
    virtual int GetCount() = 0;
    virtual HRESULT GetItem(int index, IStreamInfo** item) = 0;
};

struct ISubPicStreamInfos : public IUnknown {
    virtual int GetCount() = 0;
    virtual HRESULT GetItem(int index, ISubPicStreamInfo** item) = 0;
};

struct IProgramInfo : public IUnknown {
    virtual unsigned int GetNumber() = 0;
    virtual unsigned int GetID() = 0;
    virtual double GetMediaLength() = 0;
    virtual unsigned int GetBitrate() = 0;
    virtual unsigned int GetTimeStampReferenceStreamID() = 0;
    virtual HRESULT GetVideoStreamInfos(IStreamInfos** list) = 0;
    virtual HRESULT GetAudioStreamInfos(IStreamInfos** list) = 0;
    virtual HRESULT GetSubPicStreamInfos(ISubPicStreamInfos** list) = 0;
};

struct IProgramInfos : public IUnknown {
    virtual int GetCount() = 0;
    virtual HRESULT GetItem(int index, IProgramInfo** item) = 0;
};

struct IMediaInfo : public IUnknown {
    virtual unsigned int GetFourCC() = 0;
    virtual HRESULT GetFileName(wchar_t** name) = 0;
    virtual HRESULT GetDescription(wchar_t** description) = 0;
    virtual double GetMediaLength() = 0;
    virtual unsigned int GetBitrate() = 0;
    virtual HRESULT GetIPrograms(IProgramInfos** list) = 0;
    virtual unsigned int GetScanType() = 0;
};

// Answers E_FAIL (not E_POINTER) for a null out-pointer; an empty text is S_OK.
struct IMetaDataInfo : public IUnknown {
    virtual HRESULT GetArtist(wchar_t** text) = 0;
    virtual HRESULT GetTitle(wchar_t** text) = 0;
    virtual HRESULT GetTrackNumber(wchar_t** text) = 0;
    virtual HRESULT GetAlbum(wchar_t** text) = 0;
    virtual HRESULT GetDate(wchar_t** text) = 0;
    virtual HRESULT GetGenre(wchar_t** text) = 0;
    virtual HRESULT GetPublisher(wchar_t** text) = 0;
};
