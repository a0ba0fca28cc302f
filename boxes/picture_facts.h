// What the boxes of a visual sample entry say of the picture beyond its size: colour,
// mastering display and light levels, pixel aspect, clean aperture, fields, Dolby Vision
// and stereo or spherical layout. Each box reader (boxes/colr.h ...) fills one part;
// nothing here is delivered, it is shown.
#pragma once

#include <string>

// colr: nclx and nclc name code points of ITU-T H.273; prof and rICC carry an ICC profile.
struct ColourDescription {
    unsigned int dwType = 0;  // 'nclx', 'nclc', 'prof', 'rICC'; 0 without a colr box
    int nPrimaries = -1;      // -1 where the box does not say
    int nTransfer = -1;
    int nMatrix = -1;
    int nFullRange = -1;         // nclx only: 1 full, 0 limited
    unsigned int nIccBytes = 0;  // prof, rICC: the profile's size
};

// mdcv (SMPTE ST 2086): chromaticities in units of 0.00002, luminances of 0.0001 cd/m².
struct MasteringDisplay {
    bool bPresent = false;
    unsigned int arPrimaries[3][2] = {};  // x, y of green, blue, red, in the box's order
    unsigned int arWhitePoint[2] = {};
    unsigned int nMaxLuminance = 0;
    unsigned int nMinLuminance = 0;
};

// clli (CTA-861.3): cd/m².
struct ContentLightLevel {
    bool bPresent = false;
    unsigned int nMaxContentLight = 0;
    unsigned int nMaxFrameAverageLight = 0;
};

// pasp: the width of a pixel relative to its height, hSpacing:vSpacing.
struct PixelAspect {
    unsigned int nHorizontal = 0;  // 0 without a pasp box
    unsigned int nVertical = 0;
};

// clap: the clean aperture as fractions; offsets are of its centre from the picture's.
struct CleanAperture {
    bool bPresent = false;
    unsigned int nWidthN = 0, nWidthD = 0, nHeightN = 0, nHeightD = 0;
    int nHorizOffN = 0;
    unsigned int nHorizOffD = 0;
    int nVertOffN = 0;
    unsigned int nVertOffD = 0;
};

// fiel: 1 progressive, 2 interlaced; the detail names the field order of two fields.
struct FieldInfo {
    unsigned int nFields = 0;  // 0 without a fiel box
    unsigned int nDetail = 0;  // 1 top first, 6 bottom first, 9 and 14: the top or bottom field's lines first
};

// dvcC, dvvC, dvwC: the Dolby Vision decoder configuration record.
struct DolbyVisionConfig {
    unsigned int dwType = 0;  // 0 without one
    unsigned int nVersionMajor = 0, nVersionMinor = 0;
    unsigned int nProfile = 0, nLevel = 0;
    bool bRpu = false, bEnhancementLayer = false, bBaseLayer = false;
    unsigned int nCompatibilityId = 0;
};

// st3d and sv3d/proj: how a stereo or spherical picture is laid out.
struct SphericalVideo {
    int nStereoMode = -1;           // st3d: 0 mono, 1 top-bottom, 2 left-right, 3 custom; -1 none
    unsigned int dwProjection = 0;  // sv3d/proj: 'equi', 'cbmp', 'mshp'; 0 none
    bool bSpherical = false;        // an sv3d box
};

// Spherical video V1: a uuid box in the track holding GSpherical XML, its elements as text.
struct SphericalXml {
    bool bPresent = false;
    int nSpherical = -1, nStitched = -1;  // 1 true, 0 false; -1 absent
    int nStereoMode = -1;                 // as st3d: 0 mono, 1 top-bottom, 2 left-right; -1 absent or other
    std::string szProjection;             // ProjectionType: "equirectangular"
};

// btrt, in visual and sound entries alike.
struct BitRateBox {
    bool bPresent = false;
    unsigned int nBufferSize = 0;  // bytes
    unsigned int nMaxBitRate = 0;  // bits per second
    unsigned int nAvgBitRate = 0;
};

struct PictureFacts {
    ColourDescription stColour;
    MasteringDisplay stMastering;
    ContentLightLevel stLight;
    PixelAspect stAspect;
    CleanAperture stAperture;
    FieldInfo stFields;
    DolbyVisionConfig stDolbyVision;
    SphericalVideo stSpherical;
    SphericalXml stSphericalXml;  // the track's, not the sample entry's
};
