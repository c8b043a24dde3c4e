// The G.711 encoders over every 16-bit sample: non-negative samples against the encoders of Python 3's
// audioop, negative samples as their magnitude's code with the top bit cleared.
#include "G711Encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The codes audioop gives for the samples 0 to 32767, in order; empty when Python cannot run.
std::vector<uint8_t> ReferenceCodes(const char* function) {
    // Python packs 0 to 32767 as two little-endian bytes each and pipes out one code byte per
    // sample, so a complete answer is 32768 bytes. The last argument, 2, is the sample width in
    // bytes.
    const std::string command = std::string("python3 -W ignore -c \"import audioop, sys; "
                                            "d = b''.join(i.to_bytes(2, 'little') for i in range(32768)); "
                                            "sys.stdout.buffer.write(audioop.") +
                                function + "(d, 2))\"";
    std::vector<uint8_t> codes;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return codes;
    uint8_t block[4096];
    size_t n;
    // A read may return less than a block, so the loop runs until nothing comes. A Python that
    // fails leaves the vector short, which the size check in the test catches.
    while ((n = fread(block, 1, sizeof block, pipe)) > 0)
        codes.insert(codes.end(), block, block + n);
    pclose(pipe);
    return codes;
}

// Every sample from -32768 to 32767, little-endian, and its codes.
std::vector<uint8_t> EncodeAll(int (*encode)(const char*, char*, int, int*)) {
    std::vector<uint8_t> samples;
    for (int s = -32768; s <= 32767; ++s) {
        samples.push_back(uint8_t(s & 0xFF));
        samples.push_back(uint8_t((s >> 8) & 0xFF));
    }
    std::vector<uint8_t> codes(65536);
    // Starts at a value no encoder would report, so the count must have been written.
    int count = -1;
    EXPECT_EQ(encode(reinterpret_cast<const char*>(samples.data()), reinterpret_cast<char*>(codes.data()),
                     int(samples.size()), &count),
              1);
    EXPECT_EQ(count, 65536);
    return codes;
}

// One encoder under test; reference is both the audioop function to compare with and the suffix of
// the test's name.
struct Law {
    const char* name;
    int (*encode)(const char*, char*, int, int*);
    const char* reference;
    uint8_t zeroCode;
};

class G711EncoderTest : public ::testing::TestWithParam<Law> {};

TEST_P(G711EncoderTest, EveryNonNegativeSampleMatchesTheReferenceAndNegativesMaskTheTopBit) {
    const Law law = GetParam();
    const std::vector<uint8_t> reference = ReferenceCodes(law.reference);
    ASSERT_EQ(reference.size(), 32768u) << "python3 with audioop is needed";
    const std::vector<uint8_t> codes = EncodeAll(law.encode);
    // Sample -32768 sits at index 0, sample 0 at index 32768.
    auto codeOf = [&codes](int sample) { return codes[size_t(sample + 32768)]; };

    // Every mismatch is counted but only the first five are printed.
    int mismatches = 0;
    for (int s = 0; s <= 32767; ++s)
        if (codeOf(s) != reference[size_t(s)] && ++mismatches <= 5)
            ADD_FAILURE() << law.name << " sample " << s << ": " << int(codeOf(s)) << " expected "
                          << int(reference[size_t(s)]);
    EXPECT_EQ(mismatches, 0);
    mismatches = 0;
    // Starts at -32767, because negating -32768 would give index 65536, one past the last code.
    for (int s = -32767; s < 0; ++s)
        if (codeOf(s) != (codeOf(-s) & 0x7F) && ++mismatches <= 5)
            ADD_FAILURE() << law.name << " sample " << s << ": " << int(codeOf(s));
    EXPECT_EQ(mismatches, 0);

    EXPECT_EQ(codeOf(0), law.zeroCode);
    // The magnitude 32768 has no 16-bit sample of its own, so the lowest sample takes the code of
    // 32767's magnitude.
    EXPECT_EQ(codeOf(-32768), reference[32767] & 0x7F);
    EXPECT_EQ(codeOf(-32768), codeOf(-32767));
}

INSTANTIATE_TEST_SUITE_P(Laws, G711EncoderTest,
                         ::testing::Values(Law{"A-law", EncodeALaw, "lin2alaw", 0xD5},
                                           Law{"mu-law", EncodeMuLaw, "lin2ulaw", 0xFF}),
                         [](const ::testing::TestParamInfo<Law>& info) { return std::string(info.param.reference); });

TEST(G711Encoder, OddTrailingByteIsIgnoredAndEmptyInputGivesNoCodes) {
    const char samples[3] = {0, 0, 0x7F};
    // Filled with ones so that a second code, written for the lone third byte, would show.
    char out[2] = {1, 1};
    int count = -1;
    EXPECT_EQ(EncodeALaw(samples, out, 3, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(uint8_t(out[0]), 0xD5);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(EncodeMuLaw(samples, out, 0, &count), 1);
    EXPECT_EQ(count, 0);
}

} // namespace
