// Free-form iTunes items (----): a mean box (the namespace, "com.apple.iTunes"), a name
// box and a data box, each a full box holding text after its header (data: a type
// indicator and a locale first). The gapless item iTunSMPB holds hexadecimal words:
// 0, the encoder delay (priming samples), the padding at the end, and as a 64-bit word
// the samples of the original sound.
#pragma once

#include <string>
#include <vector>

struct FreeFormItem {
    std::string szMean;
    std::string szName;
    std::vector<unsigned char> vValue;  // the data box's value
};

// The item's boxes from its payload; false without a name and a data box.
bool ReadFreeFormItem(const std::vector<unsigned char>& payload, FreeFormItem* out);

struct GaplessInfo {
    long long llPriming = -1;  // -1 unknown
    long long llPadding = -1;
    long long llSamples = -1;  // of the original sound
};

// iTunSMPB's words; false when fewer than four hexadecimal words are there.
bool ParseITunSMPB(const std::string& text, GaplessInfo* out);
