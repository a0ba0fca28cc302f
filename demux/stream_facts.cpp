// Stream facts that only the samples tell: the layer of an MPEG audio track, and the
// channel mode of one in an MP4 file, whose sample entry says 2 whatever the stream holds
// and whose esds carries no configuration.
#include <algorithm>
#include <vector>

#include "boxes/sample_index.h"
#include "boxes/stbl.h"
#include "codecs/codec_tags.h"
#include "demux/mp3_header.h"
#include "demux/mp4_demux.h"
#include "io/fourcc.h"

namespace {

bool IsMp3(unsigned int codec) {
    return codec == FourCC("MP3 ") || codec_get_id(codec_movaudio_tags, codec) == CODEC_ID_MP3;
}

}  // namespace

void Mp4Demux::ReadFactsFromFirstSamples() {
    if (!m_pContext || !m_pReader) return;
    bool movMode = m_pContext->GetFileMode() == MP4_FILE_MODE_MOV;
    for (int i = 0; i < m_pContext->GetTrackCount(); ++i) {
        Mp4Context::TRACK* track = m_pContext->GetTrackByIndex(i);
        if (track->m_dwHandler != FourCC("soun") || !IsMp3(track->m_dwCodec)) continue;
        if (!track->m_pSoundTables) continue;  // no tables, no samples
        m_vBeforeFirstSamples.push_back({i, track->m_nMpegAudioLayer, track->m_nConfigChannels});
        const SoundIndex& samples = track->m_pSoundTables->Sound();
        if (samples.OffsetCount() == 0) continue;
        long long size = track->m_nConstSampleSize > 0 ? track->m_nConstSampleSize
                         : samples.SizedCount() == 0   ? 0
                                                       : samples.SizeOf(0);
        unsigned long long offset = samples.OffsetOf(0);
        unsigned char header[4] = {};
        if (size < 4 || m_llFileSize < 4 || offset > static_cast<unsigned long long>(m_llFileSize) - 4) continue;
        if (m_pReader->SetPos(static_cast<long long>(offset)) < 0) continue;
        if (m_pReader->GetData(header, 4) != 4) continue;
        track->m_nMpegAudioLayer = MpegAudioFrameLayer(header, 4);
        // QuickTime sound entries carry the true count; MP4 writers put 2 there.
        int channels = Mp3FrameChannels(header, 4);
        if (!movMode && track->m_nChannels == 2 && channels > 0) track->m_nConfigChannels = channels;
    }
}

void Mp4Demux::PrepareHandOver() {
    if (!m_pContext || !m_pReader) return;
    m_LastBlock = DeliveredBlock();  // an open has delivered nothing yet
    // An open gives no facts of the first samples: they are the probe's alone.
    for (const FirstSampleFacts& before : m_vBeforeFirstSamples) {
        Mp4Context::TRACK* track = m_pContext->GetTrackByIndex(before.nTrackIndex);
        if (!track) continue;
        track->m_nMpegAudioLayer = before.nMpegAudioLayer;
        track->m_nConfigChannels = before.nConfigChannels;
    }
    m_vBeforeFirstSamples.clear();
    m_vIdentity = IdentityBytes();
    // A stream that failed the probe is read again from nothing.
    m_llIdentitySize = m_pReader->HostFailed() || m_vIdentity.empty() ? -1 : m_llFileSize;
    m_pReader->DropReadAhead();
}

bool Mp4Demux::ResumeOpen(const STREAM_READER& reader) {
    if (!m_pContext || !m_pReader || m_llIdentitySize < 0 || !m_pReader->Reads(reader)) return false;
    // What Init does first, whatever it finds.
    if (reader.pfnSeek(reader.hStream, 0, 0) < 0) return false;
    m_pReader->ForgetHostFailure();
    if (m_pReader->AskSize() != m_llIdentitySize) return false;
    const bool same = IdentityBytes() == m_vIdentity && !m_pReader->HostFailed();
    m_pReader->DropReadAhead();
    m_pReader->ForgetHostFailure();
    m_vIdentity.clear();
    m_llIdentitySize = -1;
    return same;
}

std::vector<unsigned char> Mp4Demux::IdentityBytes() {
    // The first bytes hold the file type and, in most files, the movie box; the movie
    // box's own start and the file's end cover the rest (a movie box at the end, its
    // tags). Reads of a few 64 KiB against the parse of the whole movie header.
    const long long window = Mp4StreamReader::kReadAheadBytes;
    std::vector<long long> starts = {0, m_llFileSize - window};
    if (m_pContext->m_llMovieOffset > 0) starts.push_back(m_pContext->m_llMovieOffset);
    std::vector<unsigned char> bytes;
    for (long long start : starts) {
        start = std::max(0LL, start);
        const long long length = std::min(window, m_llFileSize - start);
        if (length <= 0) continue;
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(length));
        if (m_pReader->SetPos(start) < 0) return {};
        const unsigned int got = m_pReader->GetData(bytes.data() + at, static_cast<unsigned int>(length));
        bytes.resize(at + (got <= length ? got : 0));
    }
    return bytes;
}
