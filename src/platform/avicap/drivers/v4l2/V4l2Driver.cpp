// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2Driver.h"

#include "platform/avicap/drivers/CameraKey.h"

#include "platform/avicap/drivers/v4l2/V4l2Controls.h"
#include "platform/avicap/drivers/v4l2/V4l2Error.h"
#include "platform/avicap/drivers/v4l2/V4l2Fd.h"
#include "platform/avicap/drivers/v4l2/V4l2Formats.h"
#include "platform/avicap/drivers/v4l2/V4l2Stream.h"

#include <QSocketNotifier>

#include <linux/videodev2.h>
#include <poll.h>

#include <algorithm>

namespace avicap {

namespace {

// Runs capture from one V4L2 node and brings it back after a loss. Opening applies the stored
// input, standard, format and control values, then starts streaming; a socket notifier counts
// pictures as they arrive, and newestFrame copies the held one only when asked. Silence, a failed
// dequeue or a poll error ends in lose, which closes the device and arms a timer that runs the
// same opening sequence again at growing intervals. Settings therefore live in members that
// outlast the descriptor, and changes made while streaming stop the stream and restart it.
std::string formatText(std::uint32_t fourcc, int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height) + " " +
           V4l2Formats::fourccText(fourcc);
}

// Inputs are numbered without gaps from 0, so the first refused index ends the list; a device
// without inputs gives an empty one.
std::vector<VideoInput> queryInputs(const V4l2Fd& fd)
{
    std::vector<VideoInput> inputs;
    for (std::uint32_t index = 0;; ++index) {
        v4l2_input input{};
        input.index = index;
        if (fd.ioctl(VIDIOC_ENUMINPUT, &input) != 0)
            break;
        inputs.push_back({static_cast<int>(index), v4l2FixedText(input.name, sizeof input.name)});
    }
    return inputs;
}

// The format as the single-planar API has it; a multi-planar one of one plane is the same.
v4l2_pix_format singlePlane(const v4l2_format& format)
{
    // The type tells which member of the union is valid, so it must be looked at before either is
    // read.
    if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE)
        return format.fmt.pix;
    const v4l2_pix_format_mplane& mp = format.fmt.pix_mp;
    v4l2_pix_format pix{};
    pix.width = mp.width;
    pix.height = mp.height;
    pix.pixelformat = mp.pixelformat;
    pix.field = mp.field;
    // Only plane 0 is carried over. applyFormat refuses a format of several planes before it
    // relies on this.
    pix.bytesperline = mp.plane_fmt[0].bytesperline;
    pix.sizeimage = mp.plane_fmt[0].sizeimage;
    pix.colorspace = mp.colorspace;
    pix.ycbcr_enc = mp.ycbcr_enc;
    pix.quantization = mp.quantization;
    pix.xfer_func = mp.xfer_func;
    pix.priv = V4L2_PIX_FMT_PRIV_MAGIC; // the fields above are all there
    return pix;
}

} // namespace

void V4l2Driver::NotifierDeleter::operator()(QSocketNotifier* notifier) const
{
    // The notifier may be in the middle of delivering its own signal.
    notifier->setEnabled(false);
    // Deletion waits for the event loop, but the notifier is already disabled, so it no longer
    // watches a descriptor that close() shuts right after.
    notifier->deleteLater();
}

// Nothing is opened here. Both timers call back into this object, and the watchdog's message works
// out the limit when it fires, not now.
V4l2Driver::V4l2Driver(std::string path, DriverDescription description, V4l2DeviceFactory factory)
    : m_path(std::move(path)), m_description(std::move(description)), m_factory(std::move(factory)),
      m_watchdog([this] {
          lose("No frame from " + m_path + " within " + std::to_string(silenceLimit().count()) +
               " ms");
      }),
      m_retryTimer([this] { retry(); })
{
}

// Stops both timers and the notifier, whose callbacks use this object, before the members go away.
V4l2Driver::~V4l2Driver()
{
    disconnect();
}

