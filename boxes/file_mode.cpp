#include "boxes/file_mode.h"

#include <cwchar>

#include "boxes/mp4_context.h"
#include "io/fourcc.h"

namespace {

struct BrandMode {
    unsigned int dwBrand;
    MP4_FILE_MODE nMode;
};

// The brands that decide a mode; the same table serves major and compatible brands.
const BrandMode kBrandModes[] = {
    {FourCC("mp41"), MP4_FILE_MODE_MP4},
    {FourCC("mp42"), MP4_FILE_MODE_MP4},
    {FourCC("isom"), MP4_FILE_MODE_MP4},
    {FourCC("qt  "), MP4_FILE_MODE_MOV},
    {FourCC("3gp4"), MP4_FILE_MODE_3GP},
    {FourCC("MSNV"), MP4_FILE_MODE_PSP},
    {FourCC("3g2a"), MP4_FILE_MODE_3G2},
    // Later editions of the ISO base media format, and the brands of streaming packagers
    // (DASH, CMAF, Smooth Streaming's PIFF): their files are MP4 files, often with no
    // other brand.
    {FourCC("iso2"), MP4_FILE_MODE_MP4},
    {FourCC("iso3"), MP4_FILE_MODE_MP4},
    {FourCC("iso4"), MP4_FILE_MODE_MP4},
    {FourCC("iso5"), MP4_FILE_MODE_MP4},
    {FourCC("iso6"), MP4_FILE_MODE_MP4},
    {FourCC("iso7"), MP4_FILE_MODE_MP4},
    {FourCC("iso8"), MP4_FILE_MODE_MP4},
    {FourCC("iso9"), MP4_FILE_MODE_MP4},
    {FourCC("dash"), MP4_FILE_MODE_MP4},
    {FourCC("msdh"), MP4_FILE_MODE_MP4},
    {FourCC("msix"), MP4_FILE_MODE_MP4},
    {FourCC("cmfc"), MP4_FILE_MODE_MP4},
    {FourCC("cmf2"), MP4_FILE_MODE_MP4},
    {FourCC("cmfv"), MP4_FILE_MODE_MP4},
    {FourCC("cmfa"), MP4_FILE_MODE_MP4},
    {FourCC("piff"), MP4_FILE_MODE_MP4},
    {0, MP4_FILE_MODE_NONE},
};

const int kFileModeRecords = 12;

// Copies at most 127 characters and always terminates: the record's arrays are fixed.
void CopyName(wchar_t (&target)[128], const wchar_t* source) {
    if (!source) source = L"";
    std::wcsncpy(target, source, 127);
    target[127] = L'\0';
}

}  // namespace

MP4_FILE_MODE FileModeOfBrand(unsigned int brand) {
    for (const BrandMode* row = kBrandModes; row->dwBrand != 0; ++row)
        if (row->dwBrand == brand) return row->nMode;
    return MP4_FILE_MODE_NONE;
}

Mp4FileModeInfo::Mp4FileModeInfo(unsigned int fourcc, const wchar_t* formatName, const wchar_t* description,
                                 const wchar_t* extensions)
    : dwFourCC(fourcc) {
    CopyName(szFormatName, formatName);
    CopyName(szDescription, description);
    CopyName(szExtensions, extensions);
}

void InitFileModeInfoArray(Mp4FileModeInfo* table) {
    if (!table) return;
    table[0] = Mp4FileModeInfo();
    table[1] = Mp4FileModeInfo(FourCC("mp41"), L"QuickTime mp4 format", L"QuickTime/MPEG4/iPod", L".mp4;.m4a;.m4v");
    table[2] = Mp4FileModeInfo(FourCC("mov "), L"QuickTime mov format", L"QuickTime mov", L".mov");
    table[3] = Mp4FileModeInfo(FourCC("3gp "), L"3gp format", L"3rd Generation Partnership Project", L".3gp");
    table[4] = Mp4FileModeInfo(FourCC("psp "), L"psp mp4 format", L"PSP/MPEG4", L".mp4");
    table[5] = Mp4FileModeInfo(FourCC("3gp2"), L"3g2 format", L"3rd Generation Partnership Project 2", L".3g2");
}

const Mp4FileModeInfo* GetFileModeInfo(int mode) {
    // Both statics are initialised once, under the compiler's guard for function-local
    // statics, so concurrent first calls see a fully built table; it never changes later.
    static Mp4FileModeInfo s_arFileModeInfo[kFileModeRecords];
    static const bool s_bFilled = (InitFileModeInfoArray(s_arFileModeInfo), true);
    (void)s_bFilled;
    if (mode < 0 || mode >= kFileModeRecords) return nullptr;
    return &s_arFileModeInfo[mode];
}

bool Mp4Context::SetMajorBrand(unsigned int brand) {
    m_nFileMode = FileModeOfBrand(brand);
    return m_nFileMode != MP4_FILE_MODE_NONE;
}

bool Mp4Context::SetCompatibleBrand(unsigned int brand) {
    if (m_nFileMode == MP4_FILE_MODE_NONE) m_nFileMode = FileModeOfBrand(brand);
    return m_nFileMode != MP4_FILE_MODE_NONE;
}
