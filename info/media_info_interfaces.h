/// @file
/// The interfaces through which a host reads a media file's description: a media object
/// with its programs, each program with its video, audio and subpicture streams, and the
/// file's metadata texts. Every interface starts with IUnknown. Usable from C and C++:
/// C++ sees abstract classes, C sees structs whose lpVtbl points at the same operations
/// in the same order, each taking the interface pointer first
/// (`media->lpVtbl->GetBitrate(media)`). FourCCs have their first character in the
/// lowest byte (MP4_FOURCC, host/fourcc.h).
///
/// Ownership: texts come back as new strings from SysAllocString that the caller frees
/// with SysFreeString; lists and items come back with one new reference that the caller
/// gives back with Release; pointers to picture and sound descriptions point into the
/// object and live as long as the caller holds a reference to it. The objects never
/// change after they are handed out, and their reference counts are atomic.
#pragma once

#include "host/com_support.h"
#include "host/media_info.h"

#ifdef __cplusplus

/// One video or audio stream (an entry of StreamInfo). Also answers IStreamInfoSrc.
struct IStreamInfo : public IUnknown {
    virtual unsigned int GetType() = 0;    ///< AV_STREAM_TYPE: 2 video, 3 audio
    virtual unsigned int GetID() = 0;      ///< the track ID, as DemuxGetBlock and DemuxSeek take it
    virtual unsigned int GetFourCC() = 0;  ///< codec code in the host's vocabulary
    virtual int GetState() = 0;            ///< host-owned nState; -1 without a record
    /// Codec or compressor name: S_OK and a new string, E_POINTER for null name.
    virtual HRESULT GetName(wchar_t** name) = 0;
    /// Description (a copy of the name): S_OK and a new string, E_POINTER for null.
    virtual HRESULT GetDescription(wchar_t** description) = 0;
    virtual double GetLength() = 0;         ///< seconds
    virtual unsigned int GetBitRate() = 0;  ///< bits per second
    /// Sound parameters, inside the object (audio streams); do not free.
    virtual const AudioInfo* GetAudioInfo() = 0;
    /// Picture parameters, inside the object (video streams); do not free.
    virtual const ZorVideoInfo* GetVideoInfo() = 0;
    virtual long long GetStartPTS() = 0;   ///< 0 from the probe
    virtual long long GetPTSOffset() = 0;  ///< 0 from the probe
};

/// The source picture of a stream; reached with QueryInterface from IStreamInfo.
struct IStreamInfoSrc : public IUnknown {
    /// The source picture, or the coded picture when the record names none; inside the
    /// object, do not free.
    virtual const ZorVideoInfo* GetVideoSrcInfo() = 0;
    virtual unsigned int GetScanType() = 0;     ///< host-owned dwScanType; 2 without a record
    virtual unsigned int GetSrcScanType() = 0;  ///< host-owned dwSrcScanType; 2 without a record
};

/// One subpicture stream (the probe makes none; records from a host may carry them).
struct ISubPicStreamInfo : public IUnknown {
    virtual unsigned int GetType() = 0;    ///< stream kind (the host's value)
    virtual unsigned int GetID() = 0;      ///< stream identifier
    virtual unsigned int GetFourCC() = 0;  ///< codec code
    /// S_OK and a new string; E_POINTER for null language. *language is nulled first.
    virtual HRESULT GetLanguage(wchar_t** language) = 0;
    /// S_OK and a new string; E_POINTER for null description. *description is nulled first.
    virtual HRESULT GetDescription(wchar_t** description) = 0;
};

/// A list of streams, in the order of the record's array.
struct IStreamInfos : public IUnknown {
    virtual int GetCount() = 0;  ///< number of streams
    /// Item index (0 to GetCount() - 1) with a new reference: S_OK; E_POINTER for null
    /// item; E_INVALIDARG and a null item for an index outside the list.
    virtual HRESULT GetItem(int index, IStreamInfo** item) = 0;
};

