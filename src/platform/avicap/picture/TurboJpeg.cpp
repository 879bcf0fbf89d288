// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/picture/TurboJpeg.h"

#include <string>

#include <turbojpeg.h>

#include <csetjmp>
#include <cstdio> // before jpeglib.h, which uses FILE
#include <jerror.h>
#include <jpeglib.h>

#include <climits>

namespace avicap {

void TurboJpeg::HandleDeleter::operator()(void* handle) const
{
    tjDestroy(handle);
}

// libjpeg reports a failure by calling error_exit, which must not return: it jumps back into
// encode, whose frame holds nothing with a destructor.
struct TurboJpeg::RowEncoder
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf failed{};
    char message[JMSG_LENGTH_MAX] = {};
    bool created = false;

    RowEncoder()
    {
        cinfo.err = jpeg_std_error(&errors);
        errors.error_exit = [](j_common_ptr common) {
            auto* self = static_cast<RowEncoder*>(common->client_data);
            (*common->err->format_message)(common, self->message);
            std::longjmp(self->failed, 1);
        };
        errors.output_message = [](j_common_ptr) {}; // warnings of a picture we made ourselves
        cinfo.client_data = this;
        destination.init_destination = [](j_compress_ptr) {};
        // The buffer has the worst-case size: running out of it is a failure.
        destination.empty_output_buffer = [](j_compress_ptr compress) -> boolean {
            compress->err->msg_code = JERR_BUFFER_SIZE;
            (*compress->err->error_exit)(reinterpret_cast<j_common_ptr>(compress));
            return FALSE;
        };
        destination.term_destination = [](j_compress_ptr) {};
    }
    ~RowEncoder()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
    RowEncoder(const RowEncoder&) = delete;
    RowEncoder& operator=(const RowEncoder&) = delete;

    bool encode(const std::uint8_t* const* rows, int width, int height, int quality,
                unsigned char* buffer, unsigned long capacity, unsigned long& size)
    {
        if (setjmp(failed) != 0) {
            if (created)
                jpeg_abort_compress(&cinfo);
            return false;
        }
        if (!created) {
            jpeg_create_compress(&cinfo);
            created = true;
        }
        destination.next_output_byte = buffer;
        destination.free_in_buffer = capacity;
        cinfo.dest = &destination;
        cinfo.image_width = static_cast<JDIMENSION>(width);
        cinfo.image_height = static_cast<JDIMENSION>(height);
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
        // As tjCompress2 does for TJSAMP_420 without flags, so both give the same bytes.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, quality, TRUE);
        cinfo.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
        jpeg_set_colorspace(&cinfo, JCS_YCbCr);
        cinfo.comp_info[0].h_samp_factor = 2;
        cinfo.comp_info[0].v_samp_factor = 2;
        for (int i = 1; i < 3; ++i) {
            cinfo.comp_info[i].h_samp_factor = 1;
            cinfo.comp_info[i].v_samp_factor = 1;
        }
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height)
            jpeg_write_scanlines(
                &cinfo,
                const_cast<JSAMPARRAY>(reinterpret_cast<const JSAMPLE* const*>(rows) +
                                       cinfo.next_scanline),
                cinfo.image_height - cinfo.next_scanline);
        jpeg_finish_compress(&cinfo);
        size = capacity - static_cast<unsigned long>(destination.free_in_buffer);
        return true;
    }
};

TurboJpeg::TurboJpeg() = default;
TurboJpeg::~TurboJpeg() = default;

Result TurboJpeg::reserve(int width, int height)
{
    // A buffer of the worst-case size lets the encoder write without reallocating. It is kept,
    // and never cleared: only the picture's own bytes are copied out.
    const unsigned long capacity = tjBufSize(width, height, TJSAMP_420);
    if (capacity == static_cast<unsigned long>(-1))
        return Result::failure("Cannot encode a JPEG picture of " + std::to_string(width) + "x" +
                               std::to_string(height));
    if (m_capacity < capacity) {
        m_buffer = std::make_unique_for_overwrite<unsigned char[]>(capacity);
        m_capacity = capacity;
    }
    return Result::success();
}

