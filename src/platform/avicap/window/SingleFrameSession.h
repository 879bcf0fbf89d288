// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One open single-frame capture of a capture window: the pipeline that encodes its frames, the
// writer of its file, the frames written and missed since it was opened, and its part of the
// status record.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/encode/FramePipeline.h"
#include "platform/avicap/window/CaptureProtocol.h"
#include "platform/avicap/writer/AviWriter.h"
#include "platform/win/Clock.h"

#include <functional>
#include <memory>
#include <string>

namespace avicap {

struct Frame;

class SingleFrameSession
{
public:
    // Where the session tells the window's callbacks, with the capture code of each report.
    using Report = std::function<void(int id, const std::string& text)>;

    // Opens path for recording; fails with the writer's reason.
    static Expected<std::unique_ptr<SingleFrameSession>>
    open(const std::string& path, const AviWriterSettings& settings, Report status, Report error);

    ~SingleFrameSession();
    SingleFrameSession(const SingleFrameSession&) = delete;
    SingleFrameSession& operator=(const SingleFrameSession&) = delete;

    // Encodes frame and appends it to the file; a failure is counted as a dropped frame.
    Result write(const Frame& frame);
    // The file is lost (AviWriter::lost): frames reach its path only through a new session.
    bool lost() const { return m_writer && m_writer->lost(); }
    // A frame that could not be had from the driver.
    void countMissed() { ++m_framesFailed; }

    // Completes the file and tells so; fails with the reason the file could not be completed.
    Result complete();

    void fillStatus(StatusRecord& status) const;

private:
    SingleFrameSession(std::unique_ptr<FramePipeline> pipeline, std::unique_ptr<AviWriter> writer,
                       Report status);
    Result encodeAndAppend(const Frame& frame);

    std::unique_ptr<FramePipeline> m_pipeline;
    std::unique_ptr<AviWriter> m_writer;
    Report m_status;
    DWORD m_framesCaptured = 0;
    DWORD m_framesFailed = 0;
    win::Clock::time_point m_openedAt;
};

} // namespace avicap
