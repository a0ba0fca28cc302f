/// @file
/// The identifiers of the media-info interfaces, for QueryInterface. Usable from C and
/// C++; each translation unit gets its own copy of these constants, so nothing needs to
/// be linked for them.
#pragma once

#include "host/com_support.h"

#if defined(__GNUC__)
#define MEDIA_INFO_IID_CONSTANT static const __attribute__((unused))
#else
#define MEDIA_INFO_IID_CONSTANT static const
#endif

/// {58FE100C-DCD4-49db-9930-326174CC0ECC}
MEDIA_INFO_IID_CONSTANT IID IID_IStreamInfo = {
    0x58FE100C, 0xDCD4, 0x49DB, {0x99, 0x30, 0x32, 0x61, 0x74, 0xCC, 0x0E, 0xCC}};
/// {A9AF814A-6F97-4a81-9453-4070EEC761BB}
MEDIA_INFO_IID_CONSTANT IID IID_IStreamInfoSrc = {
    0xA9AF814A, 0x6F97, 0x4A81, {0x94, 0x53, 0x40, 0x70, 0xEE, 0xC7, 0x61, 0xBB}};
/// {FB73C029-B0BD-4cbb-A0CE-971E64D4BDD4}
MEDIA_INFO_IID_CONSTANT IID IID_ISubPicStreamInfo = {
    0xFB73C029, 0xB0BD, 0x4CBB, {0xA0, 0xCE, 0x97, 0x1E, 0x64, 0xD4, 0xBD, 0xD4}};
/// {4291F08A-95C4-45c3-AF5B-1CC55A3F2CF7}
MEDIA_INFO_IID_CONSTANT IID IID_ISubPicStreamInfos = {
    0x4291F08A, 0x95C4, 0x45C3, {0xAF, 0x5B, 0x1C, 0xC5, 0x5A, 0x3F, 0x2C, 0xF7}};
/// {5DD650C8-40A3-4d0d-B460-0BA5804A1AAD}
MEDIA_INFO_IID_CONSTANT IID IID_IStreamInfos = {
    0x5DD650C8, 0x40A3, 0x4D0D, {0xB4, 0x60, 0x0B, 0xA5, 0x80, 0x4A, 0x1A, 0xAD}};
/// {F5FA588B-55AF-4fa9-8913-323CFF39C231}
MEDIA_INFO_IID_CONSTANT IID IID_IProgramInfo = {
    0xF5FA588B, 0x55AF, 0x4FA9, {0x89, 0x13, 0x32, 0x3C, 0xFF, 0x39, 0xC2, 0x31}};
/// {E04C85FD-D887-4716-8D7A-D18A17CE60EC}
MEDIA_INFO_IID_CONSTANT IID IID_IProgramInfos = {
    0xE04C85FD, 0xD887, 0x4716, {0x8D, 0x7A, 0xD1, 0x8A, 0x17, 0xCE, 0x60, 0xEC}};
/// {10CA4A98-A525-42a5-9282-DD64406261B2}
MEDIA_INFO_IID_CONSTANT IID IID_IMediaInfo = {
    0x10CA4A98, 0xA525, 0x42A5, {0x92, 0x82, 0xDD, 0x64, 0x40, 0x62, 0x61, 0xB2}};
/// {80DEF872-887D-4426-B31B-771011CF3427}
MEDIA_INFO_IID_CONSTANT IID IID_IMetaDataInfo = {
    0x80DEF872, 0x887D, 0x4426, {0xB3, 0x1B, 0x77, 0x10, 0x11, 0xCF, 0x34, 0x27}};

#undef MEDIA_INFO_IID_CONSTANT