Result TurboJpeg::compressRows(const std::uint8_t* const* rows, int width, int height, int quality,
                               std::vector<std::uint8_t>& out)
{
    if (Result reserved = reserve(width, height); !reserved)
        return reserved;
    if (!m_rowEncoder)
        m_rowEncoder = std::make_unique<RowEncoder>();
    unsigned long size = 0;
    if (!m_rowEncoder->encode(rows, width, height, quality, m_buffer.get(), m_capacity, size))
        return Result::failure(std::string("Cannot encode a JPEG picture: ") +
                               m_rowEncoder->message);
    out.assign(m_buffer.get(), m_buffer.get() + size);
    return Result::success();
}

Result TurboJpeg::startCompressor()
{
    if (!m_compressor) {
        m_compressor.reset(tjInitCompress());
        if (!m_compressor)
            return Result::failure(std::string("Cannot start the JPEG encoder: ") +
                                   tjGetErrorStr2(nullptr));
    }
    return Result::success();
}

Result TurboJpeg::compressPlanes(const std::uint8_t* const planes[3], const int strides[3],
                                 int width, int height, int quality, std::vector<std::uint8_t>& out)
{
    if (Result started = startCompressor(); !started)
        return started;
    if (Result reserved = reserve(width, height); !reserved)
        return reserved;
    unsigned char* buffer = m_buffer.get();
    unsigned long size = m_capacity;
    const unsigned char* source[3] = {planes[0], planes[1], planes[2]};
    if (tjCompressFromYUVPlanes(m_compressor.get(), source, width, strides, height, TJSAMP_420,
                                &buffer, &size, quality, TJFLAG_NOREALLOC) != 0)
        return Result::failure(std::string("Cannot encode a JPEG picture: ") +
                               tjGetErrorStr2(m_compressor.get()));
    out.assign(buffer, buffer + size);
    return Result::success();
}

Result TurboJpeg::compress(const std::uint8_t* bgr, int width, int height, int stride, int quality,
                           std::vector<std::uint8_t>& out)
{
    if (Result started = startCompressor(); !started)
        return started;
    if (Result reserved = reserve(width, height); !reserved)
        return reserved;
    unsigned char* buffer = m_buffer.get();
    unsigned long size = m_capacity;
    if (tjCompress2(m_compressor.get(), bgr, width, stride, height, TJPF_BGR, &buffer, &size,
                    TJSAMP_420, quality, TJFLAG_NOREALLOC) != 0)
        return Result::failure(std::string("Cannot encode a JPEG picture: ") +
                               tjGetErrorStr2(m_compressor.get()));
    out.assign(buffer, buffer + size);
    return Result::success();
}

Expected<JpegSize> TurboJpeg::readSize(const std::uint8_t* jpeg, std::size_t size)
{
    if (!m_decompressor) {
        m_decompressor.reset(tjInitDecompress());
        if (!m_decompressor)
            return Result::failure(std::string("Cannot start the JPEG decoder: ") +
                                   tjGetErrorStr2(nullptr));
    }
    if (size > ULONG_MAX)
        return Result::failure("A JPEG picture too large to read");
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(m_decompressor.get(), jpeg, static_cast<unsigned long>(size), &width,
                            &height, &subsampling, &colorspace) != 0)
        return Result::failure(std::string("Cannot read a JPEG picture: ") +
                               tjGetErrorStr2(m_decompressor.get()));
    // A damaged header can pass with a size of nothing or below it (19 bytes gave 16 x -635293632).
    if (width <= 0 || height <= 0)
        return Result::failure("Cannot read a JPEG picture: its headers give a size of " +
                               std::to_string(width) + "x" + std::to_string(height));
    return JpegSize{width, height};
}

Expected<JpegSize> TurboJpeg::decompress(const std::uint8_t* jpeg, std::size_t size,
                                         std::vector<std::uint8_t>& bgr)
{
    const Expected<JpegSize> header = readSize(jpeg, size);
    if (!header)
        return header;
    const int width = header->width;
    const int height = header->height;
    bgr.resize(static_cast<std::size_t>(width) * height * 3);
    if (tjDecompress2(m_decompressor.get(), jpeg, static_cast<unsigned long>(size), bgr.data(),
                      width, width * 3, height, TJPF_BGR, 0) != 0)
        return Result::failure(std::string("Cannot decode a JPEG picture: ") +
                               tjGetErrorStr2(m_decompressor.get()));
    return header;
}

} // namespace avicap
