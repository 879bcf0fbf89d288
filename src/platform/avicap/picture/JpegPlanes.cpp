// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/picture/JpegPlanes.h"

#include "platform/avicap/base/Frame.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace avicap {

namespace {

using Transform = JpegPlanes::Transform;

// Turns a raw YUV camera frame into full-range Rec. 601 planes at 4:2:0, two picture rows at a
// time. The fill method checks the frame, has shapeOf describe where its values lie, gets
// fixed-point factors from transformFor and sizes the output through allocate. It then walks the
// frame in row pairs: with SSE2, convertPairsVector does whole blocks of sixteen pixels and
// returns how many pairs it finished, and convertPairsScalar does the rest from there. Both must
// keep the same shifts and rounding, or values would change where one hands over to the other.
enum class Layout { Packed, SemiPlanar, Planar };

// Where a format keeps its values. Packed: luma at byte lumaAt of each pair of bytes, chroma at
// the other. Chroma comes as pairs, Cr first where crFirst.
struct Shape
{
    Layout layout = Layout::Packed;
    int lumaAt = 0;
    bool crFirst = false;
    bool halfHeightChroma = false; // 4:2:0: one chroma row for two picture rows
    bool fullRange = false;        // the "J" formats
};

// Leaves shape as it was when the format is not one it handles, so callers read it only after a
// true result.
bool shapeOf(AVPixelFormat format, Shape& shape)
{
    switch (format) {
    case AV_PIX_FMT_YUYV422:
        shape = {Layout::Packed, 0, false, false, false};
        return true;
    case AV_PIX_FMT_YVYU422:
        shape = {Layout::Packed, 0, true, false, false};
        return true;
    case AV_PIX_FMT_UYVY422:
        // UYVY stores Cb, Y, Cr, Y: luma sits on the odd byte and Cb still comes before Cr.
        shape = {Layout::Packed, 1, false, false, false};
        return true;
    case AV_PIX_FMT_NV12:
        shape = {Layout::SemiPlanar, 0, false, true, false};
        return true;
    case AV_PIX_FMT_NV21:
        shape = {Layout::SemiPlanar, 0, true, true, false};
        return true;
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        shape = {Layout::Planar, 0, false, true, format == AV_PIX_FMT_YUVJ420P};
        return true;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
        shape = {Layout::Planar, 0, false, false, format == AV_PIX_FMT_YUVJ422P};
        return true;
    default:
        return false;
    }
}

// The luma weights of red and blue of the matrices libswscale knows, as PixelConverter reads
// them; Rec. 601 for the others.
void lumaWeights(AVColorSpace space, double& kr, double& kb)
{
    switch (space) {
    case AVCOL_SPC_BT709:
        kr = 0.2126, kb = 0.0722;
        return;
    case AVCOL_SPC_FCC:
        kr = 0.30, kb = 0.11;
        return;
    case AVCOL_SPC_SMPTE240M:
        kr = 0.212, kb = 0.087;
        return;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        kr = 0.2627, kb = 0.0593;
        return;
    default:
        kr = 0.299, kb = 0.114;
        return;
    }
}

// Two rows of the source, one pair of output rows: the picture's rows top and bottom (the same
// row for the last of an odd height), the chroma rows that go with each.
struct RowPair
{
    const std::uint8_t* luma[2];
    const std::uint8_t* chroma[2];  // packed: the packed rows; else the Cb (or CbCr) rows
    const std::uint8_t* chroma2[2]; // planar: the Cr rows
    std::uint8_t* y[2];
    std::uint8_t* cb;
    std::uint8_t* cr;
};

inline std::uint8_t clampByte(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// The arithmetic of the vector code below, the same to the bit: it finishes the rows the vector
// code leaves (and does all of them where there is none).
void convertPairsScalar(const RowPair& rows, const Shape& shape, const Transform& t, int width,
                        int fromPair)
{
    // Rounds up, so an odd width gets a last pair of its own: width 5 makes 3 pairs, and the last
    // reads pixel 4 twice and writes luma columns 4 and 5, the latter into the stride's padding.
    const int pairs = (width + 1) / 2;
    for (int i = fromPair; i < pairs; ++i) {
        int cb[2];
        int cr[2];
        int luma[2][2];
        for (int r = 0; r < 2; ++r) {
            int first = 0;
            int second = 0;
            const int x0 = 2 * i;
            const int x1 = std::min(2 * i + 1, width - 1);
            switch (shape.layout) {
            case Layout::Packed: {
                // Four bytes hold one pair of pixels. With lumaAt 0 luma is p[0] and p[2], chroma
                // p[1] and p[3]; with lumaAt 1 they swap. Nothing clamps the second pixel here,
                // which is why packed frames must have an even width.
                const std::uint8_t* p = rows.chroma[r] + 4 * i;
                luma[r][0] = p[shape.lumaAt];
                luma[r][1] = p[2 + shape.lumaAt];
                first = p[1 - shape.lumaAt];
                second = p[3 - shape.lumaAt];
                break;
            }
            case Layout::SemiPlanar:
                luma[r][0] = rows.luma[r][x0];
                luma[r][1] = rows.luma[r][x1];
                first = rows.chroma[r][2 * i];
                second = rows.chroma[r][2 * i + 1];
                break;
            case Layout::Planar:
                luma[r][0] = rows.luma[r][x0];
                luma[r][1] = rows.luma[r][x1];
                first = rows.chroma[r][i];
                second = rows.chroma2[r][i];
                break;
            }
            cb[r] = shape.crFirst ? second : first;
            cr[r] = shape.crFirst ? first : second;
        }
        // Averages the two rows' chroma with halves rounded up, as _mm_avg_epu16 does: 100 and 103
        // give 102. With 4:2:0 input both rows hold the same value, which comes through unchanged.
        const int dCb = ((cb[0] + cb[1] + 1) >> 1) - 128;
        const int dCr = ((cr[0] + cr[1] + 1) >> 1) - 128;
        // Puts the 128 offset back and adds one half, both at 13 fractional bits, so the shift
        // rounds to nearest. Limited-range Rec. 601 has cbFromCb 9326: a Cb of 240 gives 112 *
        // 9326 plus the bias, 2097184, which shifts to 256 and is clamped to 255.
        constexpr int ChromaBias = (128 << 13) + (1 << 12);
        rows.cb[i] = clampByte((t.cbFromCb * dCb + t.cbFromCr * dCr + ChromaBias) >> 13);
        rows.cr[i] = clampByte((t.crFromCb * dCb + t.crFromCr * dCr + ChromaBias) >> 13);
        for (int r = 0; r < 2; ++r) {
            // Each row uses its own chroma here, not the average. The factors are in 1/8192, so
            // shifting by 11 leaves quarters of a step, the unit of scaled.
            const int cross = (t.lumaFromCb * (cb[r] - 128) + t.lumaFromCr * (cr[r] - 128)) >> 11;
            for (int k = 0; k < 2; ++k) {
                // Seven bits up, eleven in kY and sixteen down leave two fractional bits.
                // Limited-range luma 235 gives 219 * 128 = 28032, times 2385 and shifted 1020;
                // adding 2 and shifting by 2 makes 255. The largest input, 255 with no offset,
                // becomes 32640 and still fits sixteen bits.
                const int scaled =
                    (static_cast<std::int16_t>((luma[r][k] - t.yOffset) * 128) * t.kY) >> 16;
                rows.y[r][2 * i + k] = clampByte((scaled + cross + 2) >> 2);
            }
        }
    }
}

#if defined(__SSE2__)

struct Vectors
{
    __m128i yOffset, kY, luma, cb, cr, chromaBias, half, two, lowBytes, zero;
    bool cross = false;

    Vectors(const Transform& t, bool crFirst)
    {
        // Lays two factors out for _mm_madd_epi16, which multiplies neighbouring words and adds
        // the products. The first chroma value in memory meets the low word, so Cr-first formats
        // swap the factors here and the pixels need no shuffling. The cast to uint16_t keeps a
        // negative low factor from spreading its sign into the high word.
        auto pair = [crFirst](int fromCb, int fromCr) {
            const int first = crFirst ? fromCr : fromCb;
            const int second = crFirst ? fromCb : fromCr;
            return _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(second) << 16) |
                                                   static_cast<std::uint16_t>(first)));
        };
        yOffset = _mm_set1_epi16(static_cast<short>(t.yOffset));
        kY = _mm_set1_epi16(static_cast<short>(t.kY));
        luma = pair(t.lumaFromCb, t.lumaFromCr);
        cb = pair(t.cbFromCb, t.cbFromCr);
        cr = pair(t.crFromCb, t.crFromCr);
        chromaBias = _mm_set1_epi32((128 << 13) + (1 << 12));
        half = _mm_set1_epi16(128);
        two = _mm_set1_epi16(2);
        lowBytes = _mm_set1_epi16(0x00FF);
        zero = _mm_setzero_si128();
        // With both factors zero, as for Rec. 601 sources, lumaOut can skip the chroma terms.
        cross = t.lumaFromCb != 0 || t.lumaFromCr != 0;
    }
};

