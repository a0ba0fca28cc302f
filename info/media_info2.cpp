/*
 * Builds the media object a host receives and serves its tag texts. The probe's record goes from
 * CreateMediaInfo to CreateMediaInfoFromFileInfo, where Fill clones it; the tag getters then read
 * that clone through GetMeta. Fill has to run before the object is handed out, because the getters
 * answer E_FAIL while there is no record.
 */
#include "info/media_info2.h"

#include <new>

#include "info/file_probe.h"

HRESULT MediaInfo2::NonDelegatingQueryInterface(const GUID& riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // CMediaInfo does not derive from IMetaDataInfo, so that interface is answered here; the cast
    // selects the base subobject whose function table matches it.
    if (riid == scombase::uuidof_class<IMetaDataInfo>::get_guid())
        return scombase::GetInterface(static_cast<IMetaDataInfo*>(this), ppv);
    return CMediaInfo::NonDelegatingQueryInterface(riid, ppv);
}

// A null out-pointer answers E_FAIL here, unlike the other text getters.
HRESULT MediaInfo2::GetMeta(int slot, wchar_t** text) {
    if (!text) return E_FAIL;
    const MEDIA_FILE_INFO* info = Info();
    if (!info) return E_FAIL;
    *text = AllocFieldText(info->szMeta[slot]);
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT MediaInfo2::GetArtist(wchar_t** text) { return GetMeta(MEDIA_META_ARTIST, text); }
HRESULT MediaInfo2::GetTitle(wchar_t** text) { return GetMeta(MEDIA_META_TITLE, text); }
HRESULT MediaInfo2::GetTrackNumber(wchar_t** text) { return GetMeta(MEDIA_META_TRACK, text); }
HRESULT MediaInfo2::GetAlbum(wchar_t** text) { return GetMeta(MEDIA_META_ALBUM, text); }
HRESULT MediaInfo2::GetDate(wchar_t** text) { return GetMeta(MEDIA_META_DATE, text); }
HRESULT MediaInfo2::GetGenre(wchar_t** text) { return GetMeta(MEDIA_META_GENRE, text); }
HRESULT MediaInfo2::GetPublisher(wchar_t** text) { return GetMeta(MEDIA_META_PUBLISHER, text); }

IMediaInfo* CreateMediaInfoFromFileInfo(const MEDIA_FILE_INFO* info) {
    if (!info) return nullptr;
    MediaInfo2* media = new (std::nothrow) MediaInfo2;
    if (!media) return nullptr;
    IMediaInfo* result = static_cast<IMediaInfo*>(media);
    // The caller's reference is taken first, so a failed build can drop it and free everything.
    result->AddRef();
    try {
        media->Fill(info);
    } catch (const std::bad_alloc&) {
        result->Release();
        return nullptr;
    }
    return result;
}

IMediaInfo* CreateMediaInfo(STREAM_READER reader) {
    MEDIA_FILE_INFO* info = GetFileInfo(reader);
    if (!info) return nullptr;
    IMediaInfo* media = CreateMediaInfoFromFileInfo(info);
    // The media object holds its own clone, so the probe's record is released whether or not
    // building succeeded.
    MFIRelease(info);
    return media;
}
