/*
 * Copies what a parsed track box holds into the caller's track record, one optional child at a
 * time; a field whose box is absent keeps the value it came in with.
 */
#include "boxes/build_track.h"

#include <algorithm>
#include <iterator>

#include "boxes/hdlr.h"
#include "boxes/mdhd.h"
#include "boxes/mdia.h"
#include "boxes/stbl.h"
#include "boxes/stsd.h"
#include "boxes/tkhd.h"
#include "boxes/trak.h"

void BuildTrack(const BoxTRAK& trak, Mp4Context::TRACK* track) {
    if (!track) return;
    if (const BoxTKHD* header = trak.m_pTKHD.get()) {
        std::copy(std::begin(header->m_arMatrix), std::end(header->m_arMatrix), track->m_arMatrix);
        track->m_nTrackFlags = header->m_nFlags;
        track->m_nDisplayWidth = header->m_nWidth;
        track->m_nDisplayHeight = header->m_nHeight;
    }
    // Taken before the media check, so a track without a media box still gets its chapter
    // reference.
    if (trak.m_bHasChapterTrack) track->m_nChapterTrackID = trak.m_nChapterTrackID;
    const BoxMDIA* media = trak.m_pMDIA.get();
    if (!media) return;
    if (const BoxMDHD* mediaHeader = media->m_pMDHD.get()) {
        track->m_wLanguage = mediaHeader->m_wLanguage;
        track->m_llMediaCreationTime = mediaHeader->m_llCreationTime;
    }
    if (media->m_pHDLR) track->m_szHandlerName = media->m_pHDLR->m_szName;
    if (media->m_bHasExtendedLanguage) track->m_szExtendedLanguage = media->m_szExtendedLanguage;
    if (const BoxSTBL* tables = trak.Tables(); tables && tables->m_pSTSD) tables->m_pSTSD->DescribeTrack(track);
    // Must stay after DescribeTrack: the track box's own XML then replaces whatever that call may
    // have left in this field.
    if (trak.m_stSphericalXml.bPresent) track->m_stPicture.stSphericalXml = trak.m_stSphericalXml;
}
