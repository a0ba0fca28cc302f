// Entry points of the plug-in: thin forwarding to the demux instance, the version, and
// the two descriptor tables.
#include "plugin/entry_points.h"

#include <cstdio>
#include <memory>
#include <new>

#include "demux/kept_open.h"
#include "demux/mp4_demux.h"
#include "host/zor_log.h"
#include "info/file_probe.h"
#include "info/media_info2.h"
#include "io/fourcc.h"
#include "io/text.h"

extern "C" {

// The host gets this table as a bare pointer without a count, so the empty last entry is the one
// mark of its end. A new format goes before that entry, and the array size grows with it.
const DEMUX_INFO g_DemuxInfoList[6] = {
    {L"Mp4 File demux", FourCC("mp41"), 15, DemuxCreate, DemuxGetMaxBlockSize, DemuxGetBlock, DemuxSeek, DemuxDestroy,
     DemuxGetExtraData},
    {L"PSP mp4 demux", FourCC("psp "), 15, DemuxCreate, DemuxGetMaxBlockSize, DemuxGetBlock, DemuxSeek, DemuxDestroy,
     DemuxGetExtraData},
    {L"3GP File demux", FourCC("3gp "), 15, DemuxCreate, DemuxGetMaxBlockSize, DemuxGetBlock, DemuxSeek, DemuxDestroy,
     DemuxGetExtraData},
    {L"3GP2 File demux", FourCC("3gp2"), 15, DemuxCreate, DemuxGetMaxBlockSize, DemuxGetBlock, DemuxSeek, DemuxDestroy,
     DemuxGetExtraData},
    {L"MOV File demux", FourCC("mov "), 15, DemuxCreate, DemuxGetMaxBlockSize, DemuxGetBlock, DemuxSeek, DemuxDestroy,
     DemuxGetExtraData},
    {},
};

// Lists the same five codes in the same order as g_DemuxInfoList and ends with an empty entry in
// the same way.
const FILE_FORMAT_INFO g_FileInfos[6] = {
    {L"QuickTime mp4 format", FourCC("mp41"), L".mp4;.m4a;.m4v", 15, GetFileInfo, CreateMediaInfo},
    {L"PSP mp4 format", FourCC("psp "), L".mp4;", 15, GetFileInfo, CreateMediaInfo},
    {L"3GPP File", FourCC("3gp "), L".3gp;.3g2", 15, GetFileInfo, CreateMediaInfo},
    {L"3GPP2 File", FourCC("3gp2"), L".3g2", 15, GetFileInfo, CreateMediaInfo},
    {L"QuicTime movie format", FourCC("mov "), L".mov", 15, GetFileInfo, CreateMediaInfo},
    {},
};

const DEMUX_INFO* GetDemuxInfoArray() { return g_DemuxInfoList; }

const FILE_FORMAT_INFO* GetFileInfoSupport() { return g_FileInfos; }

// Writes "4,2,1,4": seven characters and the terminator, which exactly fill the 8 bytes dst must
// offer. The result is 7, or 0 for a null dst.
int GetMultiVersion(char* dst) {
    if (!dst) return 0;
    return std::snprintf(dst, 8, "%d,%d,%d,%d", 4, 2, 1, 4);
}

}  // extern "C"

int DllMain(void*, unsigned long, void*) { return 1; }

void* DemuxCreate(STREAM_READER reader, unsigned long fourcc, DEMUX_STYLE style, const DEMUX_PARAM*,
                  const MEDIA_FILE_INFO*) {
    // The container code only gates creation; the file's own brands decide its mode.
    if (!Mp4Demux::IsSupportedFormat(static_cast<unsigned int>(fourcc))) {
        DropKeptOpen();
        // Four characters and the terminating 0, the most FourCC2StrW writes.
        wchar_t text[5];
        ZorLogEx(L"Mp4Demux::Not supported file format[%ls]", FourCC2StrW(text, fourcc));
        return nullptr;
    }
    // The file the host probed on this stream just before, when it is still the same.
    std::unique_ptr<Mp4Demux> probed = TakeKeptOpen(reader);
    // A kept demuxer is used as it stands, without another Init and without applying style. If it
    // is not ready, the unique_ptr deletes it and creation fails; no fresh one is tried.
    if (probed) return probed->ReadyToDemux() ? probed.release() : nullptr;
    // A failed allocation of the object becomes a null handle here instead of a bad_alloc.
    std::unique_ptr<Mp4Demux> demux(new (std::nothrow) Mp4Demux());
    if (!demux) return nullptr;
    // The handle is the host's from here until DemuxDestroy.
    if (demux->Init(reader, style) && demux->ReadyToDemux()) return demux.release();
    // Reached when Init or ReadyToDemux fails; the unique_ptr deletes the demuxer on the way out.
    return nullptr;
}

// The cast cannot check the handle: it must be one DemuxCreate returned and DemuxDestroy has not
// yet taken. Null is answered with 0, as in the calls below.
int DemuxGetMaxBlockSize(void* handle) { return handle ? static_cast<Mp4Demux*>(handle)->GetMaxBlockSize() : 0; }

int DemuxGetBlock(void* handle, MEDIA_BLOCK* block, STREAM_GET_FLAG flag) {
    return handle ? static_cast<Mp4Demux*>(handle)->GetBlock(block, flag) : 0;
}

long long DemuxSeek(void* handle, long long time, int mode, unsigned int trackID) {
    return handle ? static_cast<Mp4Demux*>(handle)->Seek(time, mode, trackID) : 0;
}

MEDIA_EXTRA_DATA* DemuxGetExtraData(void* handle, unsigned int trackID) {
    return handle ? static_cast<Mp4Demux*>(handle)->GetExtraData(trackID) : nullptr;
}

// Destroy runs while the object still exists, then the unique_ptr deletes it at the end of the
// scope. The handle must not be used afterwards.
void DemuxDestroy(void* handle) {
    if (!handle) return;
    std::unique_ptr<Mp4Demux> demux(static_cast<Mp4Demux*>(handle));
    demux->Destroy();
}
