// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/window/SingleFrameSession.h"

#include "platform/avicap/base/Frame.h"
#include "platform/win/services/EventLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace avicap {

// Records single frames into one AVI file: open() pairs an encoding pipeline with a writer,
// write() sends a frame through both, and complete() closes the file and reports how it ended. The
// counts of written and failed frames feed the status record. complete() gives up pipeline and
// writer, so write() must not follow it, while lost(), fillStatus() and a second complete() still
// may.
Expected<std::unique_ptr<SingleFrameSession>>
SingleFrameSession::open(const std::string& path, const AviWriterSettings& settings, Report status,
                         Report error)
{
    // Made before the writer opens anything, so settings the pipeline refuses leave the file at
    // path untouched.
    auto pipeline = FramePipeline::create(settings);
    if (!pipeline)
        return pipeline.result();
    auto writer = std::make_unique<AviWriter>();
    // A conversion of an old recording tells its progress and its failure as it goes; a sync of
    // a completed file may fail after the writer is gone, and the window too.
    auto told = [](const Report& report, int id) {
        return [report, id](const std::string& text) { report(id, text); };
    };
    // Set before open(), which may already report the start of a conversion.
    writer->setListener({told(status, code::StatusConverting), told(error, code::ErrorFileWrite),
                         told(status, code::StatusConverted), told(error, code::ErrorFileLost)});
    if (const Result opened = writer->open(path, (*pipeline)->streamFormat(), settings); !opened)
        return opened;
    if (const std::uint32_t kept = writer->frameCount(); kept > 0)
        qCInfo(lcRecording, "Resumed %s with %u frames", path.c_str(), kept);
    else
        qCInfo(lcRecording, "Opened new file %s", path.c_str());
    return std::unique_ptr<SingleFrameSession>(
        new SingleFrameSession(std::move(*pipeline), std::move(writer), std::move(status)));
}

SingleFrameSession::SingleFrameSession(std::unique_ptr<FramePipeline> pipeline,
                                       std::unique_ptr<AviWriter> writer, Report status)
    : m_pipeline(std::move(pipeline)), m_writer(std::move(writer)), m_status(std::move(status)),
      m_openedAt(win::Clock::now())
{
}

// A session dropped without complete() still has its file closed by the writer's destructor, but
// the result is discarded and no StatusCaptureClosed is sent.
SingleFrameSession::~SingleFrameSession() = default;

Result SingleFrameSession::write(const Frame& frame)
{
    // Taken before the attempt, so the warning is logged only for the frame on which the file
    // turns lost; later failures are just counted and returned.
    const bool lostBefore = m_writer->lost();
    if (const Result written = encodeAndAppend(frame); !written) {
        ++m_framesFailed;
        if (!lostBefore && m_writer->lost())
            qCWarning(lcRecording, "%s; the file is given up, to be opened again by its name",
                      written.error().c_str());
        return written;
    }
    ++m_framesCaptured;
    return Result::success();
}

// The writer is asked first: a frame it refuses is never encoded. One encoded that could not be
// written leaves the next to stand alone, or H.264 frames would lean on it.
Result SingleFrameSession::encodeAndAppend(const Frame& frame)
{
    // The writer hands out a failed sync of earlier frames here, once, so a frame can be refused
    // for trouble with those before it.
    if (Result admitted = m_writer->admit(); !admitted)
        return admitted;
    const Expected<EncodedChunk> chunk = m_pipeline->encode(frame);
    if (!chunk)
        return chunk.result();
    Result appended = m_writer->append(chunk->data, chunk->size, chunk->keyFrame, chunk->time);
    if (!appended)
        m_pipeline->startAfresh();
    return appended;
}

Result SingleFrameSession::complete()
{
    const std::unique_ptr<AviWriter> writer = std::move(m_writer);
    if (!writer)
        return Result::success();
    m_pipeline.reset();
    // Read before close(), which lets go of the file and the held frames: a count of 120 here
    // would be 0 afterwards.
    const std::uint32_t frames = writer->frameCount();
    const std::string path = writer->path();
    const bool converting = writer->joining();
    const std::string gone = writer->gone();
    const Result closed = writer->close();
    // Tested before closed, since a deleted file can still be finished through its open descriptor
    // without an error.
    if (!gone.empty()) {
        // Its frames are not where its name says: it is not called complete.
        const std::string text = "Lost " + path + ": " + gone + "; its " + std::to_string(frames) +
                                 " frames are not in the folder";
        qCCritical(lcRecording, "%s", text.c_str());
        return Result::failure(text, ENOENT);
    }
    if (!closed) {
        qCCritical(lcRecording, "Cannot complete %s: %s", path.c_str(), closed.error().c_str());
        return closed;
    }
    // During a conversion the old frames are not in the count yet, so the messages speak of the
    // new ones alone.
    if (converting) {
        qCInfo(lcRecording,
               "%s is completed once its old frames are converted, with the %u frames "
               "taken meanwhile",
               path.c_str(), frames);
        m_status(code::StatusCaptureClosed,
                 path + " is completed when its old frames are converted, with the " +
                     std::to_string(frames) + " frames taken meanwhile");
    } else {
        // The last sync still runs on the worker; its failure comes later, through the error
        // callback.
        qCInfo(lcRecording, "Completed %s with %u frames", path.c_str(), frames);
        m_status(code::StatusCaptureClosed,
                 path + " is complete with " + std::to_string(frames) + " frames");
    }
    return Result::success();
}

void SingleFrameSession::fillStatus(StatusRecord& status) const
{
    status.fCapturingNow = TRUE;
    status.dwCurrentVideoFrame = m_framesCaptured;
    status.dwCurrentVideoFramesDropped = m_framesFailed;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(win::Clock::now() - m_openedAt)
            .count();
    // A clock set back makes the difference negative: -500 becomes 0 here instead of wrapping to
    // 4294966796.
    status.dwCurrentTimeElapsedMS = static_cast<DWORD>(std::max<long long>(elapsed, 0));
}

} // namespace avicap
