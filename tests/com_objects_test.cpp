// The object framework (reference counts, interface answers, the reference-holding
// list, interface identifiers) and the media-info objects built from a record.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "host/com_support.h"
#include "host/media_info.h"
#include "info/com_base.h"
#include "info/info_objects.h"
#include "info/media_info2.h"

// ---- a small item and list to watch the framework ----

struct ITestItem : public IUnknown {
    virtual int Tag() = 0;
};
// GetItem hands out a reference of its own with each item, so whoever calls it must release the
// item even after the list is gone.
struct ITestItems : public IUnknown {
    virtual int GetCount() = 0;
    virtual HRESULT GetItem(int index, ITestItem** item) = 0;
};

namespace scombase {
// The text here is what uuidof_class turns into a GUID for QueryInterface. The specialization has
// to sit in this namespace and appear before the first use of the identifier. It differs from the
// one for ITestItems in its first field alone, 00000001 against 00000002, which is enough to keep
// the two interfaces apart.
template <>
inline const wchar_t* InterfaceIdText<ITestItem>() {
    return L"00000001-0000-0000-0000-0000000000AA";
}
template <>
inline const wchar_t* InterfaceIdText<ITestItems>() {
    return L"00000002-0000-0000-0000-0000000000AA";
}
}  // namespace scombase

