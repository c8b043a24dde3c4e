// The moving test picture of the simulated streams, drawn into planar 4:2:0 frames: a label band
// on top (device, channel, stream), a moving bar and the clock below it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

class TestPicture {
public:
    TestPicture(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Height of the label band; the moving part never enters it.
    int bandHeight() const { return m_band; }

    // Draws the moving part for frame number n and the clock text; clears the band.
    void drawScene(int64_t n, const std::string& clock);
    // Writes text into the band (after drawScene).
    void drawBand(const std::string& text);

    const uint8_t* plane(int i) const { return m_planes[i].data(); }
    uint8_t* plane(int i) { return m_planes[i].data(); }
    int stride(int i) const { return i == 0 ? m_width : m_width / 2; }

private:
    void fillRect(int x, int y, int w, int h, uint8_t Y, uint8_t U, uint8_t V);
    void drawText(int x, int y, int scale, const std::string& text, uint8_t Y);
    int m_width, m_height, m_band;
    std::vector<uint8_t> m_planes[3];
};

} // namespace devsim