/// A list of subpicture streams.
struct ISubPicStreamInfos : public IUnknown {
    virtual int GetCount() = 0;  ///< number of subpicture streams
    /// As IStreamInfos::GetItem.
    virtual HRESULT GetItem(int index, ISubPicStreamInfo** item) = 0;
};

/// One program (a probed file has exactly one).
struct IProgramInfo : public IUnknown {
    virtual unsigned int GetNumber() = 0;   ///< program number
    virtual unsigned int GetID() = 0;       ///< program identifier
    virtual double GetMediaLength() = 0;    ///< seconds
    virtual unsigned int GetBitrate() = 0;  ///< bits per second
    /// dwID of the stream whose time stamps lead.
    virtual unsigned int GetTimeStampReferenceStreamID() = 0;
    /// The video streams with a new reference: S_OK; E_FAIL and *list null when the
    /// program has none; E_POINTER for null list.
    virtual HRESULT GetVideoStreamInfos(IStreamInfos** list) = 0;
    /// The audio streams; as GetVideoStreamInfos.
    virtual HRESULT GetAudioStreamInfos(IStreamInfos** list) = 0;
    /// The subpicture streams; as GetVideoStreamInfos.
    virtual HRESULT GetSubPicStreamInfos(ISubPicStreamInfos** list) = 0;
};

/// A list of programs.
struct IProgramInfos : public IUnknown {
    virtual int GetCount() = 0;  ///< number of programs
    /// As IStreamInfos::GetItem.
    virtual HRESULT GetItem(int index, IProgramInfo** item) = 0;
};

/// A probed file: what CreateMediaInfo of the file-format table returns, with one
/// reference for the caller. Also answers IMetaDataInfo.
struct IMediaInfo : public IUnknown {
    virtual unsigned int GetFourCC() = 0;  ///< the file mode's FourCC (mp41, mov , 3gp , ...)
    /// The format name ("QuickTime mp4 format", ...), not the path: S_OK and a new
    /// string, E_POINTER for null name.
    virtual HRESULT GetFileName(wchar_t** name) = 0;
    /// The format description: S_OK and a new string, E_POINTER for null.
    virtual HRESULT GetDescription(wchar_t** description) = 0;
    virtual double GetMediaLength() = 0;    ///< seconds
    virtual unsigned int GetBitrate() = 0;  ///< bits per second over the whole file
    /// The programs with a new reference: S_OK; E_FAIL and *list null when there are
    /// none; E_POINTER for null list.
    virtual HRESULT GetIPrograms(IProgramInfos** list) = 0;
    virtual unsigned int GetScanType() = 0;  ///< host-owned dwScanType
};

/// The file's tag texts; reached with QueryInterface from IMediaInfo. Each getter gives
/// S_OK and a new string (empty when the file has no such tag). Answers E_FAIL (not
/// E_POINTER) for a null out-pointer.
struct IMetaDataInfo : public IUnknown {
    virtual HRESULT GetArtist(wchar_t** text) = 0;       ///< MEDIA_META_ARTIST
    virtual HRESULT GetTitle(wchar_t** text) = 0;        ///< MEDIA_META_TITLE
    virtual HRESULT GetTrackNumber(wchar_t** text) = 0;  ///< MEDIA_META_TRACK, as text
    virtual HRESULT GetAlbum(wchar_t** text) = 0;        ///< MEDIA_META_ALBUM
    virtual HRESULT GetDate(wchar_t** text) = 0;         ///< MEDIA_META_DATE
    virtual HRESULT GetGenre(wchar_t** text) = 0;        ///< MEDIA_META_GENRE
    virtual HRESULT GetPublisher(wchar_t** text) = 0;    ///< always empty from the probe
};

#else  // C: the same operations, in the same slots, as tables of function pointers.