namespace {

using scombase::uuidof_class;

// Reports its own destruction, which lets a test see when an object dies and in what order. The
// counting comes from CUnknown; the class adds the answer for ITestItem.
class TestItem : public scombase::CUnknown, public ITestItem {
public:
    // No reference is taken here: a new item counts zero until the first AddRef or until a list
    // takes it. The vector is borrowed and written to by the destructor, so it must be declared
    // before the item and outlive it.
    TestItem(int tag, std::vector<int>* destroyed) : CUnknown(nullptr), m_nTag(tag), m_pDestroyed(destroyed) {}
    ~TestItem() override { m_pDestroyed->push_back(m_nTag); }
    HRESULT NonDelegatingQueryInterface(const GUID& riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // The cast to ITestItem* has to come before the pointer turns into a void*. With two base
        // classes the interface part need not start where the object does, and Query casts the
        // void* straight back to the interface type.
        if (riid == uuidof_class<ITestItem>::get_guid())
            return scombase::GetInterface(static_cast<ITestItem*>(this), ppv);
        // Other identifiers go to the base, which answers IID_IUnknown and, for an unknown one,
        // clears the output and returns E_NOINTERFACE.
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    // Supplies the AddRef, Release and QueryInterface that ITestItem inherits from IUnknown, and
    // leads them to the NonDelegating versions above.
    SCOMBASE_DELEGATING_IUNKNOWN
    int Tag() override { return m_nTag; }

private:
    int m_nTag;
    std::vector<int>* m_pDestroyed;
};

using TestList = scombase::CUnknownList<TestItem, ITestItem, ITestItems>;

// The reference count an interface currently holds, read by taking and dropping one.
unsigned int CountOf(IUnknown* object) {
    // Needs an object that already holds a reference. With two held, the count goes to 3 and
    // Release returns 2; with none held, it would go to 1 and back to 0, and the Release would
    // delete the object.
    object->AddRef();
    return object->Release();
}

// Takes a string from a text getter, frees it and gives its text.
std::wstring Take(wchar_t* text) {
    // A null becomes the text "(null)", so a getter that gave nothing fails the comparison with a
    // readable message instead of crashing the test. The copy must be made before the string is
    // freed.
    std::wstring copy = text ? text : L"(null)";
    SysFreeString(text);
    return copy;
}

// Returns the interface with a reference that the caller must release, or null if the object does
// not support it. The static_cast is right only because QueryInterface stores a pointer to exactly
// the interface asked for.
template <typename I>
I* Query(IUnknown* object) {
    void* out = nullptr;
    if (object->QueryInterface(uuidof_class<I>::get_guid(), &out) != S_OK) return nullptr;
    return static_cast<I*>(out);
}

// Four characters packed with the first in the lowest byte: 0x61, 0x76, 0x63, 0x31 read "avc1".
constexpr unsigned int kAvc1 = 0x31637661;
constexpr unsigned int kMp4a = 0x6134706D;

// One program: a 640x480 video stream (ID 1) and an AAC audio stream (ID 2), with an
// artist and a title.
MEDIA_FILE_INFO* MakeFileInfo() {
    // The caller owns the record and must end it with MFIRelease, either directly or by passing it
    // to BuildFrom.
    MEDIA_FILE_INFO* info = MFICreate();
    info->dwFourCC = 0x3134706D;
    std::wcscpy(info->szFileName, L"QuickTime mp4 format");
    std::wcscpy(info->szDescription, L"QuickTime/MPEG4/iPod");
    std::wcscpy(info->szMeta[MEDIA_META_ARTIST], L"The Artist");
    std::wcscpy(info->szMeta[MEDIA_META_TITLE], L"The Title");
    info->dbMediaLength = 10.0;
    info->dwBitrate = 8000000;
    // The program number comes first and the ID second; the tree test reads them back as GetNumber
    // 1 and GetID 0.
    ProgramInfo* program = MFIAddProgram(info, 1, 0);
    StreamInfo* video = MFIAddStream(program, AV_STREAM_TYPE_VIDEO, 1, kAvc1);
    std::wcscpy(video->szName, L"H.264");
    video->stVideo.nWidth = 640;
    video->stVideo.nHeight = 480;
    StreamInfo* audio = MFIAddStream(program, AV_STREAM_TYPE_AUDIO, 2, kMp4a);
    std::wcscpy(audio->szName, L"AAC");
    audio->stAudio.nSampleRate = 44100;
    // Refers to the audio stream by its ID, not by its position in an array.
    program->dwTimeStampRefStreamID = 2;
    return info;
}

// Takes over the record: info is released here and must not be used afterwards. The result carries
// one reference, which the caller drops.
IMediaInfo* BuildFrom(MEDIA_FILE_INFO* info) {
    IMediaInfo* media = CreateMediaInfoFromFileInfo(info);
    MFIRelease(info);  // the objects keep copies
    return media;
}

// Returns the program with a reference for the caller. The list can be released before returning
// because GetItem took a separate reference on the program. Without a program list the result is
// null.
IProgramInfo* FirstProgram(IMediaInfo* media) {
    IProgramInfos* programs = nullptr;
    if (media->GetIPrograms(&programs) != S_OK) return nullptr;
    IProgramInfo* program = nullptr;
    programs->GetItem(0, &program);
    programs->Release();
    return program;
}

}  // namespace

// ---- framework ----

TEST(ComFramework, CountsReferencesAndDeletesOnTheLastRelease) {
    std::vector<int> destroyed;
    ITestItem* item = new TestItem(7, &destroyed);
    // The first AddRef returns 1, which shows that a new object starts at zero; calling Release
    // without it would unbalance the count.
    EXPECT_EQ(item->AddRef(), 1u);
    EXPECT_EQ(item->AddRef(), 2u);
    EXPECT_EQ(item->Release(), 1u);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(item->Release(), 0u);
    EXPECT_EQ(destroyed, std::vector<int>{7});
}

TEST(ComFramework, QueryInterfaceAnswers) {
    std::vector<int> destroyed;
    ITestItem* item = new TestItem(1, &destroyed);
    item->AddRef();

    // Each successful query adds a reference: the item starts with 1, the first query makes it 2
    // and the second 3. The second one is asked through the pointer that the first returned, to
    // show that the answer does not depend on the starting interface.
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(item->QueryInterface(IID_IUnknown, &first), S_OK);
    EXPECT_EQ(CountOf(item), 2u);
    ASSERT_EQ(static_cast<IUnknown*>(first)->QueryInterface(IID_IUnknown, &second), S_OK);
    EXPECT_EQ(first, second);  // one identity, whichever part is asked
    EXPECT_EQ(CountOf(item), 3u);
    static_cast<IUnknown*>(first)->Release();
    static_cast<IUnknown*>(second)->Release();

    void* typed = nullptr;
    // The pointer in first is still usable although its reference was dropped above, because the
    // item's own reference keeps the object alive. The Release after the comparison pays for
    // typed, which is the same pointer as item.
    ASSERT_EQ(static_cast<IUnknown*>(first)->QueryInterface(uuidof_class<ITestItem>::get_guid(), &typed), S_OK);
    EXPECT_EQ(typed, item);
    item->Release();

    EXPECT_EQ(item->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Starts out non-null so that the null check below proves the failed query cleared it.
    void* none = item;
    EXPECT_EQ(item->QueryInterface(uuidof_class<IMediaInfo>::get_guid(), &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(CountOf(item), 1u);
    item->Release();
    EXPECT_EQ(destroyed.size(), 1u);
}

// The two interface pointers lead to different base parts of one object, so comparing raw
// addresses would not do. IsEqualObject has to compare identities, and a null on one side counts
// as unequal.
TEST(ComFramework, IsEqualObjectTellsObjectsApart) {
    CStreamInfo* one = new CStreamInfo;
    CStreamInfo* other = new CStreamInfo;
    IStreamInfo* info = one;
    IStreamInfoSrc* source = one;
    info->AddRef();
    other->NonDelegatingAddRef();

    EXPECT_TRUE(scombase::IsEqualObject(info, source));
    EXPECT_TRUE(scombase::IsEqualObject(info, info));
    // CStreamInfo converts to both IStreamInfo and IStreamInfoSrc, so the cast says which part is
    // handed over.
    EXPECT_FALSE(scombase::IsEqualObject(info, static_cast<IStreamInfo*>(other)));
    EXPECT_FALSE(scombase::IsEqualObject(info, nullptr));
    EXPECT_EQ(CountOf(info), 1u);  // the references taken to compare are dropped again

    info->Release();
    other->NonDelegatingRelease();
}

TEST(ComFramework, ListHoldsOneReferencePerItemAndReleasesTheLastFirst) {
    std::vector<int> destroyed;
    TestList* list = new TestList;
    ITestItems* items = list;
    items->AddRef();
    // The item arrives with a count of zero and the list takes its only reference, so the test
    // must not release it. Add returns the new index; a null is refused with -1 and leaves the
    // count of items at 3.
    EXPECT_EQ(list->Add(new TestItem(1, &destroyed)), 0);
    EXPECT_EQ(list->Add(new TestItem(2, &destroyed)), 1);
    EXPECT_EQ(list->Add(new TestItem(3, &destroyed)), 2);
    EXPECT_EQ(list->Add(nullptr), -1);
    EXPECT_EQ(items->GetCount(), 3);

    ITestItem* second = nullptr;
    ASSERT_EQ(items->GetItem(1, &second), S_OK);
    EXPECT_EQ(second->Tag(), 2);
    EXPECT_EQ(CountOf(second), 2u);  // the list's and ours
    EXPECT_EQ(items->GetItem(1, nullptr), E_POINTER);
    EXPECT_EQ(CountOf(second), 2u);  // no reference taken
    // Aliases second without a reference of its own, purely to have a non-null value that a
    // rejected index must overwrite. The item itself stays reachable through second.
    ITestItem* outside = second;
    EXPECT_EQ(items->GetItem(3, &outside), E_INVALIDARG);
    EXPECT_EQ(outside, nullptr);
    EXPECT_EQ(items->GetItem(-1, &outside), E_INVALIDARG);

    ITestItems* queried = Query<ITestItems>(items);
    EXPECT_EQ(queried, items);
    queried->Release();

    // The list lets go of item 3, then 2, then 1. Item 3 is destroyed at once, item 2 only falls
    // from two references to one because the test holds the other, and item 1 is destroyed, which
    // gives {3, 1}.
    EXPECT_EQ(items->Release(), 0u);
    EXPECT_EQ(destroyed, (std::vector<int>{3, 1}));  // the second item is still ours
    second->Release();
    EXPECT_EQ(destroyed, (std::vector<int>{3, 1, 2}));
}

TEST(ComFramework, InterfaceIdentifiersAreParsedFromTheirText) {
    GUID media = uuidof_class<IMediaInfo>::get_guid();
    EXPECT_EQ(media.Data1, 0x10CA4A98u);
    EXPECT_EQ(media.Data2, 0xA525u);
    EXPECT_EQ(media.Data3, 0x42A5u);
    const uint8_t tail[8] = {0x92, 0x82, 0xDD, 0x64, 0x40, 0x62, 0x61, 0xB2};
    EXPECT_EQ(std::memcmp(media.Data4, tail, 8), 0);
    EXPECT_EQ(uuidof_class<IMediaInfo>::get_guid(), media);

    // IMetaDataInfo must stay at index 8, since its first field is checked below. A new entry also
    // needs the bound 9 raised in both loops.
    const GUID all[] = {uuidof_class<IStreamInfo>::get_guid(),       uuidof_class<IStreamInfoSrc>::get_guid(),
                        uuidof_class<ISubPicStreamInfo>::get_guid(), uuidof_class<ISubPicStreamInfos>::get_guid(),
                        uuidof_class<IStreamInfos>::get_guid(),      uuidof_class<IProgramInfo>::get_guid(),
                        uuidof_class<IProgramInfos>::get_guid(),     media,
                        uuidof_class<IMetaDataInfo>::get_guid()};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_NE(all[i], IID_IUnknown);
        // Starting at i + 1 compares each pair once and never an entry with itself, 36 pairs for
        // nine identifiers.
        for (size_t j = i + 1; j < 9; ++j) EXPECT_NE(all[i], all[j]) << i << " " << j;
    }
    EXPECT_EQ(all[8].Data1, 0x80DEF872u);
}

// Braces are optional and the case of the digits does not matter. The last two groups, 9930 and
// 326174CC0ECC, together fill the eight bytes of Data4 in the order they are written.
TEST(ComSupport, ClsidFromStringFillsTheFields) {
    const wchar_t* forms[] = {L"58FE100C-DCD4-49db-9930-326174CC0ECC", L"{58fe100c-dcd4-49DB-9930-326174cc0ecc}"};
    for (const wchar_t* text : forms) {
        GUID id{};
        ASSERT_EQ(CLSIDFromString(text, &id), S_OK) << text;
        EXPECT_EQ(id.Data1, 0x58FE100Cu);
        EXPECT_EQ(id.Data2, 0xDCD4u);
        EXPECT_EQ(id.Data3, 0x49DBu);
        const uint8_t tail[8] = {0x99, 0x30, 0x32, 0x61, 0x74, 0xCC, 0x0E, 0xCC};
        EXPECT_EQ(std::memcmp(id.Data4, tail, 8), 0);
    }
    GUID unknown{};
    ASSERT_EQ(CLSIDFromString(L"00000000-0000-0000-C000-000000000046", &unknown), S_OK);
    EXPECT_EQ(unknown, IID_IUnknown);
}

TEST(ComSupport, ClsidFromStringRejectsMalformedText) {
    const wchar_t* malformed[] = {
        L"",
        L"58FE100C-DCD4-49db-9930-326174CC0EC",     // one digit short
        L"58FE100C-DCD4-49db-9930-326174CC0ECCC",   // one digit long
        L"58FE100C-DCD4-49db-9930+326174CC0ECC",    // wrong separator
        L"58FE100CDDCD4-49db-9930-326174CC0ECC",    // separator missing
        L"58FE100G-DCD4-49db-9930-326174CC0ECC",    // not a digit
        L"58FE100C-DCD4-49db-9930-326174CC0E C",    // blank
        L"{58FE100C-DCD4-49db-9930-326174CC0ECC",   // one brace
        L"{58FE100C-DCD4-49db-9930-326174CC0ECC]",  // wrong brace
        L"(58FE100C-DCD4-49db-9930-326174CC0ECC)",
    };
    for (const wchar_t* text : malformed) {
        GUID id;
        // Filling the identifier with 0xFF first makes the zero check below meaningful: malformed
        // text must clear the output, not leave it as it was.
        std::memset(&id, 0xFF, sizeof(id));
        EXPECT_EQ(CLSIDFromString(text, &id), E_INVALIDARG) << text;
        EXPECT_EQ(id, GUID{}) << text;
    }
    GUID id;
    EXPECT_EQ(CLSIDFromString(nullptr, &id), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromString(L"58FE100C-DCD4-49db-9930-326174CC0ECC", nullptr), E_POINTER);
}

TEST(ComSupport, CountedStringsAndCounters) {
    wchar_t* text = SysAllocString(L"abc");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, L"abc");
    EXPECT_EQ(SysStringLen(text), 3u);
    SysFreeString(text);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    // The length counts characters, so 2 keeps "ab". A terminator is added after the cut, which
    // the comparison as a C string depends on.
    wchar_t* cut = SysAllocStringLen(L"abcdef", 2);
    EXPECT_STREQ(cut, L"ab");
    SysFreeString(cut);
    SysFreeString(nullptr);

    volatile int counter = 0;
    // Both functions return the value after the change, and a counter may go below zero: 0, 1, 0,
    // -1.
    EXPECT_EQ(InterlockedIncrement(&counter), 1);
    EXPECT_EQ(InterlockedDecrement(&counter), 0);
    EXPECT_EQ(InterlockedDecrement(&counter), -1);
}

// ---- media-info objects ----

TEST(MediaInfoObjects, TreeMirrorsTheRecord) {
    IMediaInfo* media = BuildFrom(MakeFileInfo());
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(CountOf(media), 1u);
    EXPECT_EQ(media->GetFourCC(), 0x3134706Du);
    EXPECT_DOUBLE_EQ(media->GetMediaLength(), 10.0);
    EXPECT_EQ(media->GetBitrate(), 8000000u);
    wchar_t* text = nullptr;
    ASSERT_EQ(media->GetFileName(&text), S_OK);
    EXPECT_EQ(Take(text), L"QuickTime mp4 format");
    ASSERT_EQ(media->GetDescription(&text), S_OK);
    EXPECT_EQ(Take(text), L"QuickTime/MPEG4/iPod");

    IProgramInfos* programs = nullptr;
    ASSERT_EQ(media->GetIPrograms(&programs), S_OK);
    EXPECT_EQ(programs->GetCount(), 1);
    programs->Release();

    IProgramInfo* program = FirstProgram(media);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetNumber(), 1u);
    EXPECT_EQ(program->GetID(), 0u);
    EXPECT_EQ(program->GetTimeStampReferenceStreamID(), 2u);

    IStreamInfos* video = nullptr;
    IStreamInfos* audio = nullptr;
    ASSERT_EQ(program->GetVideoStreamInfos(&video), S_OK);
    ASSERT_EQ(program->GetAudioStreamInfos(&audio), S_OK);
    EXPECT_EQ(video->GetCount(), 1);
    EXPECT_EQ(audio->GetCount(), 1);
    // A deliberately wrong but non-null pointer, never dereferenced. It shows that the getter sets
    // the output to null when it fails.
    ISubPicStreamInfos* subpictures = reinterpret_cast<ISubPicStreamInfos*>(program);
    EXPECT_EQ(program->GetSubPicStreamInfos(&subpictures), E_FAIL);
    EXPECT_EQ(subpictures, nullptr);
    EXPECT_EQ(program->GetVideoStreamInfos(nullptr), E_POINTER);

    IStreamInfo* stream = nullptr;
    ASSERT_EQ(audio->GetItem(0, &stream), S_OK);
    // The value 3 is the AV_STREAM_TYPE_AUDIO that MakeFileInfo gave this stream.
    EXPECT_EQ(stream->GetType(), 3u);
    EXPECT_EQ(stream->GetID(), 2u);
    EXPECT_EQ(stream->GetFourCC(), kMp4a);
    ASSERT_NE(stream->GetAudioInfo(), nullptr);
    EXPECT_EQ(stream->GetAudioInfo()->nSampleRate, 44100);
    stream->Release();
    ASSERT_EQ(video->GetItem(0, &stream), S_OK);
    EXPECT_EQ(stream->GetVideoInfo()->nWidth, 640);

    IStreamInfoSrc* source = Query<IStreamInfoSrc>(stream);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(scombase::IsEqualObject(stream, source));
    source->Release();
    stream->Release();

    video->Release();
    audio->Release();
    program->Release();
    EXPECT_EQ(media->Release(), 0u);
}

TEST(MediaInfoObjects, ProgramWhoseOnlyAudioWasErasedHasNoAudioList) {
    MEDIA_FILE_INFO* info = MakeFileInfo();
    // Removes the stream with this type and ID, which leaves the program with no audio at all.
    // Callers then get E_FAIL and a null pointer, not an empty list, so they must check the result
    // before calling GetCount.
    MFIEraseStream(&info->pPrograms[0], AV_STREAM_TYPE_AUDIO, 2);
    IMediaInfo* media = BuildFrom(info);
    IProgramInfo* program = FirstProgram(media);
    ASSERT_NE(program, nullptr);
    IStreamInfos* audio = nullptr;
    EXPECT_EQ(program->GetAudioStreamInfos(&audio), E_FAIL);
    EXPECT_EQ(audio, nullptr);
    IStreamInfos* video = nullptr;
    ASSERT_EQ(program->GetVideoStreamInfos(&video), S_OK);
    video->Release();
    program->Release();
    media->Release();
}

TEST(MediaInfoObjects, NodesOutliveTheirParents) {
    IMediaInfo* media = BuildFrom(MakeFileInfo());
    IProgramInfo* program = FirstProgram(media);
    IStreamInfos* video = nullptr;
    ASSERT_EQ(program->GetVideoStreamInfos(&video), S_OK);
    IStreamInfo* stream = nullptr;
    ASSERT_EQ(video->GetItem(0, &stream), S_OK);

    // Children hold no reference on their parents, so each Release here reaches zero while the
    // next node down is kept alive by the test's own reference. When the list goes, the stream
    // drops to a count of 1.
    EXPECT_EQ(media->Release(), 0u);
    EXPECT_EQ(program->Release(), 0u);
    EXPECT_EQ(video->Release(), 0u);

    EXPECT_EQ(CountOf(stream), 1u);
    EXPECT_EQ(stream->GetID(), 1u);
    wchar_t* name = nullptr;
    ASSERT_EQ(stream->GetName(&name), S_OK);
    EXPECT_EQ(Take(name), L"H.264");
    EXPECT_EQ(stream->GetVideoInfo()->nHeight, 480);
    EXPECT_EQ(stream->Release(), 0u);
}

TEST(MediaInfoObjects, SubpictureStreamsGetTheirOwnList) {
    MEDIA_FILE_INFO* info = MakeFileInfo();
    // The arguments are the type 5, the ID 9 and the character code. The description is left
    // unset, and its getter must then succeed with an empty string.
    SubPicStreamInfo* record = MFIAddSubPicStream(&info->pPrograms[0], 5, 9, 0x62757364);
    std::wcscpy(record->szLanguage, L"eng");
    IMediaInfo* media = BuildFrom(info);
    IProgramInfo* program = FirstProgram(media);
    ISubPicStreamInfos* list = nullptr;
    ASSERT_EQ(program->GetSubPicStreamInfos(&list), S_OK);
    ASSERT_EQ(list->GetCount(), 1);
    ISubPicStreamInfo* subpicture = nullptr;
    ASSERT_EQ(list->GetItem(0, &subpicture), S_OK);
    EXPECT_EQ(subpicture->GetType(), 5u);
    EXPECT_EQ(subpicture->GetID(), 9u);
    wchar_t* text = nullptr;
    ASSERT_EQ(subpicture->GetLanguage(&text), S_OK);
    EXPECT_EQ(Take(text), L"eng");
    ASSERT_EQ(subpicture->GetDescription(&text), S_OK);
    EXPECT_EQ(Take(text), L"");
    subpicture->Release();
    list->Release();
    program->Release();
    media->Release();
}

TEST(MediaInfoObjects, MetadataGetters) {
    IMediaInfo* media = BuildFrom(MakeFileInfo());  // the source record is already gone
    IMetaDataInfo* meta = Query<IMetaDataInfo>(media);
    ASSERT_NE(meta, nullptr);
    // One object implements both interfaces with one shared count, so a query for the metadata
    // raises the count seen through media.
    EXPECT_EQ(CountOf(media), 2u);

    wchar_t* text = nullptr;
    ASSERT_EQ(meta->GetArtist(&text), S_OK);
    EXPECT_EQ(Take(text), L"The Artist");
    ASSERT_EQ(meta->GetTitle(&text), S_OK);
    EXPECT_EQ(Take(text), L"The Title");
    using Getter = HRESULT (IMetaDataInfo::*)(wchar_t**);
    // Member pointers run the same check over the fields that MakeFileInfo leaves unset. Resetting
    // text each time keeps a string freed in the previous round from passing as a new one.
    for (Getter empty : {&IMetaDataInfo::GetTrackNumber, &IMetaDataInfo::GetAlbum, &IMetaDataInfo::GetDate,
                         &IMetaDataInfo::GetGenre, &IMetaDataInfo::GetPublisher}) {
        text = nullptr;
        ASSERT_EQ((meta->*empty)(&text), S_OK);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(Take(text), L"");
    }

    // The two interfaces answer a null output differently: GetArtist gives E_FAIL, GetFileName
    // gives E_POINTER.
    EXPECT_EQ(meta->GetArtist(nullptr), E_FAIL);
    EXPECT_EQ(media->GetFileName(nullptr), E_POINTER);

    IMediaInfo* back = Query<IMediaInfo>(meta);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back, media);
    EXPECT_TRUE(scombase::IsEqualObject(meta, back));
    back->Release();
    meta->Release();
    EXPECT_EQ(media->Release(), 0u);
}

