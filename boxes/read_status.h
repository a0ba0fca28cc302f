// Why a file did not open, or what it lacks although it opened. Readers report a failure
// of a kind; one table says what status each kind has and whether it refuses the file.
// The first refusal and the first tolerated problem are kept with the box they concern,
// so the host's log and the tool can say "moov at 48,180: trak at 48,300: no mdia".
#pragma once

#include <string>

enum class ReadStatus { kOk = 0, kTruncated = 1, kInvalid = 2, kUnsupported = 3 };

enum class ReadFailure {
    kShortFile,          // too few bytes for any movie
    kStreamFailed,       // the host's stream failed a read or a seek
    kUnknownFirstBox,    // the file starts with neither a file type nor a movie box
    kNoMovie,            // no moov box in the file
    kBoxUnread,          // a box the file needs did not read (its reason noted first if known)
    kMissingChild,       // a box lacks a child it must have (moov without mvhd, trak without mdia ...)
    kNoTrack,            // the movie holds no track with a track ID
    kTooShort,           // a box too short for its fixed fields
    kBoxCut,             // a box that failed ends inside its fields
    kCompressionMethod,  // a compressed movie header of another method than zlib
    kCompressedHeader,   // a compressed movie header that does not inflate
    kTableClaimsMore,    // a table claims more rows than its box holds: the rows there are read
    kUnreadHandler,      // a track of a handler whose media is not read (MPEG-1 system streams)
    kEntryTooShort,      // a sample entry too short for its description: the track plays without it
    kTableCut,           // a table box too short for its count: it lists nothing
    kSmallerThanHeader,  // a box the file needs declares fewer bytes than its own header
    kFragmentCut,        // a movie fragment lacks what its boxes name: its samples from there on are left out
};

struct ReadProblem {
    ReadFailure failure = ReadFailure::kBoxUnread;
    ReadStatus status = ReadStatus::kOk;
    bool refuses = false;
    std::string text;          // what is wrong, without the boxes
    unsigned int boxType = 0;  // the box it concerns, 0 for the file as a whole
    long long boxOffset = -1;  // its header's file offset
    unsigned int topType = 0;  // the top-level box around it, when another
    long long topOffset = -1;
    bool Empty() const { return status == ReadStatus::kOk; }
    // "moov at 48,180: stsz at 50,112: claims 4,294,967,295 samples, the box holds 3"
    std::string Describe() const;
};

class ReadProblems {
public:
    // Notes a failure of `failure`'s kind, unless one of its sort (refusing or tolerated)
    // was noted before. Returns 0 when the table says the kind refuses the file, else 1,
    // so that a reader can return it.
    int Report(ReadFailure failure, std::string text);
    // Names the box a problem noted without one concerns: the innermost box that knows
    // its own header comes first.
    void AttachBox(unsigned int type, long long offset);
    // Names the top-level box around the problems (also when they name no box).
    void AttachTopLevel(unsigned int type, long long offset);
    const ReadProblem& Refusal() const { return m_Refusal; }
    const ReadProblem& FirstTolerated() const { return m_Tolerated; }
    void Clear() { *this = ReadProblems(); }
    // Forgets the refusal, for a reason that stands above it.
    void ClearRefusal() { m_Refusal = ReadProblem(); }
    // The refused box is cut by the end of the file: that is said after the reason.
    void MarkRefusalCut(const std::string& cut);

private:
    ReadProblem m_Refusal;
    ReadProblem m_Tolerated;
};

// A count for people: 48,180.
std::string GroupedNumber(long long value);
// A box type for people: its four characters, '?' for bytes that are not printable.
std::string FourCCText(unsigned int type);
