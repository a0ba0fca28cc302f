// Metadata: QuickTime text items directly in `udta` and `meta`/`ilst` items with `data`
// values fill the context's text slots; texts are cut to 259 bytes, malformed UTF-8 keeps
// what came before it, and no item reads past the box that holds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "boxes/ilst.h"
#include "boxes/meta.h"
#include "boxes/udta.h"
#include "support/box_writer.h"
#include "support/memory_input.h"

using boxtest::Bytes;
using boxtest::MemoryInput;

namespace {

// Writes `udta` boxes into memory, runs the readers over them and checks which text lands in which
// slot of `context.m_szMeta`. Box contents are `Bytes::Body` functions that nest: `TextItem` and
// `DataItem` write what an item holds, `MetaWithItems` wraps items in `meta` and `ilst`, and
// `Udta` closes the outer box. The fixture's `Read` then hands the payload to `BoxUDTA` with
// filler behind it. Slots keep their text between reads of the same context, so tests that loop
// over cases call `context.Clear()` before reading the next one.
const char* const kNam = "\xA9nam";
// A hex escape takes in all hex digits that follow it, so `\xA9ART` in one literal would be read
// as the escape `\xA9A`. Ending the literal after `\xA9` prevents that; `n` and `t` are not hex
// digits, so `kNam` and `kTrk` can stay whole.
const char* const kArt =
    "\xA9"
    "ART";
const char* const kAut =
    "\xA9"
    "aut";
const char* const kAlb =
    "\xA9"
    "alb";
const char* const kDay =
    "\xA9"
    "day";
const char* const kGen =
    "\xA9"
    "gen";
const char* const kTrk = "\xA9trk";

// QuickTime text item: text length, language, text.
Bytes::Body TextItem(const std::string& text, uint32_t length) {
    // Captured by copy, because the body runs after the arguments are gone. The length is written
    // as given and not checked against the text, which lets a test claim 50 bytes and supply two.
    return [=](Bytes& b) { b.U16(length).U16(0x55C4).Text(text); };
}
// The length counts bytes, not characters: "Caf\xC3\xA9" gives 5 for four characters.
Bytes::Body TextItem(const std::string& text) { return TextItem(text, static_cast<uint32_t>(text.size())); }

// Item-list item: a `data` box with type indicator, locale and value.
Bytes::Body DataItem(const std::string& value, uint32_t indicator = 1) {
    return [=](Bytes& b) { b.Box("data", [&](Bytes& d) { d.U32(indicator).U32(0).Text(value); }); };
}

Bytes::Body MetaWithItems(const Bytes::Body& items) {
    return [=](Bytes& m) {
        m.FullBox("meta", 0, 0, [&](Bytes& meta) {
            // After the predefined zero and the handler type, `appl` takes the first 4 of the 12
            // reserved bytes; the 9 zeros are the other 8 and the terminator of an empty name.
            meta.FullBox("hdlr", 0, 0, [](Bytes& h) { h.U32(0).Type("mdir").Type("appl").Zeros(9); });
            meta.Box("ilst", items);
        });
    };
}

Bytes Udta(const Bytes::Body& body) {
    Bytes udta;
    udta.Box("udta", body);
    return udta;
}

class Metadata : public ::testing::Test {
protected:
    // Reads the payload of `udta` with `after` lying beyond it; whatever the items
    // claim, the reader must end exactly at the box end.
    void Read(const Bytes& udta, const std::vector<uint8_t>& after = std::vector<uint8_t>(64, 'Z')) {
        std::vector<uint8_t> bytes = udta.Payload();
        // Taken before the filler is appended, so it marks the end of the box and not of the
        // input. A reader that believed a too large length would put a `Z` into a slot or stop
        // past this position.
        long long payload = static_cast<long long>(bytes.size());
        bytes.insert(bytes.end(), after.begin(), after.end());
        MemoryInput in(bytes);
        BoxUDTA box;
        EXPECT_EQ(box.ReadData(in.reader(), payload, &context), 1);
        EXPECT_EQ(in.reader()->GetPos(), payload);
    }
    // Copies up to the first null, so it relies on the slot being terminated; a slot without text
    // compares equal to an empty string.
    std::wstring Slot(int index) const { return context.m_szMeta[index]; }

