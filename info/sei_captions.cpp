/*
 * Works from the outside in: length-prefixed NAL units, then the messages of each SEI unit, then
 * the triplets behind the ATSC head. Each level checks a length against the bytes left before it
 * reads that far. Results are added to the caller's counters, so totals can build up over several
 * samples, and what was counted before a cut unit stays counted.
 */
#include "info/sei_captions.h"

#include <vector>

#include "io/nal_payload.h"

namespace {

const unsigned int kAvcSei = 6;
const unsigned int kHevcPrefixSei = 39;
const unsigned int kHevcSuffixSei = 40;
const unsigned int kRegisteredUserData = 4;
const unsigned char kAtscHead[] = {0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x03};

// cc_data after the ATSC head: flags and cc_count, em_data, then cc_count triplets.
void CountCcData(const unsigned char* p, size_t size, SeiCaptions* out) {
    if (size < 2) return;
    out->bFound = true;
    const size_t count = p[0] & 0x1F;
    // The count is held to the bytes present: with size 8 and a count of 5, i = 0 and 1 need 5 and
    // 8 bytes and fit, but i = 2 needs 11, so two triplets are looked at.
    for (size_t i = 0; i < count && 2 + 3 * i + 3 <= size; ++i) {
        const unsigned char marker = p[2 + 3 * i];
        if (!(marker & 0x04)) continue;  // cc_valid
        if ((marker & 0x03) < 2)
            ++out->nCea608Pairs;
        else
            ++out->nCea708Pairs;
    }
}

// sei_message()s until the RBSP trailing bits.
void CountMessages(const std::vector<unsigned char>& rbsp, SeiCaptions* out) {
    size_t pos = 0;
    while (pos < rbsp.size() && rbsp[pos] != 0x80) {
        // Type and size are each a sum of bytes that goes on while a byte is 0xFF: FF 05 gives 255
        // + 5 = 260.
        size_t type = 0, size = 0;
        while (pos < rbsp.size() && rbsp[pos] == 0xFF) type += rbsp[pos++];
        if (pos >= rbsp.size()) return;
        type += rbsp[pos++];
        while (pos < rbsp.size() && rbsp[pos] == 0xFF) size += rbsp[pos++];
        if (pos >= rbsp.size()) return;
        size += rbsp[pos++];
        if (size > rbsp.size() - pos) return;
        const unsigned char* payload = rbsp.data() + pos;
        if (type == kRegisteredUserData && size >= sizeof(kAtscHead)) {
            bool atsc = true;
            for (size_t i = 0; i < sizeof(kAtscHead); ++i) atsc = atsc && payload[i] == kAtscHead[i];
            if (atsc) CountCcData(payload + sizeof(kAtscHead), size - sizeof(kAtscHead), out);
        }
        pos += size;
    }
}

}  // namespace

void CountSeiCaptions(const unsigned char* sample, size_t size, int lengthSize, bool hevc, SeiCaptions* out) {
    if (!sample || lengthSize < 1 || lengthSize > 4) return;
    const size_t width = static_cast<size_t>(lengthSize);
    const size_t header = hevc ? 2 : 1;
    size_t pos = 0;
    // pos never passes size, so this subtraction cannot wrap.
    while (width <= size - pos) {
        size_t length = 0;
        for (size_t i = 0; i < width; ++i) length = length << 8 | sample[pos + i];
        pos += width;
        if (length < header || length > size - pos) return;
        const unsigned char* nal = sample + pos;
        const unsigned int type = hevc ? (nal[0] >> 1 & 0x3F) : (nal[0] & 0x1F);
        const bool slice = hevc ? type < 32 : (type >= 1 && type <= 5);
        if (slice) return;
        if ((!hevc && type == kAvcSei) || (hevc && (type == kHevcPrefixSei || type == kHevcSuffixSei)))
            CountMessages(NalPayload(nal + header, length - header), out);
        pos += length;
    }
}