// Sixteen pixels of one row: luma in two vectors of 8 words, chroma as 8 pairs of words.
struct Block
{
    __m128i yLow, yHigh, cLow, cHigh;
};

inline Block loadBlock(const RowPair& rows, const Shape& shape, const Vectors& v, int r, int x)
{
    Block b;
    if (shape.layout == Layout::Packed) {
        const auto* p = reinterpret_cast<const __m128i*>(rows.chroma[r] + 2 * x);
        const __m128i a = _mm_loadu_si128(p);
        const __m128i c = _mm_loadu_si128(p + 1);
        if (shape.lumaAt == 0) {
            b.yLow = _mm_and_si128(a, v.lowBytes);
            b.yHigh = _mm_and_si128(c, v.lowBytes);
            b.cLow = _mm_srli_epi16(a, 8);
            b.cHigh = _mm_srli_epi16(c, 8);
        } else {
            b.yLow = _mm_srli_epi16(a, 8);
            b.yHigh = _mm_srli_epi16(c, 8);
            b.cLow = _mm_and_si128(a, v.lowBytes);
            b.cHigh = _mm_and_si128(c, v.lowBytes);
        }
        return b;
    }
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.luma[r] + x));
    b.yLow = _mm_unpacklo_epi8(l, v.zero);
    b.yHigh = _mm_unpackhi_epi8(l, v.zero);
    __m128i c;
    // Semi-planar chroma is already interleaved, one byte per pixel of width, hence offset x.
    // Planar chroma is eight bytes from each plane at x / 2, interleaved here into the same order.
    if (shape.layout == Layout::SemiPlanar)
        c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.chroma[r] + x));
    else
        c = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows.chroma[r] + x / 2)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows.chroma2[r] + x / 2)));
    b.cLow = _mm_unpacklo_epi8(c, v.zero);
    b.cHigh = _mm_unpackhi_epi8(c, v.zero);
    return b;
}