    Mp4Context context;
};

}  // namespace

TEST_F(Metadata, QuickTimeTextItemsFillTheirSlots) {
    // The items are written in another order than the slots they fill, which shows that the tag
    // picks the slot and not the position. The two unknown names in between must be skipped
    // without shifting what follows.
    Read(Udta([](Bytes& u) {
        u.Box(kNam, TextItem("Hello"));
        u.Box(kArt, TextItem("Band"));
        u.Box("\xA9xyz", TextItem("unknown tag"));
        u.Box("name", TextItem("not a tag"));
        u.Box(kTrk, TextItem("7"));
        u.Box(kAlb, TextItem("Album"));
        u.Box(kDay, TextItem("2024"));
        u.Box(kGen, TextItem("Rock"));
    }));
    EXPECT_EQ(Slot(0), L"Band");
    EXPECT_EQ(Slot(1), L"Hello");
    EXPECT_EQ(Slot(2), L"7");
    EXPECT_EQ(Slot(3), L"Album");
    EXPECT_EQ(Slot(4), L"2024");
    EXPECT_EQ(Slot(5), L"Rock");
    EXPECT_EQ(Slot(6), L"");
}

TEST_F(Metadata, ItemListDataValueFillsItsSlot) {
    Read(Udta(MetaWithItems([](Bytes& l) {
        l.Box(kNam, DataItem("Mars"));  // a data box of 20 bytes: a 4-byte value
        l.Box("trkn", DataItem("not a tag"));
        l.Box(kTrk, DataItem("12"));
        // The first 16 bits tell the two forms apart. Here they are the text length, 14; a `data`
        // box starts with a 32-bit size such as 20, whose upper 16 bits are zero.
        l.Box(kAlb, TextItem("QuickTime form"));  // nonzero first 16 bits
    })));
    EXPECT_EQ(Slot(1), L"Mars");
    EXPECT_EQ(Slot(2), L"12");
    EXPECT_EQ(Slot(3), L"QuickTime form");
}

