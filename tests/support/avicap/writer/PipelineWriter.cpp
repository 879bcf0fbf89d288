// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/avicap/writer/PipelineWriter.h"

namespace testing_support {

using avicap::Result;

Result PipelineWriter::open(const std::string& path, const avicap::AviWriterSettings& settings)
{
    (void)close(); // the frames of the pipeline before are in its file
    auto pipeline = avicap::FramePipeline::create(settings);
    if (!pipeline)
        return pipeline.result();
    m_pipeline = std::move(*pipeline);
    return AviWriter::open(path, m_pipeline->streamFormat(), settings);
}

Result PipelineWriter::writeFrame(const avicap::Frame& frame)
{
    if (Result admitted = admit(); !admitted)
        return admitted;
    const auto chunk = m_pipeline->encode(frame);
    if (!chunk)
        return chunk.result();
    return append(chunk->data, chunk->size, chunk->keyFrame, chunk->time);
}

} // namespace testing_support
