/*
 * Sorts reported read failures into refusals and tolerated problems, and keeps the first of each
 * sort for the log. Report looks the kind up in the rule table and fills the slot its rule names,
 * if that is still empty. AttachBox and AttachTopLevel then add a place to filled slots that lack
 * one, so the innermost box must be attached first. A slot counts as empty while its status is
 * kOk, so no rule may carry that status.
 */
#include "boxes/read_status.h"

#include <utility>

#include "io/fourcc.h"

namespace {

struct FailureRule {
    ReadFailure failure;
    ReadStatus status;
    bool refuses;
};

// Which failures refuse a file. A table that claims more than its box is read as far
// as the box goes, one too short for its count lists nothing, a sample entry too short
// for its description leaves the track without it, and a fragment that lacks a field
// keeps the samples before it; everything else here fails the open.
const FailureRule kFailureRules[] = {
    {ReadFailure::kShortFile, ReadStatus::kTruncated, true},
    {ReadFailure::kStreamFailed, ReadStatus::kTruncated, true},
    {ReadFailure::kUnknownFirstBox, ReadStatus::kUnsupported, true},
    {ReadFailure::kNoMovie, ReadStatus::kInvalid, true},
    {ReadFailure::kBoxUnread, ReadStatus::kInvalid, true},
    {ReadFailure::kMissingChild, ReadStatus::kInvalid, true},
    {ReadFailure::kNoTrack, ReadStatus::kInvalid, true},
    {ReadFailure::kTooShort, ReadStatus::kInvalid, true},
    {ReadFailure::kBoxCut, ReadStatus::kTruncated, true},
    {ReadFailure::kCompressionMethod, ReadStatus::kUnsupported, true},
    {ReadFailure::kCompressedHeader, ReadStatus::kInvalid, true},
    {ReadFailure::kTableClaimsMore, ReadStatus::kTruncated, false},
    {ReadFailure::kUnreadHandler, ReadStatus::kUnsupported, true},
    {ReadFailure::kEntryTooShort, ReadStatus::kInvalid, false},
    {ReadFailure::kTableCut, ReadStatus::kTruncated, false},
    {ReadFailure::kSmallerThanHeader, ReadStatus::kInvalid, true},
    {ReadFailure::kFragmentCut, ReadStatus::kTruncated, false},
};

// A kind without a row falls back to the first row, so it refuses the file as kTruncated.
const FailureRule& RuleFor(ReadFailure failure) {
    for (const FailureRule& rule : kFailureRules)
        if (rule.failure == failure) return rule;
    return kFailureRules[0];
}

}  // namespace

std::string FourCCText(unsigned int type) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // The first character sits in the lowest byte, so the shifts 0, 8, 16 and 24 give the text
        // in file order.
        const char c = static_cast<char>(type >> (8 * i) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

std::string GroupedNumber(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in 48180 before index 2,
        // with 3 left, which gives 48,180.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return value < 0 ? "-" + text : text;
}

std::string ReadProblem::Describe() const {
    std::string where;
    if (topType != 0 && (topType != boxType || topOffset != boxOffset))
        where += FourCCText(topType) + " at " + GroupedNumber(topOffset) + ": ";
    if (boxType != 0) where += FourCCText(boxType) + (boxOffset >= 0 ? " at " + GroupedNumber(boxOffset) : "") + ": ";
    return where + text;
}

int ReadProblems::Report(ReadFailure failure, std::string text) {
    const FailureRule& rule = RuleFor(failure);
    ReadProblem& slot = rule.refuses ? m_Refusal : m_Tolerated;
    // A later failure of the same sort leaves the slot as it is, but the return value still
    // follows that failure's own rule.
    if (slot.Empty()) {
        slot.failure = failure;
        slot.status = rule.status;
        slot.refuses = rule.refuses;
        slot.text = std::move(text);
    }
    return rule.refuses ? 0 : 1;
}

void ReadProblems::AttachBox(unsigned int type, long long offset) {
    for (ReadProblem* problem : {&m_Refusal, &m_Tolerated}) {
        if (problem->Empty() || problem->boxType != 0) continue;
        problem->boxType = type;
        problem->boxOffset = offset;
    }
}

void ReadProblems::AttachTopLevel(unsigned int type, long long offset) {
    for (ReadProblem* problem : {&m_Refusal, &m_Tolerated}) {
        if (problem->Empty() || problem->topType != 0) continue;
        problem->topType = type;
        problem->topOffset = offset;
        // A problem that names no box takes the top-level box as its own, and Describe then prints
        // it once because both places are equal.
        if (problem->boxType == 0) {
            problem->boxType = type;
            problem->boxOffset = offset;
        }
    }
}

void ReadProblems::MarkRefusalCut(const std::string& cut) {
    if (m_Refusal.Empty()) return;
    // The reason stays and the status changes, so a file refused as invalid is reported as
    // truncated.
    m_Refusal.status = ReadStatus::kTruncated;
    m_Refusal.text += cut;
}
