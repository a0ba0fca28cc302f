/*
 * Presents file-information records as reference-counted objects: a media object holds a list of
 * programs, and a program holds lists of its video, sound and subpicture streams. Filling runs
 * from the top down, each level copying its part of the record and building the objects below it
 * from the data it was given. The getters then read those copies and answer with fixed defaults
 * while no record is set. Children start with no references; the parent or list that keeps one
 * takes the first, and lists handed out carry a further one, so a caller may keep them after the
 * parent is gone.
 */
#include "info/info_objects.h"

#include <algorithm>

using scombase::GetInterface;
using scombase::uuidof_class;

namespace {

// A new array holding count records of source, or null when there are none.
template <typename T>
T* CopyRecords(const T* source, int count) {
    // A count of zero or less, or a missing array, gives null, which delete[] later accepts.
    if (!source || count <= 0) return nullptr;
    T* copy = new T[static_cast<size_t>(count)];
    std::copy(source, source + count, copy);
    return copy;
}

// Hands out a child list with a new reference; E_FAIL when there is none.
template <typename IList, typename List>
HRESULT HandOutList(List* child, IList** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A missing list is reported as a failure with a null result, not as an empty list.
    if (!child) return E_FAIL;
    // The cast to the interface comes first because the pointer then travels through void**, where
    // no later conversion could adjust its address.
    return GetInterface(static_cast<IList*>(child), reinterpret_cast<void**>(out));
}

// Gives up the parent's own reference, the counterpart of the NonDelegatingAddRef made when the
// child was created. The child is destroyed only if nobody else holds it. The pointer is cleared
// before the release, so code running during destruction finds no half-dead child.
template <typename Object>
void ReleaseChild(Object*& child) {
    if (!child) return;
    Object* held = child;
    child = nullptr;
    held->NonDelegatingRelease();
}

// A field's text as a new string; E_OUTOFMEMORY only when no string can be made.
template <size_t N>
HRESULT HandOutText(const wchar_t (&field)[N], wchar_t** out) {
    *out = AllocFieldText(field);
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

ProgramInfo* CloneProgramInfo(const ProgramInfo* program) {
    if (!program) return nullptr;
    // This copies the source's array pointers too. The next three lines must replace each of them,
    // or both records would refer to the same arrays and FreeProgramInfo would delete the
    // source's.
    ProgramInfo* copy = new ProgramInfo(*program);
    copy->pVideo = CopyRecords(program->pVideo, program->nVideoCount);
    copy->pAudio = CopyRecords(program->pAudio, program->nAudioCount);
    copy->pSubPic = CopyRecords(program->pSubPic, program->nSubPicCount);
    // A count without an array describes nothing; keep the copy consistent.
    if (!copy->pVideo) copy->nVideoCount = 0;
    // For example, a count of 2 with a null array becomes 0, so loops over the copy never index a
    // null pointer.
    if (!copy->pAudio) copy->nAudioCount = 0;
    if (!copy->pSubPic) copy->nSubPicCount = 0;
    return copy;
}

// Counterpart of CloneProgramInfo, matching its new and new[]. Records made by the MFI functions
// are released with MFIRelease instead.
void FreeProgramInfo(ProgramInfo* program) {
    if (!program) return;
    delete[] program->pVideo;
    delete[] program->pAudio;
    delete[] program->pSubPic;
    delete program;
}

// ---- CStreamInfo ----

HRESULT CStreamInfo::NonDelegatingQueryInterface(const GUID& riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // The object has two interface parts at different addresses, so each identifier needs its own
    // cast. Anything else, IUnknown included, goes to the base, which hands out the identity that
    // IsEqualObject compares.
    if (riid == uuidof_class<IStreamInfo>::get_guid()) return GetInterface(static_cast<IStreamInfo*>(this), ppv);
    if (riid == uuidof_class<IStreamInfoSrc>::get_guid()) return GetInterface(static_cast<IStreamInfoSrc*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

unsigned int CStreamInfo::GetType() { return m_pInfo ? m_pInfo->dwType : 0; }
unsigned int CStreamInfo::GetID() { return m_pInfo ? m_pInfo->dwID : 0; }
unsigned int CStreamInfo::GetFourCC() { return m_pInfo ? m_pInfo->dwFourCC : 0; }
// Without a record the state is -1, so it can be told from a stored state of 0.
int CStreamInfo::GetState() { return m_pInfo ? m_pInfo->nState : -1; }

HRESULT CStreamInfo::GetName(wchar_t** name) {
    if (!name) return E_POINTER;
    if (!m_pInfo) return E_FAIL;
    return HandOutText(m_pInfo->szName, name);
}

HRESULT CStreamInfo::GetDescription(wchar_t** description) {
    if (!description) return E_POINTER;
    if (!m_pInfo) return E_FAIL;
    return HandOutText(m_pInfo->szDescription, description);
}

double CStreamInfo::GetLength() { return m_pInfo ? m_pInfo->dbLength : 0.0; }
unsigned int CStreamInfo::GetBitRate() { return m_pInfo ? m_pInfo->dwBitRate : 0; }
// Points into this object's own copy, whatever the stream's type, so check GetType before trusting
// the contents. The pointer holds until the next SetStreamInfo or the end of the object, and the
// caller must not free it.
const AudioInfo* CStreamInfo::GetAudioInfo() { return m_pInfo ? &m_pInfo->stAudio : nullptr; }
const ZorVideoInfo* CStreamInfo::GetVideoInfo() { return m_pInfo ? &m_pInfo->stVideo : nullptr; }
long long CStreamInfo::GetStartPTS() { return m_pInfo ? m_pInfo->llStartPTS : 0; }
long long CStreamInfo::GetPTSOffset() { return m_pInfo ? m_pInfo->llPTSOffset : 0; }
// Null until a record is set; replaced by SetStreamInfo as well as by SetVideoSrcInfo, which ends
// the life of a pointer returned earlier.
const ZorVideoInfo* CStreamInfo::GetVideoSrcInfo() { return m_pVideoSrc.get(); }
// Both scan types answer 2 without a record, unlike the media object's, which answers 0.
unsigned int CStreamInfo::GetScanType() { return m_pInfo ? m_pInfo->dwScanType : 2; }
unsigned int CStreamInfo::GetSrcScanType() { return m_pInfo ? m_pInfo->dwSrcScanType : 2; }

HRESULT CStreamInfo::SetStreamInfo(const StreamInfo* info) {
    if (!info) return E_POINTER;
    m_pInfo = std::make_unique<StreamInfo>(*info);
    // The source picture starts out equal to the stream's own. A separate one must therefore be
    // set after this call, since this line would overwrite it.
    m_pVideoSrc = std::make_unique<ZorVideoInfo>(info->stVideo);
    return S_OK;
}

HRESULT CStreamInfo::SetVideoSrcInfo(const ZorVideoInfo* video) {
    if (!video) return E_POINTER;
    m_pVideoSrc = std::make_unique<ZorVideoInfo>(*video);
    return S_OK;
}

// ---- CSubPicStreamInfo ----

HRESULT CSubPicStreamInfo::NonDelegatingQueryInterface(const GUID& riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == uuidof_class<ISubPicStreamInfo>::get_guid())
        return GetInterface(static_cast<ISubPicStreamInfo*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

unsigned int CSubPicStreamInfo::GetType() { return m_pInfo ? m_pInfo->dwType : 0; }
unsigned int CSubPicStreamInfo::GetID() { return m_pInfo ? m_pInfo->dwID : 0; }
unsigned int CSubPicStreamInfo::GetFourCC() { return m_pInfo ? m_pInfo->dwFourCC : 0; }

// The result is set to null before anything can fail, so a caller that passed a valid pointer
// never sees a stale value.
HRESULT CSubPicStreamInfo::GetLanguage(wchar_t** language) {
    if (!language) return E_POINTER;
    *language = nullptr;
    if (!m_pInfo) return E_FAIL;
    return HandOutText(m_pInfo->szLanguage, language);
}

HRESULT CSubPicStreamInfo::GetDescription(wchar_t** description) {
    if (!description) return E_POINTER;
    *description = nullptr;
    if (!m_pInfo) return E_FAIL;
    return HandOutText(m_pInfo->szDescription, description);
}

HRESULT CSubPicStreamInfo::SetSubPicStreamInfo(const SubPicStreamInfo* info) {
    if (!info) return E_POINTER;
    m_pInfo = std::make_unique<SubPicStreamInfo>(*info);
    return S_OK;
}

// ---- the lists ----

HRESULT CStreamInfos::AddByStreamInfo(const StreamInfo* info) {
    if (!info) return E_POINTER;
    CStreamInfo* stream = new CStreamInfo;
    stream->SetStreamInfo(info);
    // Both dimensions must be non-zero for the separate source picture to count: 1920 by 0 leaves
    // the copy of stVideo in place.
    if (info->stVideoSrc.nWidth != 0 && info->stVideoSrc.nHeight != 0) stream->SetVideoSrcInfo(&info->stVideoSrc);
    // The new object has no references yet; Add takes the first, which makes the list its owner.
    Add(stream);
    return S_OK;
}

HRESULT CSubPicStreamInfos::AddBySubPicStreamInfo(const SubPicStreamInfo* info) {
    if (!info) return E_POINTER;
    CSubPicStreamInfo* stream = new CSubPicStreamInfo;
    stream->SetSubPicStreamInfo(info);
    Add(stream);
    return S_OK;
}

HRESULT CProgramInfos::AddByMediaInfo(const MEDIA_FILE_INFO* info) {
    if (!info) return E_POINTER;
    // A record without a program array is valid and adds nothing, whatever its count says.
    if (!info->pPrograms) return S_OK;
    for (int i = 0; i < info->nProgramCount; ++i) {
        CProgramInfo* program = new CProgramInfo;
        // The program copies what it needs, so the caller may release info once this method has
        // returned.
        program->SetProgramInfo(&info->pPrograms[i]);
        Add(program);
    }
    return S_OK;
}

// ---- CProgramInfo ----

CProgramInfo::~CProgramInfo() {
    // The order of the two steps does not matter, as the stream objects hold copies and do not
    // point into this record.
    FreeProgramInfo(m_pInfo);
    ReleaseLists();
}

void CProgramInfo::ReleaseLists() {
    ReleaseChild(m_pVideo);
    ReleaseChild(m_pAudio);
    ReleaseChild(m_pSubPic);
}

HRESULT CProgramInfo::NonDelegatingQueryInterface(const GUID& riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == uuidof_class<IProgramInfo>::get_guid()) return GetInterface(static_cast<IProgramInfo*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

unsigned int CProgramInfo::GetNumber() { return m_pInfo ? m_pInfo->dwNumber : 0; }
unsigned int CProgramInfo::GetID() { return m_pInfo ? m_pInfo->dwID : 0; }
double CProgramInfo::GetMediaLength() { return m_pInfo ? m_pInfo->dbMediaLength : 0.0; }
unsigned int CProgramInfo::GetBitrate() { return m_pInfo ? m_pInfo->dwBitrate : 0; }
unsigned int CProgramInfo::GetTimeStampReferenceStreamID() { return m_pInfo ? m_pInfo->dwTimeStampRefStreamID : 0; }

// A list exists only when the program has streams of that kind. A program without subpictures, for
// instance, answers E_FAIL and a null list to GetSubPicStreamInfos.
HRESULT CProgramInfo::GetVideoStreamInfos(IStreamInfos** list) { return HandOutList(m_pVideo, list); }
HRESULT CProgramInfo::GetAudioStreamInfos(IStreamInfos** list) { return HandOutList(m_pAudio, list); }
HRESULT CProgramInfo::GetSubPicStreamInfos(ISubPicStreamInfos** list) { return HandOutList(m_pSubPic, list); }

// Replaces the previous contents. They are freed before info is read, so info must not point to
// the record held here. Lists a caller obtained earlier live on with their old streams.
HRESULT CProgramInfo::SetProgramInfo(const ProgramInfo* info) {
    if (!info) return E_POINTER;
    FreeProgramInfo(m_pInfo);
    // Cleared at once, so that an allocation failing in the clone does not leave a freed pointer
    // for the destructor.
    m_pInfo = nullptr;
    ReleaseLists();
    m_pInfo = CloneProgramInfo(info);

    // The lists are built from the copy, whose counts always match its arrays.
    if (m_pInfo->nVideoCount > 0) {
        m_pVideo = new CStreamInfos;
        // The program's own reference, given back by ReleaseLists.
        m_pVideo->NonDelegatingAddRef();
        for (int i = 0; i < m_pInfo->nVideoCount; ++i) m_pVideo->AddByStreamInfo(&m_pInfo->pVideo[i]);
    }
    if (m_pInfo->nAudioCount > 0) {
        m_pAudio = new CStreamInfos;
        m_pAudio->NonDelegatingAddRef();
        for (int i = 0; i < m_pInfo->nAudioCount; ++i) m_pAudio->AddByStreamInfo(&m_pInfo->pAudio[i]);
    }
    if (m_pInfo->nSubPicCount > 0) {
        m_pSubPic = new CSubPicStreamInfos;
        m_pSubPic->NonDelegatingAddRef();
        for (int i = 0; i < m_pInfo->nSubPicCount; ++i) m_pSubPic->AddBySubPicStreamInfo(&m_pInfo->pSubPic[i]);
    }
    return S_OK;
}

// ---- CMediaInfo ----

CMediaInfo::~CMediaInfo() {
    MFIRelease(m_pInfo);
    ReleaseChild(m_pPrograms);
}

HRESULT CMediaInfo::NonDelegatingQueryInterface(const GUID& riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == uuidof_class<IMediaInfo>::get_guid()) return GetInterface(static_cast<IMediaInfo*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Without a record the answer is E_FAIL's number in place of a FourCC.
unsigned int CMediaInfo::GetFourCC() { return m_pInfo ? m_pInfo->dwFourCC : static_cast<unsigned int>(E_FAIL); }

HRESULT CMediaInfo::GetFileName(wchar_t** name) {
    if (!name) return E_POINTER;
    if (!m_pInfo) return E_FAIL;
    return HandOutText(m_pInfo->szFileName, name);
}

HRESULT CMediaInfo::GetDescription(wchar_t** description) {
    if (!description) return E_POINTER;
    if (!m_pInfo) return E_FAIL;
    return HandOutText(m_pInfo->szDescription, description);
}

double CMediaInfo::GetMediaLength() { return m_pInfo ? m_pInfo->dbMediaLength : 0.0; }
unsigned int CMediaInfo::GetBitrate() { return m_pInfo ? m_pInfo->dwBitrate : 0; }
unsigned int CMediaInfo::GetScanType() { return m_pInfo ? m_pInfo->dwScanType : 0; }

// Once Fill has run with a record there is a list even when the file has no programs, so E_FAIL
// here means that nothing was filled in.
HRESULT CMediaInfo::GetIPrograms(IProgramInfos** list) {
    if (!list) return E_POINTER;
    *list = nullptr;
    if (!m_pInfo) return E_FAIL;
    return HandOutList(m_pPrograms, list);
}

HRESULT CMediaInfo::Fill(const MEDIA_FILE_INFO* info) {
    // A null record counts as success and leaves the present contents untouched.
    if (!info) return S_OK;
    MFIRelease(m_pInfo);
    m_pInfo = MFIClone(info);
    ReleaseChild(m_pPrograms);
    m_pPrograms = new CProgramInfos;
    m_pPrograms->NonDelegatingAddRef();
    // The programs are built from the caller's record, not from the clone made above, so info must
    // stay valid until this returns.
    return m_pPrograms->AddByMediaInfo(info);
}
