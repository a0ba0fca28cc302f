/* Walks a media-info object through the C form of its interfaces, calling every
 * operation of every interface, and writes what it learns as text. The C++ side of the
 * test walks the same object through the C++ interfaces; equal texts show that both
 * forms name the same slots. */
#include "c_interfaces/media_info_walk.h"

#include <stdarg.h>
#include <stdio.h>

#include "info/media_info_interfaces.h"

/* Turns a media-info object into text by calling its interfaces from C, where a method is a
   function pointer in lpVtbl and takes the object as its first argument. The walk goes from the
   media object to its metadata, then program by program to the video, audio and subpicture lists,
   and appends the answers to one caller-owned buffer through a shared cursor. The text is compared
   with that of the C++ walk in tests/c_interfaces_test.cpp, so formats, call order and skipped
   items must change in both places together. */
typedef struct Text {
    char* out;
    size_t size;
    size_t used;
} Text;

/* Appends at the cursor, which moves on by vsnprintf's result without the terminating null, so the
   next call starts by overwriting that null. */
static void Put(Text* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    /* With the buffer used up nothing more is written. The test also keeps the unsigned
       subtraction below from wrapping round to a huge size. */
    if (text->used < text->size) {
        int n = vsnprintf(text->out + text->used, text->size - text->used, format, args);
        if (n > 0) text->used += (size_t)n;
    }
    va_end(args);
}

/* A text getter's answer and its first character; the string is freed. The variable is
 * passed, not its value: the getter in the same call fills it. */
static void PutText(Text* text, HRESULT result, wchar_t** value) {
    /* A null string and an empty one both print 0 after the colon; a getter that returns S_OK with
       text starting with "e" prints 0:101. */
    Put(text, " %d:%d", (int)result, *value && **value ? (int)(*value)[0] : 0);
    SysFreeString(*value);
}

/* A null record writes nothing at all, so the two texts differ if just one form of the getter
   returns null. */
static void PutVideo(Text* text, const ZorVideoInfo* v) {
    if (v) Put(text, " %dx%d@%.3f/%d/%d", v->nWidth, v->nHeight, v->dbFrameRate, v->nFrameCount, v->nDepth);
}

static void WalkStreams(Text* text, IStreamInfos* list) {
    Put(text, " streams %d\n", list->lpVtbl->GetCount(list));
    for (int i = 0; i < list->lpVtbl->GetCount(list); ++i) {
        IStreamInfo* s = NULL;
        /* A failed item is skipped without a line, but the count printed above still includes it. */
        if (list->lpVtbl->GetItem(list, i, &s) != S_OK) continue;
        wchar_t* value = NULL;
        Put(text, "  %u %u %u %d", s->lpVtbl->GetType(s), s->lpVtbl->GetID(s), s->lpVtbl->GetFourCC(s),
            s->lpVtbl->GetState(s));
        PutText(text, s->lpVtbl->GetName(s, &value), &value);
        /* PutText has freed the previous string. Without this reset, a getter that fails without
           writing its result would leave the old pointer to be freed twice. */
        value = NULL;
        PutText(text, s->lpVtbl->GetDescription(s, &value), &value);
        Put(text, " %.3f %u", s->lpVtbl->GetLength(s), s->lpVtbl->GetBitRate(s));
        const AudioInfo* a = s->lpVtbl->GetAudioInfo(s);
        if (a) Put(text, " %d/%d/%d/%d", a->nSampleRate, a->nChannels, a->nBitsPerSample, a->nAvgBytesPerSec);
        PutVideo(text, s->lpVtbl->GetVideoInfo(s));
        Put(text, " %lld %lld", s->lpVtbl->GetStartPTS(s), s->lpVtbl->GetPTSOffset(s));
        IStreamInfoSrc* src = NULL;
        /* The source details sit on a second interface of the same stream; a stream that does not
           offer it just gets a shorter line. A successful query hands over a reference, released
           below. */
        if (s->lpVtbl->QueryInterface(s, &IID_IStreamInfoSrc, (void**)&src) == S_OK) {
            PutVideo(text, src->lpVtbl->GetVideoSrcInfo(src));
            Put(text, " %u %u", src->lpVtbl->GetScanType(src), src->lpVtbl->GetSrcScanType(src));
            src->lpVtbl->Release(src);
        }
        Put(text, "\n");
        s->lpVtbl->Release(s);
    }
}

