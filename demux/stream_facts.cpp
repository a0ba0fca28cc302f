// Stream facts that only the samples tell: the layer of an MPEG audio track, and the
// channel mode of one in an MP4 file, whose sample entry says 2 whatever the stream holds
// and whose esds carries no configuration.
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