// Eight chroma pairs into eight values of one output plane.
inline __m128i chromaOut(__m128i dLow, __m128i dHigh, __m128i k, const Vectors& v)
{
    // Each madd yields one 32-bit sum per chroma pair, with the bias and shift of
    // convertPairsScalar. The caller's pack to bytes does the clamping.
    const __m128i low = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(dLow, k), v.chromaBias), 13);
    const __m128i high = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(dHigh, k), v.chromaBias), 13);
    return _mm_packs_epi32(low, high);
}

inline void lumaOut(const Block& b, const Vectors& v, std::uint8_t* out)
{
    __m128i low = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b.yLow, v.yOffset), 7), v.kY);
    __m128i high = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b.yHigh, v.yOffset), 7), v.kY);
    if (v.cross) {
        const __m128i crossLow =
            _mm_srai_epi32(_mm_madd_epi16(_mm_sub_epi16(b.cLow, v.half), v.luma), 11);
        const __m128i crossHigh =
            _mm_srai_epi32(_mm_madd_epi16(_mm_sub_epi16(b.cHigh, v.half), v.luma), 11);
        const __m128i cross = _mm_packs_epi32(crossLow, crossHigh); // one for each pixel pair
        // Each cross value serves two pixels: c0, c1 becomes c0, c0, c1, c1.
        low = _mm_add_epi16(low, _mm_unpacklo_epi16(cross, cross));
        high = _mm_add_epi16(high, _mm_unpackhi_epi16(cross, cross));
    }
    low = _mm_srai_epi16(_mm_add_epi16(low, v.two), 2);
    high = _mm_srai_epi16(_mm_add_epi16(high, v.two), 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
}

