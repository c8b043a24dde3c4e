// Writes the client's alarm sound: a short two-tone chime as a RIFF WAVE file, 16-bit mono PCM at
// 16 kHz, into the path given. Run by the build for the installation tree.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr double kPi = 3.14159265358979323846;

void Put16(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(uint8_t(value));
    out->push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

void PutText(std::vector<uint8_t>* out, const char* text) {
    out->insert(out->end(), text, text + 4);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
        return 2;
    }
    // Two tones of 0.2 s each, twice, with a soft start and end to every tone.
    const double tones[] = {988.0, 784.0, 988.0, 784.0};
    const int toneSamples = kRate / 5;
    const int fade = kRate / 100;
    std::vector<int16_t> samples;
    for (double frequency : tones)
        for (int n = 0; n < toneSamples; ++n) {
            double level = 0.4;
            if (n < fade)
                level *= double(n) / fade;
            else if (n > toneSamples - fade)
                level *= double(toneSamples - n) / fade;
            samples.push_back(int16_t(level * 32767.0 * std::sin(2.0 * kPi * frequency * n / kRate)));
        }
    const uint32_t dataBytes = uint32_t(samples.size() * sizeof(int16_t));
    std::vector<uint8_t> file;
    PutText(&file, "RIFF");
    Put32(&file, 36 + dataBytes);
    PutText(&file, "WAVE");
    PutText(&file, "fmt ");
    Put32(&file, 16);
    Put16(&file, 1); // PCM
    Put16(&file, 1); // mono
    Put32(&file, kRate);
    Put32(&file, kRate * 2);
    Put16(&file, 2);
    Put16(&file, 16);
    PutText(&file, "data");
    Put32(&file, dataBytes);
    for (int16_t sample : samples)
        Put16(&file, uint16_t(sample));
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