// False also while a connected driver waits for a retry; the setters then only store their values
// for the next opening.
bool V4l2Driver::streaming() const
{
    return m_stream && m_stream->streaming();
}

DriverCaps V4l2Driver::capabilities() const
{
    DriverCaps caps;
    caps.hasFormatDialog = true;
    caps.hasSourceDialog = true;
    return caps;
}

std::string V4l2Driver::cameraKey() const
{
    return cameraKeyForDevice(m_path);
}

// A second call changes nothing, even during a retry wait. A first opening that fails is reported
// to the caller and not retried: retries are for a device that was connected once.
Result V4l2Driver::connect()
{
    if (m_connected)
        return Result::success();
    m_sequence = 0;
    m_retryDelay = FirstRetryDelay;
    if (Result opened = open(); !opened) {
        close();
        return opened;
    }
    m_connected = true;
    return Result::success();
}

// The retry timer stops first, or it would reopen a driver that is disconnected. Chosen input,
// standard, format and control values stay for the next connect; a format that was merely in use
// is given up, so the device's own is read again.
void V4l2Driver::disconnect()
{
    m_retryTimer.stop();
    close();
    m_connected = false;
    m_formatInUse = false;
    m_lostReason.clear();
    m_reported.clear();
}

// The order matters: the input decides the standards, both decide the formats, and the format must
// be set before buffers exist. On failure the descriptor may stay open; connect and lose close it.
Result V4l2Driver::open()
{
    close();
    auto fd = V4l2Fd::open(m_factory ? m_factory(m_path) : nullptr, m_path);
    if (!fd)
        return fd.result();
    m_fd = std::move(*fd);
    v4l2_capability caps{};
    if (Result queried = m_fd->call(VIDIOC_QUERYCAP, &caps); !queried)
        return queried;
    // One device can have several nodes: capabilities then covers them all, and device_caps only
    // the node opened.
    const std::uint32_t nodeCaps =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
    m_bufferType = V4l2Formats::captureType(nodeCaps);
    if (m_bufferType == 0)
        return Result::failure(m_path + " is no video capture device with streaming");
    m_inputs = queryInputs(*m_fd);
    if (m_input) {
        int index = *m_input;
        if (Result chosen = m_fd->call(VIDIOC_S_INPUT, &index); !chosen)
            return chosen;
    }
    // A device that comes back starts at its own standard; the format set needs the one chosen.
    if (m_standard) {
        v4l2_std_id standard = *m_standard;
        (void)m_fd->ioctl(VIDIOC_S_STD, &standard);
    }
    // Each input has formats of its own (a TV input's 720x576).
    m_formats = V4l2Formats::query(*m_fd, m_bufferType);

    VideoFormat wanted = m_format;
    // A device that comes back starts at its defaults: it gets the format it had, chosen or not.
    if (!m_formatChosen && !m_formatInUse) {
        v4l2_format current{};
        current.type = m_bufferType;
        const v4l2_pix_format pix =
            m_fd->ioctl(VIDIOC_G_FMT, &current) == 0 ? singlePlane(current) : v4l2_pix_format{};
        if (V4l2FrameCopier::supported(pix.pixelformat)) {
            wanted.fourcc = pix.pixelformat;
            wanted.width = static_cast<int>(pix.width);
            wanted.height = static_cast<int>(pix.height);
        } else if (!m_formats.empty()) {
            // The device's own choice is one we cannot read (H.264, say): take its first we can.
            wanted = m_formats.front();
        } else {
            return Result::failure(m_path + " offers no pixel format that can be captured");
        }
    }
    if (Result applied = applyFormat(wanted); !applied)
        return applied;
    // S_FMT may succeed with another size, say 640x480 for a wanted 1280x720. m_format then holds
    // what was given, and it no longer counts as a choice.
    if (m_formatChosen && !(m_format == wanted))
        m_formatChosen = false; // a replaced camera that cannot do the old choice
    m_formatInUse = true;

    // A control the new state makes inactive is no reason to fail.
    for (const auto& [id, value] : m_controlValues)
        (void)V4l2Controls::set(*m_fd, id, value);
    // Read after the stored values are written, so the list shows their effect on other controls.
    m_controls = V4l2Controls::query(*m_fd);

    v4l2_streamparm parm{};
    parm.type = m_bufferType;
    // A reference into parm, so it reads what the ioctl below fills in. A period of 1/30 gives
    // 1000000 * 1 / 30 = 33333 microseconds, the same as the fallback.
    const v4l2_fract& perFrame = parm.parm.capture.timeperframe;
    if (m_fd->ioctl(VIDIOC_G_PARM, &parm) == 0 &&
        (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME) != 0 && perFrame.denominator > 0 &&
        perFrame.numerator > 0)
        m_framePeriod =
            std::chrono::microseconds(1000000LL * perFrame.numerator / perFrame.denominator);
    else
        m_framePeriod = std::chrono::microseconds(33333);

    return startStreaming();
}