TEST(MediaInfoObjects, ObjectsWithoutARecordAnswerDefaults) {
    MediaInfo2* empty = new MediaInfo2;
    IMediaInfo* media = empty;
    media->AddRef();
    // Any non-null address serves as a marker here and is never read through. If text still equals
    // it after a failing call, the getter left the output alone.
    wchar_t* untouched = reinterpret_cast<wchar_t*>(empty);
    wchar_t* text = untouched;
    EXPECT_EQ(empty->GetArtist(&text), E_FAIL);
    EXPECT_EQ(text, untouched);
    EXPECT_EQ(media->GetFileName(&text), E_FAIL);
    EXPECT_EQ(text, untouched);
    EXPECT_EQ(media->GetFourCC(), 0x80000008u);
    IProgramInfos* programs = nullptr;
    EXPECT_EQ(media->GetIPrograms(&programs), E_FAIL);
    EXPECT_EQ(programs, nullptr);
    // Filling from no record succeeds but changes nothing: the default character code is still
    // there afterwards.
    EXPECT_EQ(empty->Fill(nullptr), S_OK);
    EXPECT_EQ(media->GetFourCC(), 0x80000008u);
    media->Release();

    CStreamInfo* stream = new CStreamInfo;
    stream->NonDelegatingAddRef();
    EXPECT_EQ(stream->GetState(), -1);
    EXPECT_EQ(stream->GetScanType(), 2u);
    EXPECT_EQ(stream->GetSrcScanType(), 2u);
    EXPECT_EQ(stream->GetAudioInfo(), nullptr);
    EXPECT_EQ(stream->GetVideoSrcInfo(), nullptr);
    text = untouched;
    EXPECT_EQ(stream->GetName(&text), E_FAIL);
    EXPECT_EQ(text, untouched);
    EXPECT_EQ(stream->GetName(nullptr), E_POINTER);
    EXPECT_EQ(stream->SetStreamInfo(nullptr), E_POINTER);
    stream->NonDelegatingRelease();

    CSubPicStreamInfo* subpicture = new CSubPicStreamInfo;
    subpicture->NonDelegatingAddRef();
    text = untouched;
    EXPECT_EQ(subpicture->GetLanguage(&text), E_FAIL);
    EXPECT_EQ(text, nullptr);  // cleared before looking
    EXPECT_EQ(subpicture->GetLanguage(nullptr), E_POINTER);
    subpicture->NonDelegatingRelease();
}