typedef struct IStreamInfo IStreamInfo;
typedef struct IStreamInfoSrc IStreamInfoSrc;
typedef struct ISubPicStreamInfo ISubPicStreamInfo;
typedef struct IStreamInfos IStreamInfos;
typedef struct ISubPicStreamInfos ISubPicStreamInfos;
typedef struct IProgramInfo IProgramInfo;
typedef struct IProgramInfos IProgramInfos;
typedef struct IMediaInfo IMediaInfo;
typedef struct IMetaDataInfo IMetaDataInfo;

typedef struct IStreamInfoVtbl {
    HRESULT (*QueryInterface)(IStreamInfo* self, const GUID* riid, void** ppv);
    unsigned int (*AddRef)(IStreamInfo* self);
    unsigned int (*Release)(IStreamInfo* self);
    unsigned int (*GetType)(IStreamInfo* self);
    unsigned int (*GetID)(IStreamInfo* self);
    unsigned int (*GetFourCC)(IStreamInfo* self);
    int (*GetState)(IStreamInfo* self);
    HRESULT (*GetName)(IStreamInfo* self, wchar_t** name);
    HRESULT (*GetDescription)(IStreamInfo* self, wchar_t** description);
    double (*GetLength)(IStreamInfo* self);
    unsigned int (*GetBitRate)(IStreamInfo* self);
    const AudioInfo* (*GetAudioInfo)(IStreamInfo* self);
    const ZorVideoInfo* (*GetVideoInfo)(IStreamInfo* self);
    long long (*GetStartPTS)(IStreamInfo* self);
    long long (*GetPTSOffset)(IStreamInfo* self);
} IStreamInfoVtbl;
struct IStreamInfo {
    const IStreamInfoVtbl* lpVtbl;
};

typedef struct IStreamInfoSrcVtbl {
    HRESULT (*QueryInterface)(IStreamInfoSrc* self, const GUID* riid, void** ppv);
    unsigned int (*AddRef)(IStreamInfoSrc* self);
    unsigned int (*Release)(IStreamInfoSrc* self);
    const ZorVideoInfo* (*GetVideoSrcInfo)(IStreamInfoSrc* self);
    unsigned int (*GetScanType)(IStreamInfoSrc* self);
    unsigned int (*GetSrcScanType)(IStreamInfoSrc* self);
} IStreamInfoSrcVtbl;
struct IStreamInfoSrc {
    const IStreamInfoSrcVtbl* lpVtbl;
};

typedef struct ISubPicStreamInfoVtbl {
    HRESULT (*QueryInterface)(ISubPicStreamInfo* self, const GUID* riid, void** ppv);
    unsigned int (*AddRef)(ISubPicStreamInfo* self);
    unsigned int (*Release)(ISubPicStreamInfo* self);
    unsigned int (*GetType)(ISubPicStreamInfo* self);
    unsigned int (*GetID)(ISubPicStreamInfo* self);
    unsigned int (*GetFourCC)(ISubPicStreamInfo* self);
    HRESULT (*GetLanguage)(ISubPicStreamInfo* self, wchar_t** language);
    HRESULT (*GetDescription)(ISubPicStreamInfo* self, wchar_t** description);
} ISubPicStreamInfoVtbl;
struct ISubPicStreamInfo {
    const ISubPicStreamInfoVtbl* lpVtbl;
};

typedef struct IStreamInfosVtbl {
    HRESULT (*QueryInterface)(IStreamInfos* self, const GUID* riid, void** ppv);
    unsigned int (*AddRef)(IStreamInfos* self);
    unsigned int (*Release)(IStreamInfos* self);
    int (*GetCount)(IStreamInfos* self);
    HRESULT (*GetItem)(IStreamInfos* self, int index, IStreamInfo** item);
} IStreamInfosVtbl;
struct IStreamInfos {
    const IStreamInfosVtbl* lpVtbl;
};

typedef struct ISubPicStreamInfosVtbl {
    HRESULT (*QueryInterface)(ISubPicStreamInfos* self, const GUID* riid, void** ppv);
    unsigned int (*AddRef)(ISubPicStreamInfos* self);
    unsigned int (*Release)(ISubPicStreamInfos* self);
    int (*GetCount)(ISubPicStreamInfos* self);
    HRESULT (*GetItem)(ISubPicStreamInfos* self, int index, ISubPicStreamInfo** item);
} ISubPicStreamInfosVtbl;
struct ISubPicStreamInfos {
    const ISubPicStreamInfosVtbl* lpVtbl;
};

