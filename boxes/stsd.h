// stsd: the sample description box. Only the first sample entry is read; it tells the
// current track its codec, sound or picture parameters and codec configuration.
#pragma once

#include <memory>
#include <vector>

#include "boxes/avcc.h"
#include "boxes/box_base.h"
#include "boxes/esds.h"
#include "boxes/sample_descriptions.h"
#include "boxes/wave.h"

class BoxSTSD : public BoxBase {
public:
    // Base of the sample-entry readers. An entry reader gets the entry's size - 4 and
    // the reader at the entry's format field.
    class BaseSampleEntry : public BoxBase {};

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
        static bool ReadPictureBox(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context);
        static void ReadSorensonConfig(mmStreamReader* reader, long long size, Mp4Context::TRACK* track);

        std::unique_ptr<BoxESDS> m_pESDS;
        std::unique_ptr<BoxAVCC> m_pAVCC;
    };

    // Hint tracks carry nothing the library uses: the entry is skipped.
    class HintSampleEntry : public BaseSampleEntry {};

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    // Whether a sample-entry reader was made for the first entry (video, sound or hint).
    bool HasEntry() const { return m_pEntry != nullptr; }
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
