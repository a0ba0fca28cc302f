// mp4demux info: what the plug-in's media-info object says about each file.
#include <cstdio>

#include <fmt/format.h>

#include "host/streams.h"
#include "info/media_info_interfaces.h"
#include "tools/com_ptr.h"
#include "tools/commands.h"
#include "tools/text.h"

namespace tool {

namespace {

// What the objects expose, read once; both output forms print from it.
struct StreamFacts {
    bool bVideo = false;  // from the program's video list, else its audio list
    unsigned int dwType = 0, dwID = 0, dwFourCC = 0;
    std::string szName, szDescription;
    int nState = 0;
    double dbLength = 0;
    unsigned int dwBitRate = 0;
    long long llStartPTS = 0, llPTSOffset = 0;
    bool bHasPicture = false;
    ZorVideoInfo stPicture = {};
    bool bHasSound = false;
    AudioInfo stSound = {};
};

struct SubPictureFacts {
    unsigned int dwType = 0, dwID = 0, dwFourCC = 0;
    std::string szLanguage, szDescription;
};

struct ProgramFacts {
    unsigned int dwNumber = 0, dwID = 0, dwBitrate = 0, dwReferenceStream = 0;
    double dbLength = 0;
    std::vector<StreamFacts> vStreams;
    std::vector<SubPictureFacts> vSubPictures;
};

struct MetaField {
    const char* szKey;
    HRESULT (IMetaDataInfo::*pfnGet)(wchar_t**);
};

const MetaField kMetaFields[] = {
    {"artist", &IMetaDataInfo::GetArtist}, {"title", &IMetaDataInfo::GetTitle},
    {"track", &IMetaDataInfo::GetTrackNumber}, {"album", &IMetaDataInfo::GetAlbum},
    {"date", &IMetaDataInfo::GetDate},     {"genre", &IMetaDataInfo::GetGenre},
    {"publisher", &IMetaDataInfo::GetPublisher},
};
const size_t kMetaCount = sizeof(kMetaFields) / sizeof(kMetaFields[0]);

struct MediaFacts {
    unsigned int dwFourCC = 0;
    std::string szFormat, szDescription;
    double dbLength = 0;
    unsigned int dwBitrate = 0;
    bool bHasMetadata = false;
    std::string arMeta[kMetaCount];
    std::vector<ProgramFacts> vPrograms;
};

GUID MetaDataInterfaceID() {
    GUID id{};
    CLSIDFromString(L"80DEF872-887D-4426-B31B-771011CF3427", &id);
    return id;
}

StreamFacts ReadStream(IStreamInfo* stream, bool video) {
    StreamFacts facts;
    facts.bVideo = video;
    facts.dwType = stream->GetType();
    facts.dwID = stream->GetID();
    facts.dwFourCC = stream->GetFourCC();
    facts.szName = TextOf(stream, &IStreamInfo::GetName);
    facts.szDescription = TextOf(stream, &IStreamInfo::GetDescription);
    facts.nState = stream->GetState();
    facts.dbLength = stream->GetLength();
    facts.dwBitRate = stream->GetBitRate();
    facts.llStartPTS = stream->GetStartPTS();
    facts.llPTSOffset = stream->GetPTSOffset();
    if (const ZorVideoInfo* picture = stream->GetVideoInfo(); video && picture) {
        facts.bHasPicture = true;
        facts.stPicture = *picture;
    }
    if (const AudioInfo* sound = stream->GetAudioInfo(); !video && sound) {
        facts.bHasSound = true;
        facts.stSound = *sound;
    }
    return facts;
}

void ReadStreams(IStreamInfos* list, bool video, std::vector<StreamFacts>* out) {
    for (int i = 0; list && i < list->GetCount(); ++i) {
        ComPtr<IStreamInfo> stream;
        if (SUCCEEDED(list->GetItem(i, stream.Out())) && stream) out->push_back(ReadStream(stream.Get(), video));
    }
}

ProgramFacts ReadProgram(IProgramInfo* program) {
    ProgramFacts facts;
    facts.dwNumber = program->GetNumber();
    facts.dwID = program->GetID();
    facts.dbLength = program->GetMediaLength();
    facts.dwBitrate = program->GetBitrate();
    facts.dwReferenceStream = program->GetTimeStampReferenceStreamID();

    ComPtr<IStreamInfos> video;
    if (SUCCEEDED(program->GetVideoStreamInfos(video.Out()))) ReadStreams(video.Get(), true, &facts.vStreams);
    ComPtr<IStreamInfos> audio;
    if (SUCCEEDED(program->GetAudioStreamInfos(audio.Out()))) ReadStreams(audio.Get(), false, &facts.vStreams);

    ComPtr<ISubPicStreamInfos> subPictures;
    if (SUCCEEDED(program->GetSubPicStreamInfos(subPictures.Out())) && subPictures) {
        for (int i = 0; i < subPictures->GetCount(); ++i) {
            ComPtr<ISubPicStreamInfo> stream;
            if (!SUCCEEDED(subPictures->GetItem(i, stream.Out())) || !stream) continue;
            facts.vSubPictures.push_back({stream->GetType(), stream->GetID(), stream->GetFourCC(),
                                          TextOf(stream.Get(), &ISubPicStreamInfo::GetLanguage),
                                          TextOf(stream.Get(), &ISubPicStreamInfo::GetDescription)});
        }
    }
    return facts;
}

MediaFacts ReadMedia(IMediaInfo* media) {
    MediaFacts facts;
    facts.dwFourCC = media->GetFourCC();
    facts.szFormat = TextOf(media, &IMediaInfo::GetFileName);
    facts.szDescription = TextOf(media, &IMediaInfo::GetDescription);
    facts.dbLength = media->GetMediaLength();
    facts.dwBitrate = media->GetBitrate();

    ComPtr<IMetaDataInfo> tags;
    if (SUCCEEDED(media->QueryInterface(MetaDataInterfaceID(), reinterpret_cast<void**>(tags.Out()))) && tags) {
        facts.bHasMetadata = true;
        for (size_t i = 0; i < kMetaCount; ++i) facts.arMeta[i] = TextOf(tags.Get(), kMetaFields[i].pfnGet);
    }

    ComPtr<IProgramInfos> programs;
    if (SUCCEEDED(media->GetIPrograms(programs.Out())) && programs) {
        for (int i = 0; i < programs->GetCount(); ++i) {
            ComPtr<IProgramInfo> program;
            if (SUCCEEDED(programs->GetItem(i, program.Out())) && program)
                facts.vPrograms.push_back(ReadProgram(program.Get()));
        }
    }
    return facts;
}

Json StreamJson(const StreamFacts& s) {
    Json out = {{"type", StreamTypeName(s.dwType)}, {"id", s.dwID},
                {"fourcc", FourCCJson(s.dwFourCC)}, {"name", s.szName},
                {"description", s.szDescription},   {"state", s.nState},
                {"length", s.dbLength},             {"bitrate", s.dwBitRate},
                {"start_pts", s.llStartPTS},        {"pts_offset", s.llPTSOffset}};
    if (s.bHasPicture) {
        out["width"] = s.stPicture.nWidth;
        out["height"] = s.stPicture.nHeight;
        out["frame_rate"] = s.stPicture.dbFrameRate;  // not finite: null
        out["frame_count"] = s.stPicture.nFrameCount;
        out["depth"] = s.stPicture.nDepth;
    }
    if (s.bHasSound) {
        out["sample_rate"] = s.stSound.nSampleRate;
        out["channels"] = s.stSound.nChannels;
        out["bits_per_sample"] = s.stSound.nBitsPerSample;
        out["bytes_per_second"] = s.stSound.nAvgBytesPerSec;
    }
    return out;
}

Json MediaJson(const std::string& path, const MediaFacts& media) {
    Json metadata = Json::object();
    if (media.bHasMetadata)
        for (size_t i = 0; i < kMetaCount; ++i) metadata[kMetaFields[i].szKey] = media.arMeta[i];

    Json programs = Json::array();
    for (const ProgramFacts& p : media.vPrograms) {
        Json video = Json::array(), audio = Json::array(), subPictures = Json::array();
        for (const StreamFacts& s : p.vStreams) (s.bVideo ? video : audio).push_back(StreamJson(s));
        for (const SubPictureFacts& s : p.vSubPictures)
            subPictures.push_back({{"type", StreamTypeName(s.dwType)},
                                   {"id", s.dwID},
                                   {"fourcc", FourCCJson(s.dwFourCC)},
                                   {"language", s.szLanguage},
                                   {"description", s.szDescription}});
        programs.push_back({{"number", p.dwNumber},
                            {"id", p.dwID},
                            {"length", p.dbLength},
                            {"bitrate", p.dwBitrate},
                            {"time_stamp_reference_stream", p.dwReferenceStream},
                            {"video", video},
                            {"audio", audio},
                            {"subpictures", subPictures}});
    }
    return {{"file", path},
            {"fourcc", FourCCJson(media.dwFourCC)},
            {"format", media.szFormat},
            {"description", media.szDescription},
            {"length", media.dbLength},
            {"bitrate", media.dwBitrate},
            {"metadata", metadata},
            {"programs", programs}};
}

void PrintStream(const StreamFacts& s) {
    fmt::print("    {} stream {}: {} \"{}\"\n", s.bVideo ? "video" : "audio", s.dwID, FourCCText(s.dwFourCC), s.szName);
    fmt::print("      type {}, length {:.3f} s, bit rate {} bit/s\n", StreamTypeName(s.dwType), s.dbLength,
               s.dwBitRate);
    if (s.bHasPicture)
        fmt::print("      picture {}x{}, {:.3f} frames/s, {} frames, depth {}\n", s.stPicture.nWidth,
                   s.stPicture.nHeight, s.stPicture.dbFrameRate, s.stPicture.nFrameCount, s.stPicture.nDepth);
    if (s.bHasSound)
        fmt::print("      sound {} Hz, {} channels, {} bits per sample, {} bytes/s\n", s.stSound.nSampleRate,
                   s.stSound.nChannels, s.stSound.nBitsPerSample, s.stSound.nAvgBytesPerSec);
}

void PrintForPeople(const std::string& path, const MediaFacts& media) {
    fmt::print("{}\n", path);
    fmt::print("  format     {}  {} ({})\n", FourCCText(media.dwFourCC), media.szFormat, media.szDescription);
    fmt::print("  length     {:.3f} s\n", media.dbLength);
    fmt::print("  bit rate   {} bit/s\n", media.dwBitrate);
    if (media.bHasMetadata)
        for (size_t i = 0; i < kMetaCount; ++i)
            if (!media.arMeta[i].empty()) fmt::print("  {:<10} {}\n", kMetaFields[i].szKey, media.arMeta[i]);
    for (const ProgramFacts& p : media.vPrograms) {
        fmt::print("  program {} (ID {}): length {:.3f} s, bit rate {} bit/s, time stamps from stream {}\n",
                   p.dwNumber, p.dwID, p.dbLength, p.dwBitrate, p.dwReferenceStream);
        for (const StreamFacts& s : p.vStreams) PrintStream(s);
        for (const SubPictureFacts& s : p.vSubPictures)
            fmt::print("    subpicture stream {}: {} language \"{}\" \"{}\"\n", s.dwID, FourCCText(s.dwFourCC),
                       s.szLanguage, s.szDescription);
    }
}

}  // namespace

int RunInfo(const Plugin& plugin, const InfoOptions& options) {
    PFN_CREATE_MEDIA_INFO createMediaInfo = plugin.MediaInfoFactory();
    int status = kExitOk;
    for (const std::string& path : options.vFiles) {
        std::string error;
        std::unique_ptr<host::FileStream> stream = host::FileStream::Open(path, &error);
        if (!stream) {
            status = ReportFileError(path, error);
            continue;
        }
        if (!createMediaInfo) {
            status = ReportFileError(path, "the plug-in offers no media-info object");
            continue;
        }
        ComPtr<IMediaInfo> media(createMediaInfo(stream->Reader()));
        if (!media) {
            status = ReportFileError(path, "not a file the plug-in can read (probe failed)");
            continue;
        }
        MediaFacts facts = ReadMedia(media.Get());
        if (options.bJson)
            fmt::print("{}\n", JsonLine(MediaJson(path, facts)));
        else
            PrintForPeople(path, facts);
        std::fflush(stdout);
    }
    return status;
}

}  // namespace tool