// The stream was built on *m_fd and has to go before it. m_connected is left alone, because lose
// also comes through here and the driver stays connected while it retries.
void V4l2Driver::close()
{
    m_watchdog.stop();
    stopStreaming();
    m_fd.reset();
}

// Success means the device took some readable format, not necessarily the wanted one: callers
// compare m_format afterwards. On failure m_format and the copier keep their old values, though
// the device may already have changed.
Result V4l2Driver::applyFormat(const VideoFormat& wanted)
{
    v4l2_format request{};
    request.type = m_bufferType;
    if (m_bufferType == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE) {
        request.fmt.pix_mp.pixelformat = wanted.fourcc;
        request.fmt.pix_mp.width = static_cast<std::uint32_t>(wanted.width);
        request.fmt.pix_mp.height = static_cast<std::uint32_t>(wanted.height);
        request.fmt.pix_mp.field = V4L2_FIELD_ANY;
    } else {
        request.fmt.pix.pixelformat = wanted.fourcc;
        request.fmt.pix.width = static_cast<std::uint32_t>(wanted.width);
        request.fmt.pix.height = static_cast<std::uint32_t>(wanted.height);
        request.fmt.pix.field = V4L2_FIELD_ANY;
    }
    if (Result set = m_fd->call(VIDIOC_S_FMT, &request); !set)
        return set;
    // A format of two separate planes, for instance luma and chroma, fails here, since singlePlane
    // would lose the second.
    if (m_bufferType == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE && request.fmt.pix_mp.num_planes != 1)
        return Result::failure(
            m_path + " delivers " +
            formatText(request.fmt.pix_mp.pixelformat, static_cast<int>(request.fmt.pix_mp.width),
                       static_cast<int>(request.fmt.pix_mp.height)) +
            " in " + std::to_string(request.fmt.pix_mp.num_planes) + " planes; one is read");
    v4l2_pix_format pix = singlePlane(request);
    // A device that scales (a TV input) may keep composing into part of the buffer, as set for
    // an earlier size: the picture is the whole buffer. Devices without composing refuse it.
    v4l2_selection compose{};
    compose.type = V4L2_BUF_TYPE_VIDEO_CAPTURE; // also for multi-planar, as the API asks
    compose.target = V4L2_SEL_TGT_COMPOSE;
    compose.r.width = pix.width;
    compose.r.height = pix.height;
    m_fd->ioctl(VIDIOC_S_SELECTION, &compose);
    if (!V4l2FrameCopier::supported(pix.pixelformat))
        return Result::failure(
            m_path + " cannot deliver " + formatText(wanted.fourcc, wanted.width, wanted.height) +
            " (it offers " +
            formatText(pix.pixelformat, static_cast<int>(pix.width), static_cast<int>(pix.height)) +
            ")");
    // The colorimetry as the device has it now, its frames' sizes as S_FMT gave them.
    v4l2_format current{};
    current.type = m_bufferType;
    if (m_fd->ioctl(VIDIOC_G_FMT, &current) == 0) {
        const v4l2_pix_format now = singlePlane(current);
        if (now.pixelformat == pix.pixelformat) {
            pix.colorspace = now.colorspace;
            pix.priv = now.priv;
            pix.ycbcr_enc = now.ycbcr_enc;
            pix.quantization = now.quantization;
            pix.xfer_func = now.xfer_func;
        }
    }
    // The copier depends on the line length and size the device settled on, so it is rebuilt with
    // each format set.
    m_copier = V4l2FrameCopier(pix, V4l2Formats::converted(*m_fd, m_bufferType, pix.pixelformat));
    m_format.fourcc = pix.pixelformat;
    m_format.width = static_cast<int>(pix.width);
    m_format.height = static_cast<int>(pix.height);
    // A size the device gave but did not list gets the bare fourcc text and no frame rates.
    const auto offered = std::find(m_formats.begin(), m_formats.end(), m_format);
    m_format.description = offered != m_formats.end() ? offered->description
                                                      : V4l2Formats::fourccText(pix.pixelformat);
    m_format.frameRates = offered != m_formats.end() ? offered->frameRates : std::vector<double>{};
    return Result::success();
}

