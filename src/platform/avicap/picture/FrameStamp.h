// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Burns the local date and time into a recorded picture: white text on a dark box at the
// bottom-left corner, as surveillance recordings carry it.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace avicap {

class FrameStamp
{
public:
    // "2024-03-05 07:45:10" in the local time zone.
    static std::string text(std::chrono::system_clock::time_point time);

    // Draws onto packed BGR24 rows, stride bytes apart. The box is rendered once per text and
    // picture height, so most frames only copy it.
    void draw(std::uint8_t* bgr, int width, int height, int stride,
              std::chrono::system_clock::time_point time);

    // The rows the stamp covers in such a picture, [first, first + count): drawRows draws them
    // onto a copy of just these rows, so the rest of the picture need not be copied.
    struct Rows
    {
        int first = 0;
        int count = 0;
    };
    Rows rows(int width, int height, std::chrono::system_clock::time_point time);
    void drawRows(std::uint8_t* band, int width, int height, int stride,
                  std::chrono::system_clock::time_point time);

    // Draws onto Rec. 601 Y, Cb and Cr planes at 4:2:0, full range as JPEG holds them or limited
    // as H.264's: the same box in the same place, its values made once per text and picture size.
    void drawPlanes(std::uint8_t* const planes[3], const int strides[3], int width, int height,
                    std::chrono::system_clock::time_point time, bool fullRange = true);

private:
    void render(const std::string& text, int pictureHeight);
    void update(int pictureHeight, std::chrono::system_clock::time_point time);
    Rows placed(int width, int height) const; // of the box rendered last
    void makePlanes(int width, int height, bool fullRange);

    std::string m_text;
    std::chrono::system_clock::time_point m_second{}; // the whole second m_text was made for
    int m_pictureHeight = 0;
    int m_boxWidth = 0;
    int m_boxHeight = 0;
    std::vector<std::uint8_t> m_box; // BGR24, m_boxWidth * 3 bytes a row
    int m_rendered = 0;              // counts the boxes rendered

    // The box as planes, for the picture size and box it was made for: its luma rows, and the
    // chroma of every 2x2 cell it touches, from the box's own pixels in that cell.
    struct PlanarBox
    {
        int rendered = -1, width = 0, height = 0;
        bool fullRange = true;
        int chromaRow = 0, chromaRows = 0, chromaColumn = 0, chromaColumns = 0;
        std::vector<std::uint8_t> luma, cb, cr;
    };
    PlanarBox m_planar;
};

} // namespace avicap