// Returns the pixel pairs done.
int convertPairsVector(const RowPair& rows, const Shape& shape, const Vectors& v, int width)
{
    int x = 0;
    // Stops at the last whole block, so no load runs past the row. Width 37 ends with x at 32 and
    // returns 16, leaving pairs 16 to 18 to the scalar code.
    for (; x + 16 <= width; x += 16) {
        const Block top = loadBlock(rows, shape, v, 0, x);
        const Block bottom = loadBlock(rows, shape, v, 1, x);
        const __m128i dLow = _mm_sub_epi16(_mm_avg_epu16(top.cLow, bottom.cLow), v.half);
        const __m128i dHigh = _mm_sub_epi16(_mm_avg_epu16(top.cHigh, bottom.cHigh), v.half);
        // Cb lands in the low eight bytes and Cr in the high eight, so one pack serves both
        // planes.
        const __m128i both =
            _mm_packus_epi16(chromaOut(dLow, dHigh, v.cb, v), chromaOut(dLow, dHigh, v.cr, v));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows.cb + x / 2), both);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows.cr + x / 2), _mm_srli_si128(both, 8));
        lumaOut(top, v, rows.y[0] + x);
        lumaOut(bottom, v, rows.y[1] + x);
    }
    return x / 2;
}

#endif

} // namespace

// Judges by the jpeg flag, format and width alone; fill checks that the data holds a whole
// picture.
bool JpegPlanes::takes(const Frame& frame)
{
    Shape shape;
    return !frame.jpeg && shapeOf(frame.pixelFormat, shape) &&
           (shape.layout != Layout::Packed || frame.width % 2 == 0);
}

// Works out where one unit of source Cb and one of Cr end up in Rec. 601. Luma needs no such
// column: a grey has equal R, G and B, so its luma is the same under both matrices and only the
// range changes it.
JpegPlanes::Transform JpegPlanes::transformFor(AVColorSpace space, bool fullRange)
{
    double kr = 0;
    double kb = 0;
    lumaWeights(space, kr, kb);
    const double kg = 1 - kr - kb;
    // The source's normalised Cb (or Cr) of 1 through R'G'B' into JPEG's Rec. 601 values.
    auto column = [&](double pb, double pr, double out[3]) {
        const double y = 0;
        // Undoes the source matrix: R and B from their colour differences, then G from the
        // weighted sum that makes luma. The divisors 1.772 and 1.402 below are 2 * (1 - weight)
        // for Rec. 601's blue and red.
        const double r = y + 2 * (1 - kr) * pr;
        const double b = y + 2 * (1 - kb) * pb;
        const double g = (y - kr * r - kb * b) / kg;
        const double y601 = 0.299 * r + 0.587 * g + 0.114 * b;
        out[0] = y601;
        out[1] = (b - y601) / 1.772;
        out[2] = (r - y601) / 1.402;
    };
    double fromCb[3];
    double fromCr[3];
    column(1, 0, fromCb);
    column(0, 1, fromCr);
    // Limited range spans 219 steps of luma and 224 of chroma, full range 255 of both; 255 over
    // these is the stretch.
    const double yScale = fullRange ? 255 : 219;
    const double cScale = fullRange ? 255 : 224;
    auto fixed = [](double value, double one) {
        return static_cast<int>(std::lround(value * one));
    };
    Transform t;
    t.yOffset = fullRange ? 0 : 16;
    t.kY = fixed(255 / yScale, 2048);
    // For limited-range Rec. 709, 0.1016 * 255 / 224 * 8192 rounds to 947. For Rec. 601 the terms
    // cancel and both luma factors round to 0.
    t.lumaFromCb = fixed(255 * fromCb[0] / cScale, 8192);
    t.lumaFromCr = fixed(255 * fromCr[0] / cScale, 8192);
    t.cbFromCb = fixed(255 * fromCb[1] / cScale, 8192);
    t.cbFromCr = fixed(255 * fromCr[1] / cScale, 8192);
    t.crFromCb = fixed(255 * fromCb[2] / cScale, 8192);
    t.crFromCr = fixed(255 * fromCr[2] / cScale, 8192);
    return t;
}

