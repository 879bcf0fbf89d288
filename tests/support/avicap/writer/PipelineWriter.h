// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An AviWriter fed frames as SingleFrameSession feeds it, through a FramePipeline of the writer's
// settings, for the tests of the writer.

#include "platform/avicap/encode/FramePipeline.h"
#include "platform/avicap/writer/AviWriter.h"

#include <memory>
#include <string>

namespace testing_support {

class PipelineWriter : public avicap::AviWriter
{
public:
    avicap::Result open(const std::string& path, const avicap::AviWriterSettings& settings);
    avicap::Result writeFrame(const avicap::Frame& frame);

private:
    std::unique_ptr<avicap::FramePipeline> m_pipeline;
};

} // namespace testing_support
