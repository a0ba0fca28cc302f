// File modes: the flavour of the file family, decided once per file from its ftyp
// brands, and the static table of records the host is shown for each mode.
#pragma once

enum MP4_FILE_MODE {
    MP4_FILE_MODE_NONE = 0,  // not yet decided / not recognised
    MP4_FILE_MODE_MP4 = 1,
    MP4_FILE_MODE_MOV = 2,
    MP4_FILE_MODE_3GP = 3,
    MP4_FILE_MODE_PSP = 4,
    MP4_FILE_MODE_3G2 = 5,
};

struct Mp4FileModeInfo {
    Mp4FileModeInfo() = default;
    Mp4FileModeInfo(unsigned int fourcc, const wchar_t* formatName, const wchar_t* description,
                    const wchar_t* extensions);

    unsigned int dwFourCC = 0;
    wchar_t szFormatName[128] = {};
    wchar_t szDescription[128] = {};
    wchar_t szExtensions[128] = {};
};

// The record of modes 0..11 (0 and 6..11 are all zero); null for any other value.
const Mp4FileModeInfo* GetFileModeInfo(int mode);
void InitFileModeInfoArray(Mp4FileModeInfo* table);

// The mode a brand decides, 0 for brands outside the brand table.
MP4_FILE_MODE FileModeOfBrand(unsigned int brand);