// A source width of 0 makes the whole coded picture stand in. The first record has source 0x576,
// so its width reads 640 and the lone height is ignored; the second has 720x576 and keeps it.
// Changing the record between the two calls does not disturb the first entry, because each holds a
// copy.
TEST(MediaInfoObjects, SourcePictureFallsBackToTheCodedPicture) {
    StreamInfo record{};
    record.stVideo.nWidth = 640;
    record.stVideo.nHeight = 480;
    record.stVideoSrc.nWidth = 0;
    record.stVideoSrc.nHeight = 576;
    CStreamInfos* list = new CStreamInfos;
    list->NonDelegatingAddRef();
    list->AddByStreamInfo(&record);
    record.stVideoSrc.nWidth = 720;
    list->AddByStreamInfo(&record);
    EXPECT_EQ(list->AddByStreamInfo(nullptr), E_POINTER);

    IStreamInfo* stream = nullptr;
    ASSERT_EQ(list->GetItem(0, &stream), S_OK);
    IStreamInfoSrc* source = Query<IStreamInfoSrc>(stream);
    EXPECT_EQ(source->GetVideoSrcInfo()->nWidth, 640);
    EXPECT_NE(source->GetVideoSrcInfo(), stream->GetVideoInfo());  // a copy of its own
    source->Release();
    stream->Release();

    ASSERT_EQ(list->GetItem(1, &stream), S_OK);
    source = Query<IStreamInfoSrc>(stream);
    EXPECT_EQ(source->GetVideoSrcInfo()->nWidth, 720);
    EXPECT_EQ(source->GetVideoSrcInfo()->nHeight, 576);
    source->Release();
    stream->Release();
    list->NonDelegatingRelease();
}

