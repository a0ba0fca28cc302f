// The media object handed to the host: the media-info object that also answers
// IMetaDataInfo with the file's tag texts.
#pragma once

#include "host/stream_reader.h"
#include "info/info_objects.h"

class MediaInfo2 : public CMediaInfo, public IMetaDataInfo {
public:
    MediaInfo2() = default;

    HRESULT NonDelegatingQueryInterface(const GUID& riid, void** ppv) override;
    SCOMBASE_DELEGATING_IUNKNOWN

    HRESULT GetArtist(wchar_t** text) override;
    HRESULT GetTitle(wchar_t** text) override;
    HRESULT GetTrackNumber(wchar_t** text) override;
    HRESULT GetAlbum(wchar_t** text) override;
    HRESULT GetDate(wchar_t** text) override;
    HRESULT GetGenre(wchar_t** text) override;
    HRESULT GetPublisher(wchar_t** text) override;

private:
    HRESULT GetMeta(int slot, wchar_t** text);
};

// A new media object built from info (which stays the caller's), holding one reference
// for the caller; null for a null info or when it cannot be built.
IMediaInfo* CreateMediaInfoFromFileInfo(const MEDIA_FILE_INFO* info);

// Probes the file and wraps the result; null when the probe yields no record. The
// caller gives the reference back with Release.
IMediaInfo* CreateMediaInfo(STREAM_READER reader);
