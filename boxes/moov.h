// Movie container: the movie header and the tracks, keyed by track ID.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "boxes/box_base.h"

class BoxMVHD;
class BoxTRAK;
class BoxUDTA;
class BoxMVEX;

class BoxMOOV : public BoxBase {
public:
    BoxMOOV();
    ~BoxMOOV() override;
    BoxMOOV(const BoxMOOV&) = delete;
    BoxMOOV& operator=(const BoxMOOV&) = delete;

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    void Clear();

    std::unique_ptr<BoxMVEX> m_pMVEX;  // fragment defaults
    std::map<int, std::unique_ptr<BoxTRAK>> m_mapTracks;
    std::vector<std::unique_ptr<BoxTRAK>> m_vReplacedTracks;  // by a later track of the same ID
    std::unique_ptr<BoxMVHD> m_pMVHD;
    std::unique_ptr<BoxUDTA> m_pUDTA;  // user data: metadata texts

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;

private:
    ChildResult ReadTrack(mmStreamReader* reader, long long payload, Mp4Context* context);
    ChildResult ReadCompressedMovie(mmStreamReader* reader, long long payload, Mp4Context* context);
    void ReadMovieExtra(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context);
    // Compressed movie headers being read right now; one inside an inflated movie
    // header is refused so a self-nesting file cannot recurse without bound.
    int m_nCmovDepth = 0;
    // Largest edit total of the tracks read so far, -1 for none (read-time state).
    long long m_llLongestEdits = -1;
};
