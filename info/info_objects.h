// The objects that expose a MEDIA_FILE_INFO as a tree of interfaces: media object ->
// program list -> programs -> stream lists -> streams. Every node keeps its own copy
// of what it shows, so nodes stay valid in any order of release. The tree is filled
// once while it is built and read-only afterwards.
#pragma once

#include <cstddef>
#include <memory>

#include "info/com_base.h"
#include "info/media_info_interfaces.h"

// A new counted string of a fixed-size text field; a field without its terminator is
// cut at the end of its array.
template <size_t N>
wchar_t* AllocFieldText(const wchar_t (&field)[N]) {
    unsigned int length = 0;
    while (length < N && field[length] != L'\0') ++length;
    return SysAllocStringLen(field, length);
}

// A deep copy (the stream arrays included), or null for null; freed with FreeProgramInfo.
ProgramInfo* CloneProgramInfo(const ProgramInfo* program);
void FreeProgramInfo(ProgramInfo* program);

class CStreamInfo : public scombase::CUnknown, public IStreamInfo, public IStreamInfoSrc {
public:
    CStreamInfo() : CUnknown(nullptr) {}

    HRESULT NonDelegatingQueryInterface(const GUID& riid, void** ppv) override;
    SCOMBASE_DELEGATING_IUNKNOWN

    unsigned int GetType() override;
    unsigned int GetID() override;
    unsigned int GetFourCC() override;
    int GetState() override;
    HRESULT GetName(wchar_t** name) override;
    HRESULT GetDescription(wchar_t** description) override;
    double GetLength() override;
    unsigned int GetBitRate() override;
    const AudioInfo* GetAudioInfo() override;
    const ZorVideoInfo* GetVideoInfo() override;
    long long GetStartPTS() override;
    long long GetPTSOffset() override;

    const ZorVideoInfo* GetVideoSrcInfo() override;
    unsigned int GetScanType() override;
    unsigned int GetSrcScanType() override;

    // Copies the whole record; the source picture becomes a copy of its stVideo.
    virtual HRESULT SetStreamInfo(const StreamInfo* info);
    virtual HRESULT SetVideoSrcInfo(const ZorVideoInfo* video);

private:
    std::unique_ptr<StreamInfo> m_pInfo;
    std::unique_ptr<ZorVideoInfo> m_pVideoSrc;
};

class CSubPicStreamInfo : public scombase::CUnknown, public ISubPicStreamInfo {
public:
    CSubPicStreamInfo() : CUnknown(nullptr) {}

    HRESULT NonDelegatingQueryInterface(const GUID& riid, void** ppv) override;
    SCOMBASE_DELEGATING_IUNKNOWN

    unsigned int GetType() override;
    unsigned int GetID() override;
    unsigned int GetFourCC() override;
    HRESULT GetLanguage(wchar_t** language) override;
    HRESULT GetDescription(wchar_t** description) override;

    virtual HRESULT SetSubPicStreamInfo(const SubPicStreamInfo* info);

private:
    std::unique_ptr<SubPicStreamInfo> m_pInfo;
};

class CStreamInfos : public scombase::CUnknownList<CStreamInfo, IStreamInfo, IStreamInfos> {
public:
    // Adds a stream object built from info (with its source picture when both of the
    // source's dimensions are set).
    virtual HRESULT AddByStreamInfo(const StreamInfo* info);
};

class CSubPicStreamInfos : public scombase::CUnknownList<CSubPicStreamInfo, ISubPicStreamInfo, ISubPicStreamInfos> {
public:
    virtual HRESULT AddBySubPicStreamInfo(const SubPicStreamInfo* info);
};

class CProgramInfo : public scombase::CUnknown, public IProgramInfo {
public:
    CProgramInfo() : CUnknown(nullptr) {}
    ~CProgramInfo() override;

    HRESULT NonDelegatingQueryInterface(const GUID& riid, void** ppv) override;
    SCOMBASE_DELEGATING_IUNKNOWN

    unsigned int GetNumber() override;
    unsigned int GetID() override;
    double GetMediaLength() override;
    unsigned int GetBitrate() override;
    unsigned int GetTimeStampReferenceStreamID() override;
    HRESULT GetVideoStreamInfos(IStreamInfos** list) override;
    HRESULT GetAudioStreamInfos(IStreamInfos** list) override;
    HRESULT GetSubPicStreamInfos(ISubPicStreamInfos** list) override;

    // Keeps a deep copy and builds one list per kind that has streams.
    virtual HRESULT SetProgramInfo(const ProgramInfo* info);

private:
    void ReleaseLists();

    ProgramInfo* m_pInfo = nullptr;
    CStreamInfos* m_pVideo = nullptr;
    CStreamInfos* m_pAudio = nullptr;
    CSubPicStreamInfos* m_pSubPic = nullptr;
};

class CProgramInfos : public scombase::CUnknownList<CProgramInfo, IProgramInfo, IProgramInfos> {
public:
    virtual HRESULT AddByMediaInfo(const MEDIA_FILE_INFO* info);
};

class CMediaInfo : public scombase::CUnknown, public IMediaInfo {
public:
    CMediaInfo() : CUnknown(nullptr) {}
    ~CMediaInfo() override;

    HRESULT NonDelegatingQueryInterface(const GUID& riid, void** ppv) override;
    SCOMBASE_DELEGATING_IUNKNOWN

    unsigned int GetFourCC() override;
    HRESULT GetFileName(wchar_t** name) override;
    HRESULT GetDescription(wchar_t** description) override;
    double GetMediaLength() override;
    unsigned int GetBitrate() override;
    HRESULT GetIPrograms(IProgramInfos** list) override;
    unsigned int GetScanType() override;

    // Keeps a clone of info and builds the program objects from it; null changes nothing.
    HRESULT Fill(const MEDIA_FILE_INFO* info);

protected:
    const MEDIA_FILE_INFO* Info() const { return m_pInfo; }

private:
    MEDIA_FILE_INFO* m_pInfo = nullptr;
    CProgramInfos* m_pPrograms = nullptr;
};