// Keeps the memory and plane pointers while the size stays the same, so successive frames of one
// size reuse them.
void JpegPlanes::allocate(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    // Rounds up to a multiple of 32: width 640 gives a luma stride of padded(641) = 672, the extra
    // column being for an odd width's last pair.
    auto padded = [](int value) { return (value + 31) / 32 * 32; };
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    m_strides[0] = padded(width + 1);
    m_strides[1] = m_strides[2] = padded(chromaWidth);
    // An odd height's last row is made as a pair with itself: the luma plane has room for both.
    const std::size_t lumaBytes = static_cast<std::size_t>(m_strides[0]) * (height + 1);
    const std::size_t chromaBytes = static_cast<std::size_t>(m_strides[1]) * chromaHeight;
    m_memory.resize(lumaBytes + 2 * chromaBytes);
    // Set after the resize, which can move the buffer and leave earlier plane addresses invalid.
    m_planes[0] = m_memory.data();
    m_planes[1] = m_planes[0] + lumaBytes;
    m_planes[2] = m_planes[1] + chromaBytes;
    m_width = width;
    m_height = height;
}

// The checks come before allocate, so a rejected frame leaves the planes of the last good one
// untouched.
Result JpegPlanes::fill(const Frame& frame)
{
    Shape shape;
    const int width = frame.width;
    const int height = frame.height;
    const int needed = av_image_get_buffer_size(frame.pixelFormat, width, height, 1);
    if (frame.jpeg || !shapeOf(frame.pixelFormat, shape) || width <= 0 || height <= 0 ||
        needed < 0 || frame.data.size() < static_cast<std::size_t>(needed) ||
        (shape.layout == Layout::Packed && width % 2 != 0))
        return Result::failure("The driver's frame does not hold a whole " + std::to_string(width) +
                               "x" + std::to_string(height) + " YUV picture");
    std::uint8_t* source[4] = {};
    int lines[4] = {};
    av_image_fill_arrays(source, lines, frame.data.data(), frame.pixelFormat, width, height, 1);
    allocate(width, height);
    const Transform t =
        transformFor(frame.colorSpace, shape.fullRange || frame.colorRange == AVCOL_RANGE_JPEG);
#if defined(__SSE2__)
    const Vectors vectors(t, shape.crFirst);
#endif
    for (int top = 0; top < height; top += 2) {
        // For an odd height the last row pairs with itself: height 5 ends with top and bottom both
        // 4.
        const int bottom = std::min(top + 1, height - 1);
        const int rowOf[2] = {top, bottom};
        RowPair rows{};
        for (int r = 0; r < 2; ++r) {
            const int chromaRow = shape.halfHeightChroma ? top / 2 : rowOf[r];
            rows.luma[r] = source[0] + static_cast<std::ptrdiff_t>(rowOf[r]) * lines[0];
            rows.chroma[r] = shape.layout == Layout::Packed
                                 ? rows.luma[r]
                                 : source[1] + static_cast<std::ptrdiff_t>(chromaRow) * lines[1];
            rows.chroma2[r] = shape.layout == Layout::Planar
                                  ? source[2] + static_cast<std::ptrdiff_t>(chromaRow) * lines[2]
                                  : nullptr;
            // Uses top + r, not rowOf: the repeated row goes to the spare row under the picture
            // instead of over the first.
            rows.y[r] = m_planes[0] + static_cast<std::ptrdiff_t>(top + r) * m_strides[0];
        }
        rows.cb = m_planes[1] + static_cast<std::ptrdiff_t>(top / 2) * m_strides[1];
        rows.cr = m_planes[2] + static_cast<std::ptrdiff_t>(top / 2) * m_strides[2];
        // Stays 0 without SSE2, so the scalar code then does the whole width.
        int done = 0;
#if defined(__SSE2__)
        done = convertPairsVector(rows, shape, vectors, width);
#endif
        convertPairsScalar(rows, shape, t, width, done);
    }
    return Result::success();
}

} // namespace avicap