// A failed start leaves m_stream set; the callers' failure paths all go through close, which drops
// it.
Result V4l2Driver::startStreaming()
{
    m_stream = std::make_unique<V4l2Stream>(*m_fd, m_bufferType);
    if (Result started = m_stream->start(BufferCount); !started)
        return started;
    // Signals come through the event loop of the thread that runs this, so pictures are taken in
    // only while that loop turns.
    m_notifier.reset(new QSocketNotifier(m_fd->get(), QSocketNotifier::Read));
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { onReadable(); });
    m_copied.reset();
    // Set before the watchdog starts, because silenceLimit reads it to allow for a slow start.
    m_awaitingFirstFrame = true;
    m_watchdog.start(silenceLimit());
    return Result::success();
}

// The notifier goes first so that it cannot call for a stream that is gone. Frames already handed
// out live on with their holders.
void V4l2Driver::stopStreaming()
{
    m_notifier.reset();
    m_stream.reset();
    m_copied.reset();
    m_spare.reset();
}

// Drivers refuse a new format while buffers are allocated, so the change runs between two streams.
// If change fails but the restart works, its error is returned and capture goes on; if the restart
// fails, the driver enters the retry cycle, and change's own error still comes first.
template <typename Change> Result V4l2Driver::whileStopped(Change change)
{
    m_watchdog.stop();
    stopStreaming();
    Result changed = change();
    if (Result restarted = startStreaming(); !restarted) {
        lose(restarted.error());
        return changed ? restarted : changed;
    }
    return changed;
}

Result V4l2Driver::setFormat(const VideoFormat& format)
{
    // Without a stream there may be no list to check against, so the format is stored as it is and
    // tried at the next opening.
    if (!streaming()) {
        m_format = format;
        m_formatChosen = true;
        return Result::success();
    }
    if (std::find(m_formats.begin(), m_formats.end(), format) == m_formats.end())
        return Result::failure(m_path + " does not offer " +
                               formatText(format.fourcc, format.width, format.height));
    // A copy, because applyFormat overwrites m_format and the old format is needed to go back.
    const VideoFormat previous = m_format;
    return whileStopped([&]() -> Result {
        Result applied = applyFormat(format);
        // A device that quietly picked another size counts as a refusal: the previous format is
        // set again.
        if (applied && m_format == format) {
            m_formatChosen = true;
            return applied;
        }
        if (applied)
            applied = Result::failure(m_path + " cannot deliver " +
                                      formatText(format.fourcc, format.width, format.height));
        (void)applyFormat(previous);
        return applied;
    });
}