TEST_F(Metadata, TheTagReadLastWins) {
    struct Case {
        const char* name;
        Bytes::Body body;
        const wchar_t* title;
        const wchar_t* artist;
    };
    const Case cases[] = {
        {"item list after text items",
         [](Bytes& u) {
             u.Box(kNam, TextItem("Text title"));
             // `MetaWithItems` returns a body, which is called at once on `u` so that the `meta`
             // box lands at this place among the text items.
             MetaWithItems([](Bytes& l) { l.Box(kNam, DataItem("List title")); })(u);
         },
         L"List title", L""},
        {"text items after item list",
         [](Bytes& u) {
             MetaWithItems([](Bytes& l) { l.Box(kNam, DataItem("List title")); })(u);
             u.Box(kNam, TextItem("Text title"));
         },
         L"Text title", L""},
        {"author after artist",
         [](Bytes& u) {
             u.Box(kArt, TextItem("Artist"));
             // `kArt` and `kAut` share slot 0, so the later of the two replaces the earlier.
             u.Box(kAut, TextItem("Author"));
         },
         L"", L"Author"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the title of the second case would still be in slot 1 when the third
        // expects it empty.
        context.Clear();
        Read(Udta(c.body));
        EXPECT_EQ(Slot(1), c.title);
        EXPECT_EQ(Slot(0), c.artist);
    }
}

TEST_F(Metadata, ItemsWithoutTextLeaveTheSlotUntouched) {
    Read(Udta([](Bytes& u) {
        // Written first so that a later item that wrongly cleared or replaced the slot would show.
        u.Box(kNam, TextItem("Keep"));
        u.Box(kNam, TextItem("", 0));  // text length 0: no text
        MetaWithItems([](Bytes& l) {
            // The explicit count of 2 is needed because the value starts with a null byte, where a
            // plain C string would end.
            l.Box(kNam, DataItem(std::string("\x00\x15", 2), 21));  // an integer, not text
            l.Box(kNam, DataItem("", 1));                           // empty value
            // The two zero words stand where a `data` box has its size, so this is not the text
            // form, and the type `name` rules out a value as well.
            l.Box(kNam, [](Bytes& i) { i.U16(0).U16(0).Type("name").Text("not data"); });
        })(u);
        u.Box(kArt, TextItem("After"));
    }));
    EXPECT_EQ(Slot(1), L"Keep");
    EXPECT_EQ(Slot(0), L"After");
}

TEST_F(Metadata, LongTextsAreCutAt259Bytes) {
    // 300 bytes that change letter exactly at the limit: a cut one byte late would bring in a `y`,
    // one byte early would lose an `x`.
    const std::string text = std::string(259, 'x') + std::string(41, 'y');
    // A two-byte character straddling the cut: only the complete characters before it stay.
    const std::string straddling = std::string(258, 'x') + "\xC3\xA9" + "tail";
    struct Case {
        const char* name;
        Bytes::Body body;
        std::wstring expected;
    };
    const Case cases[] = {
        {"text item", [&](Bytes& u) { u.Box(kNam, TextItem(text)); }, std::wstring(259, L'x')},
        {"data value", MetaWithItems([&](Bytes& l) { l.Box(kNam, DataItem(text)); }), std::wstring(259, L'x')},
        {"cut inside a character", [&](Bytes& u) { u.Box(kNam, TextItem(straddling)); }, std::wstring(258, L'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.Clear();
        Read(Udta([&](Bytes& u) {
            c.body(u);
            u.Box(kArt, TextItem("Next"));  // reading goes on after the long item
        }));
        EXPECT_EQ(Slot(1), c.expected);
        // `Slot` stops at the first null and could not show this, so the last element is checked
        // directly.
        EXPECT_EQ(context.m_szMeta[1][Mp4Context::kMetaLength - 1], L'\0');
        EXPECT_EQ(Slot(0), L"Next");
    }
}

TEST_F(Metadata, Utf8IsConvertedLenientlyAndMalformedTextKeepsItsStart) {
    // An illegal or incomplete sequence ends the text and keeps what came before, while an encoded
    // surrogate becomes one U+FFFD and conversion goes on to the `B`. The literals are split
    // before `C` and `B` because those are hex digits.
    const struct {
        const char* utf8;
        const wchar_t* expected;
    } cases[] = {
        {"Caf\xC3\xA9", L"Caf\u00E9"},
        {"AB\xC0\x80"
         "CD",
         L"AB"},  // overlong: illegal, conversion ends
        {"AB\xFF"
         "CD",
         L"AB"},  // byte never legal in UTF-8
        {"A\xED\xA0\x80"
         "B",
         L"A\uFFFDB"},          // encoded surrogate, replaced
        {"AB\xE2\x82", L"AB"},  // text ends inside a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        context.Clear();
        Read(Udta([&](Bytes& u) { u.Box(kNam, TextItem(c.utf8)); }));
        EXPECT_EQ(Slot(1), c.expected);
    }
}

TEST_F(Metadata, ItemsClaimingMoreThanTheirBoxReadOnlyWhatIsInside) {
    struct Case {
        const char* name;
        Bytes::Body body;
        const wchar_t* title;
        const wchar_t* artist;
    };
    const Case cases[] = {
        {"text length beyond its item",
         [](Bytes& u) {
             // The text is clipped to the two bytes in the item. The next item is still found,
             // because the box size and not the text length says where it starts.
             u.Box(kNam, TextItem("Hi", 50));
             u.Box(kArt, TextItem("Next"));
         },
         L"Hi", L"Next"},
        {"last item beyond the udta",
         [](Bytes& u) {
             u.Box(kArt, TextItem("First"));
             // `Sized` writes the size it is given whatever the body holds, so both the item and
             // its text claim to reach far into the filler.
             u.Sized(1000, kNam, TextItem("Short", 500));
         },
         L"Short", L"First"},
        {"data box beyond its item", MetaWithItems([](Bytes& l) {
             l.Box(kNam, [](Bytes& i) { i.Sized(200, "data", [](Bytes& d) { d.U32(1).U32(0).Text("Mars"); }); });
             l.Box(kArt, DataItem("Next"));
         }),
         L"Mars", L"Next"},
        {"meta, ilst and item all beyond the udta",
         [](Bytes& u) {
             u.Sized(900, "meta", [](Bytes& m) {
                 // The leading zero word is the version and flags of `meta`, written by hand as
                 // `Sized` is not told of them. The sizes 900, 800, 700 and 600 all pass the end
                 // of `udta`, so the limit has to be handed down through the levels.
                 m.U32(0).Sized(800, "ilst", [](Bytes& l) {
                     l.Sized(700, kNam,
                             [](Bytes& i) { i.Sized(600, "data", [](Bytes& d) { d.U32(1).U32(0).Text("Inside"); }); });
                 });
             });
         },
         L"Inside", L""},
        {"item shorter than its header",
         [](Bytes& u) {
             u.Box(kArt, TextItem("First"));
             // A size of 3 is less than the 8-byte header and gives no usable next position. The
             // reader gives up on the items but must still end at the box end, which `Read`
             // checks.
             u.Sized(3, kNam);
         },
         L"", L"First"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.Clear();
        Read(Udta(c.body));
        EXPECT_EQ(Slot(1), c.title);
        EXPECT_EQ(Slot(0), c.artist);
    }
}

TEST(MetadataText, SlotsStayTerminatedAndBadArgumentsAreRefused) {
    using ReadTag = int (*)(mmStreamReader*, long long, wchar_t*, int);
    for (ReadTag read : {&BoxUDTA::Read_0xa9xxx, &BoxIlst::Read_0xa9xxx}) {
        Bytes item;
        // The body is written without a box around it, because `Read_0xa9xxx` starts at the item's
        // contents: 4 bytes of length and language, then 5 of text.
        TextItem("Hello")(item);
        MemoryInput in(item.data());
        // The size argument counts bytes, not characters, so three characters are passed as `3 *
        // sizeof(wchar_t)`. The `#` filler shows which elements were written.
        wchar_t slot[6];
        std::fill(std::begin(slot), std::end(slot), L'#');
        // Room for three characters only: two and the terminator, nothing beyond.
        EXPECT_EQ(read(in.reader(), in.size(), slot, static_cast<int>(3 * sizeof(wchar_t))), 1);
        EXPECT_EQ(std::wstring(slot), L"He");
        EXPECT_EQ(slot[3], L'#');
        // The whole item is consumed although the text was cut to fit, so a caller can go on with
        // the next one.
        EXPECT_EQ(in.reader()->GetPos(), in.size());

        EXPECT_EQ(read(nullptr, 10, slot, sizeof(slot)), 0);
        EXPECT_EQ(read(in.reader(), -1, slot, sizeof(slot)), 0);
    }
}

TEST(MetadataText, ContainersRefuseNegativeSizesAndWorkWithoutAContext) {
    MemoryInput in({0, 0, 0, 0});
    EXPECT_EQ(BoxUDTA().ReadData(in.reader(), -1, nullptr), 0);
    EXPECT_EQ(BoxMeta().ReadData(in.reader(), -1, nullptr), 0);
    EXPECT_EQ(BoxIlst().ReadData(in.reader(), -1, nullptr), 0);
    EXPECT_EQ(BoxUDTA().ReadData(nullptr, 0, nullptr), 0);

    Bytes udta = Udta([](Bytes& u) { u.Box(kNam, TextItem("Title")); });
    MemoryInput noContext(udta.Payload());
    // A null context means there is nowhere to store text, yet the items are still walked to the
    // end and the call succeeds.
    EXPECT_EQ(BoxUDTA().ReadData(noContext.reader(), noContext.size(), nullptr), 1);
    EXPECT_EQ(noContext.reader()->GetPos(), noContext.size());
}
