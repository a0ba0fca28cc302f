// stsd: the sample description box. Only the first sample entry is read; it tells the
// current track its codec, sound or picture parameters and codec configuration. What
// it describes besides (picture and channel boxes, protection, timecode) it keeps, for
// the track record built from the whole track.
#pragma once

#include <memory>
#include <vector>

#include "boxes/avcc.h"
#include "boxes/box_base.h"
#include "boxes/esds.h"
#include "boxes/protection.h"
#include "boxes/sample_descriptions.h"
#include "boxes/wave.h"

class BoxSTSD : public BoxBase {
public:
    // Base of the sample-entry readers. An entry reader gets the entry's size - 4 and
    // the reader at the entry's format field.
    class BaseSampleEntry : public BoxBase {
    public:
        // What the entry's description boxes, protection and timecode say, given to the
        // track record once the whole track is read.
        void Describe(Mp4Context::TRACK* track) const;

    protected:
        // A box that describes the stream (colr, pasp, chan, btrt ...), read into the
        // entry's own description.
        void ReadDescription(unsigned int type, mmStreamReader* reader, long long payload);
        // sinf: the format before protection and the scheme, where it names them.
        void ReadProtection(mmStreamReader* reader, long long payload, Mp4Context* context);

        // What the description boxes said, and which parts of it they wrote (kDescribes...).
        PictureFacts m_stPicture;
        BitRateBox m_stBitRateBox;
        ChannelLayout m_stBoxLayout;
        unsigned int m_nDescribed = 0;
        int m_nChannels = 0;  // sound entries: what a chnl layout is counted against
        bool m_bHasOriginalFormat = false;
        unsigned int m_dwOriginalFormat = 0;
        bool m_bHasProtectionScheme = false;
        unsigned int m_dwProtectionScheme = 0;
        unsigned int m_nSchemeVersion = 0;
        TrackEncryption m_stEncryption;  // bPresent when the sinf has a tenc
        TimecodeEntry m_stTimecode;  // tmcd entries
    };

    class AudioSampleEntry : public BaseSampleEntry {
    public:
        int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    protected:
        ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                              Mp4Context* context) override;

    private:
        void ReadExtension(BoxPayload& entry, Mp4Context* context);

        std::unique_ptr<BoxWAVE> m_pWAVE;
        std::unique_ptr<BoxESDS> m_pESDS;
    };

    class VisualSampleEntry : public BaseSampleEntry {
    public:
        int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    protected:
        // Configuration (avcC, hvcC, av1C, vpcC, esds, SMI) and protection (sinf)
        // children; their results are not examined.
        ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                              Mp4Context* context) override;

    private:
        bool ReadPictureBox(unsigned int type, mmStreamReader* reader, long long payload);
        static void ReadSorensonConfig(mmStreamReader* reader, long long size, Mp4Context::TRACK* track);

        std::unique_ptr<BoxESDS> m_pESDS;
        std::unique_ptr<BoxAVCC> m_pAVCC;
    };

    // Hint tracks carry nothing the library uses: the entry is skipped.
    class HintSampleEntry : public BaseSampleEntry {};

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    // Whether a sample-entry reader was made for the first entry (video, sound or hint).
    bool HasEntry() const { return m_pEntry != nullptr; }
    // What the first entry describes beyond codec and parameters, into the track record.
    void DescribeTrack(Mp4Context::TRACK* track) const {
        if (m_pEntry) m_pEntry->Describe(track);
    }
    // The track's handler type as it was when the box was read.
    unsigned int GetHandler() const { return m_dwHandler; }
    // Every entry the box lists, in order (description index i + 1 at [i]).
    const std::vector<SampleDescription>& Descriptions() const { return m_vDescriptions; }

private:
    void ReadDescriptions(BoxPayload& payload, Mp4Context* context);
    std::vector<SampleDescription> m_vDescriptions;
    unsigned int m_dwHandler = 0;
    std::unique_ptr<BaseSampleEntry> m_pEntry;
};