Result V4l2Driver::setInput(int index)
{
    if (!streaming()) {
        // An unset m_input differs from every index, so the first choice also clears the standard;
        // choosing the same input again keeps it.
        if (m_input != index)
            m_standard.reset();
        m_input = index;
        return Result::success();
    }
    return whileStopped([&]() -> Result {
        int wanted = index;
        if (Result chosen = m_fd->call(VIDIOC_S_INPUT, &wanted); !chosen)
            return chosen;
        m_input = index;
        m_standard.reset(); // another input has a standard of its own
        // Another input has formats of its own and may change the format; ask again for
        // the one in use, which the device may not have on this input.
        m_formats = V4l2Formats::query(*m_fd, m_bufferType);
        (void)applyFormat(m_format);
        return Result::success();
    });
}

// A TV input's picture has the lines of its standard: 480 of 525, 576 of 625. A stored size of
// the other standard's lines (stored while the device was set to it) is met by setting that
// standard again, not by scaling a picture of the wrong one.
std::string V4l2Driver::meetFormat(const VideoFormat& format)
{
    // The text returned names the standard that was set. It is empty when nothing needed doing,
    // and also when the change or the restart failed.
    if (!streaming())
        return {};
    // 480 and 486 lines belong to 525-line standards and 576 to 625-line ones; any other height,
    // such as 720, gives 0 and leaves the standard alone.
    const std::uint32_t lines = format.height == 480 || format.height == 486 ? 525
                                : format.height == 576                       ? 625
                                                                             : 0;
    v4l2_input input{};
    input.index = static_cast<std::uint32_t>(m_input.value_or(0));
    if (lines == 0 || m_fd->ioctl(VIDIOC_ENUMINPUT, &input) != 0 ||
        (input.capabilities & V4L2_IN_CAP_STD) == 0)
        return {};
    const v4l2_std_id family = lines == 525 ? V4L2_STD_525_60 : V4L2_STD_625_50;
    v4l2_std_id current = 0;
    if (m_fd->ioctl(VIDIOC_G_STD, &current) == 0 && (current & family) != 0)
        return {}; // the standard is right; the size is another matter
    v4l2_standard standard{};
    for (standard.index = 0; m_fd->ioctl(VIDIOC_ENUMSTD, &standard) == 0; ++standard.index)
        if (standard.framelines == lines && (standard.id & input.std & family) != 0)
            break;
    // The loop also ends when the list runs out, with the last entry still in standard, so the
    // match is tested again.
    if (standard.framelines != lines || (standard.id & input.std & family) == 0)
        return {};
    const v4l2_std_id wanted = standard.id & input.std & family;
    const Result set = whileStopped([&]() -> Result {
        v4l2_std_id id = wanted;
        if (Result changed = m_fd->call(VIDIOC_S_STD, &id); !changed)
            return changed;
        // Remembered so that open can set it again after the device was lost.
        m_standard = wanted;
        m_formats = V4l2Formats::query(*m_fd, m_bufferType);
        (void)applyFormat(m_format);
        return Result::success();
    });
    if (!set)
        return {};
    return "the TV standard " + v4l2FixedText(standard.name, sizeof standard.name) + " of input " +
           std::to_string(input.index) + " (" + v4l2FixedText(input.name, sizeof input.name) + ")";
}

// While the device is closed the last list read is used. Values set through setControl win over
// reported ones, which also shows those stored while there was no device to take them.
std::vector<PictureControl> V4l2Driver::controls() const
{
    if (m_fd)
        m_controls = V4l2Controls::query(*m_fd);
    std::vector<PictureControl> result = m_controls;
    for (PictureControl& control : result)
        if (const auto chosen = m_controlValues.find(control.id); chosen != m_controlValues.end())
            control.value = chosen->second;
    return result;
}

// A value the open device refuses is not remembered. With the device closed it is stored
// unchecked, and open ignores a refusal later.
Result V4l2Driver::setControl(std::uint32_t id, int value)
{
    if (m_fd)
        if (Result set = V4l2Controls::set(*m_fd, id, value); !set)
            return set;
    m_controlValues[id] = value;
    return Result::success();
}