typedef struct IProgramInfoVtbl {
    HRESULT (*QueryInterface)(IProgramInfo* self, const GUID* riid, void** ppv);
    unsigned int (*AddRef)(IProgramInfo* self);
    unsigned int (*Release)(IProgramInfo* self);
    unsigned int (*GetNumber)(IProgramInfo* self);
    unsigned int (*GetID)(IProgramInfo* self);
    double (*GetMediaLength)(IProgramInfo* self);
    unsigned int (*GetBitrate)(IProgramInfo* self);
    unsigned int (*GetTimeStampReferenceStreamID)(IProgramInfo* self);
    HRESULT (*GetVideoStreamInfos)(IProgramInfo* self, IStreamInfos** list);
    HRESULT (*GetAudioStreamInfos)(IProgramInfo* self, IStreamInfos** list);
    HRESULT (*GetSubPicStreamInfos)(IProgramInfo* self, ISubPicStreamInfos** list);
} IProgramInfoVtbl;
struct IProgramInfo {
    const IProgramInfoVtbl* lpVtbl;
};

typedef struct IProgramInfosVtbl {
    HRESULT (*QueryInterface)(IProgramInfos* self, const GUID* riid, void** ppv);
    unsigned int (*AddRef)(IProgramInfos* self);
    unsigned int (*Release)(IProgramInfos* self);
    int (*GetCount)(IProgramInfos* self);
    HRESULT (*GetItem)(IProgramInfos* self, int index, IProgramInfo** item);
} IProgramInfosVtbl;
struct IProgramInfos {
    const IProgramInfosVtbl* lpVtbl;
};

typedef struct IMediaInfoVtbl {
    HRESULT (*QueryInterface)(IMediaInfo* self, const GUID* riid, void** ppv);
    unsigned int (*AddRef)(IMediaInfo* self);
    unsigned int (*Release)(IMediaInfo* self);
    unsigned int (*GetFourCC)(IMediaInfo* self);
    HRESULT (*GetFileName)(IMediaInfo* self, wchar_t** name);
    HRESULT (*GetDescription)(IMediaInfo* self, wchar_t** description);
    double (*GetMediaLength)(IMediaInfo* self);
    unsigned int (*GetBitrate)(IMediaInfo* self);
    HRESULT (*GetIPrograms)(IMediaInfo* self, IProgramInfos** list);
    unsigned int (*GetScanType)(IMediaInfo* self);
} IMediaInfoVtbl;
struct IMediaInfo {
    const IMediaInfoVtbl* lpVtbl;
};

typedef struct IMetaDataInfoVtbl {
    HRESULT (*QueryInterface)(IMetaDataInfo* self, const GUID* riid, void** ppv);
    unsigned int (*AddRef)(IMetaDataInfo* self);
    unsigned int (*Release)(IMetaDataInfo* self);
    HRESULT (*GetArtist)(IMetaDataInfo* self, wchar_t** text);
    HRESULT (*GetTitle)(IMetaDataInfo* self, wchar_t** text);
    HRESULT (*GetTrackNumber)(IMetaDataInfo* self, wchar_t** text);
    HRESULT (*GetAlbum)(IMetaDataInfo* self, wchar_t** text);
    HRESULT (*GetDate)(IMetaDataInfo* self, wchar_t** text);
    HRESULT (*GetGenre)(IMetaDataInfo* self, wchar_t** text);
    HRESULT (*GetPublisher)(IMetaDataInfo* self, wchar_t** text);
} IMetaDataInfoVtbl;
struct IMetaDataInfo {
    const IMetaDataInfoVtbl* lpVtbl;
};

#endif  // __cplusplus

#include "info/media_info_ids.h"