TEST(MediaInfoObjects, TextGettersHandOutSeparateStrings) {
    StreamInfo record{};
    std::wcscpy(record.szName, L"AAC");
    // A description that fills its whole array without a terminator is cut at the end.
    for (wchar_t& c : record.szDescription) c = L'x';
    CStreamInfo* stream = new CStreamInfo;
    stream->NonDelegatingAddRef();
    stream->SetStreamInfo(&record);

    wchar_t* first = nullptr;
    wchar_t* second = nullptr;
    ASSERT_EQ(stream->GetName(&first), S_OK);
    ASSERT_EQ(stream->GetName(&second), S_OK);
    // Each call allocates a new string, so both must be freed, and freeing one leaves the other
    // valid.
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, second);
    SysFreeString(first);
    SysFreeString(second);

    wchar_t* description = nullptr;
    ASSERT_EQ(stream->GetDescription(&description), S_OK);
    // All 128 characters of the array come back, so the getter stops at the array's end when it
    // finds no terminator.
    EXPECT_EQ(Take(description), std::wstring(128, L'x'));
    stream->NonDelegatingRelease();
}

TEST(MediaInfoObjects, CloneProgramInfoCopiesOnlyWhatExists) {
    EXPECT_EQ(CloneProgramInfo(nullptr), nullptr);
    // Freeing null is allowed, so the null result of cloning nothing can be passed on without a
    // check.
    FreeProgramInfo(nullptr);

    MEDIA_FILE_INFO* info = MakeFileInfo();
    ProgramInfo* program = &info->pPrograms[0];
    MFIEraseStream(program, AV_STREAM_TYPE_AUDIO, 2);
    ProgramInfo* copy = CloneProgramInfo(program);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->nAudioCount, 0);
    EXPECT_EQ(copy->pAudio, nullptr);
    EXPECT_EQ(copy->pSubPic, nullptr);
    ASSERT_EQ(copy->nVideoCount, 1);
    EXPECT_NE(copy->pVideo, program->pVideo);
    EXPECT_STREQ(copy->pVideo[0].szName, L"H.264");

    // A count without an array is not copied as one.
    ProgramInfo broken = *program;
    // The struct copy is shallow and still shares its video array with program. That is why broken
    // is never freed itself; only the two clones and the original record are.
    broken.nAudioCount = 3;
    broken.pAudio = nullptr;
    ProgramInfo* repaired = CloneProgramInfo(&broken);
    EXPECT_EQ(repaired->nAudioCount, 0);

    FreeProgramInfo(repaired);
    FreeProgramInfo(copy);
    MFIRelease(info);
}

// No record gives no object, so the result has to be checked before it is used.
TEST(MediaInfoObjects, CreateFromNoRecordGivesNull) { EXPECT_EQ(CreateMediaInfoFromFileInfo(nullptr), nullptr); }