Expected<std::shared_ptr<const Frame>> V4l2Driver::newestFrame()
{
    if (!m_connected)
        return Result::failure(m_path + " is not connected");
    if (!m_lostReason.empty())
        return Result::failure(m_lostReason);
    if (!m_stream || !m_stream->holding())
        return Result::failure("No frame from " + m_path + " yet");
    // Asking twice between two pictures gives the same shared frame without a second copy.
    if (m_copied && m_copiedSequence == m_sequence)
        return m_copied;
    // The frame copied before is filled again once nobody else holds it: its memory is reused.
    if (m_copied && m_copied.use_count() == 1)
        m_spare = std::const_pointer_cast<Frame>(std::move(m_copied));
    // If somebody still holds the old frame, only this reference is dropped and another frame is
    // filled: a frame handed out is not written to again while it is held.
    m_copied.reset();
    std::shared_ptr<Frame> frame =
        m_spare && m_spare.use_count() == 1 ? std::move(m_spare) : std::make_shared<Frame>();
    if (Result copied = m_copier.copy(m_stream->heldData(), m_stream->heldBytes(), *frame);
        !copied) {
        // The memory is kept for the next attempt, although this copy failed.
        m_spare = std::move(frame);
        return copied;
    }
    frame->sequence = m_sequence;
    frame->captured = m_capturedAt;
    m_copied = frame;
    m_copiedSequence = m_sequence;
    return m_copied;
}

void V4l2Driver::onReadable()
{
    // An activation can still arrive after the stream was dropped.
    if (!m_stream)
        return;
    const Expected<int> dequeued =
        m_stream->dequeueAll([this](const std::uint8_t* data, std::size_t used) {
            return m_copier.plausible(data, used);
        });
    if (!dequeued) {
        lose(dequeued.error());
        return;
    }
    const int pictures = *dequeued;
    if (pictures == 0) {
        // Readable with nothing to take: an error state the descriptor would report forever.
        const int events = m_fd->device().poll(m_fd->get(), POLLIN | POLLPRI, 0);
        if (events > 0 && (events & POLLERR) != 0 && (events & POLLIN) == 0)
            lose("poll on " + m_path + ": the device reports an error");
        return;
    }
    // Pictures passed over count too: three taken at once move the sequence from 10 to 13, so a
    // reader can tell that it missed some.
    m_sequence += static_cast<std::uint64_t>(pictures);
    m_capturedAt = win::Clock::now();
    // Only a real picture resets the delay. A device that opens but stays silent keeps waiting
    // longer between attempts.
    m_retryDelay = FirstRetryDelay;
    m_awaitingFirstFrame = false;
    m_watchdog.start(silenceLimit());
    // The empty text tells the listener that the reported error is over.
    if (!m_reported.empty())
        report("");
    notifyFrame();
}

// m_connected stays true, so newestFrame can give the reason until a retry succeeds. The timer
// starts with the present delay before it is doubled, which makes the waits one, two, four times
// the first, up to MaxRetryDelay.
void V4l2Driver::lose(const std::string& reason)
{
    close();
    m_lostReason = reason;
    m_retryTimer.start(m_retryDelay);
    m_retryDelay = std::min(m_retryDelay * 2, MaxRetryDelay);
    report(reason);
}

// Success clears the reason but not the reported error: that waits for the first picture. The
// sequence is not reset either, so numbers go on from before the loss.
void V4l2Driver::retry()
{
    m_retryTimer.stop();
    const Result opened = open();
    if (opened) {
        m_lostReason.clear();
        return;
    }
    lose(opened.error());
}

void V4l2Driver::report(const std::string& error)
{
    // Retries that fail with the same text are passed on once, not at every attempt.
    if (error == m_reported)
        return;
    m_reported = error;
    notifyError(error);
}

std::chrono::milliseconds V4l2Driver::silenceLimit() const
{
    // Slow cameras get more time: at one frame a second this is SilentPeriods seconds. The limit
    // never falls below MinSilence, and until the first picture not below StartSilence either.
    const auto periods =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_framePeriod * SilentPeriods);
    return std::max({periods, MinSilence, m_awaitingFirstFrame ? StartSilence : MinSilence});
}

} // namespace avicap