size_t WalkMediaInfoInC(IMediaInfo* media, char* out, size_t size) {
    Text text = {out, size, 0};
    wchar_t* value = NULL;
    Put(&text, "media %u", media->lpVtbl->GetFourCC(media));
    PutText(&text, media->lpVtbl->GetFileName(media, &value), &value);
    value = NULL;
    PutText(&text, media->lpVtbl->GetDescription(media, &value), &value);
    Put(&text, " %.3f %u %u\n", media->lpVtbl->GetMediaLength(media), media->lpVtbl->GetBitrate(media),
        media->lpVtbl->GetScanType(media));

    IMetaDataInfo* meta = NULL;
    if (media->lpVtbl->QueryInterface(media, &IID_IMetaDataInfo, (void**)&meta) == S_OK) {
        /* The C form of a getter is a plain function pointer with the object as an explicit first
           parameter. The order here is the order of the printed fields and must match the table in
           the C++ walk. */
        HRESULT (*const getters[7])
        (IMetaDataInfo*, wchar_t**) = {meta->lpVtbl->GetArtist,   meta->lpVtbl->GetTitle, meta->lpVtbl->GetTrackNumber,
                                       meta->lpVtbl->GetAlbum,    meta->lpVtbl->GetDate,  meta->lpVtbl->GetGenre,
                                       meta->lpVtbl->GetPublisher};
        Put(&text, "meta");
        for (int k = 0; k < 7; ++k) {
            value = NULL;
            PutText(&text, getters[k](meta, &value), &value);
        }
        Put(&text, "\n");
        meta->lpVtbl->Release(meta);
    }

    IProgramInfos* programs = NULL;
    /* Without a program list the walk ends early, and the media and metadata text written so far
       is still returned for comparison. */
    if (media->lpVtbl->GetIPrograms(media, &programs) != S_OK) return text.used;
    for (int i = 0; i < programs->lpVtbl->GetCount(programs); ++i) {
        IProgramInfo* p = NULL;
        if (programs->lpVtbl->GetItem(programs, i, &p) != S_OK) continue;
        Put(&text, "program %u %u %.3f %u %u\n", p->lpVtbl->GetNumber(p), p->lpVtbl->GetID(p),
            p->lpVtbl->GetMediaLength(p), p->lpVtbl->GetBitrate(p), p->lpVtbl->GetTimeStampReferenceStreamID(p));
        IStreamInfos* list = NULL;
        if (p->lpVtbl->GetVideoStreamInfos(p, &list) == S_OK) {
            Put(&text, "video");
            WalkStreams(&text, list);
            list->lpVtbl->Release(list);
        }
        /* Cleared so that the audio query does not start with the pointer to the video list
           released above. */
        list = NULL;
        if (p->lpVtbl->GetAudioStreamInfos(p, &list) == S_OK) {
            Put(&text, "audio");
            WalkStreams(&text, list);
            list->lpVtbl->Release(list);
        }
        ISubPicStreamInfos* subpictures = NULL;
        if (p->lpVtbl->GetSubPicStreamInfos(p, &subpictures) == S_OK) {
            Put(&text, "subpictures %d\n", subpictures->lpVtbl->GetCount(subpictures));
            for (int k = 0; k < subpictures->lpVtbl->GetCount(subpictures); ++k) {
                ISubPicStreamInfo* s = NULL;
                if (subpictures->lpVtbl->GetItem(subpictures, k, &s) != S_OK) continue;
                Put(&text, "  %u %u %u", s->lpVtbl->GetType(s), s->lpVtbl->GetID(s), s->lpVtbl->GetFourCC(s));
                value = NULL;
                PutText(&text, s->lpVtbl->GetLanguage(s, &value), &value);
                value = NULL;
                PutText(&text, s->lpVtbl->GetDescription(s, &value), &value);
                Put(&text, "\n");
                s->lpVtbl->Release(s);
            }
            subpictures->lpVtbl->Release(subpictures);
        }
        p->lpVtbl->Release(p);
    }
    programs->lpVtbl->Release(programs);
    return text.used;
}
