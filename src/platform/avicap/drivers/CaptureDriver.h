// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A capture driver as the capture-window service sees it: test pattern and cameras are peers
// behind this interface, and the service never asks which kind it holds.

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/base/Result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace avicap {

struct DriverDescription
{
    std::string name;     // at most 79 bytes
    std::string version;  // at most 79 bytes
    bool builtIn = false; // the test pattern: no camera behind it
};

struct DriverCaps
{
    bool hasOverlay = false;
    bool hasFormatDialog = false;
    bool hasSourceDialog = false;
};

// A size and pixel format the driver can deliver. fourcc uses V4L2's codes ("YUYV", "MJPG"...).
struct VideoFormat
{
    std::uint32_t fourcc = 0;
    int width = 0;
    int height = 0;
    std::string description;        // what the format dialog shows, e.g. "YUYV 4:2:2"
    std::vector<double> frameRates; // frames per second the device offers at this size, if known
    bool operator==(const VideoFormat& o) const
    {
        return fourcc == o.fourcc && width == o.width && height == o.height;
    }
};

// A picture control of the source dialog (brightness, contrast...), or a menu of choices.
struct PictureControl
{
    std::uint32_t id = 0;
    std::string name;
    enum class Kind { Integer, Boolean, Menu } kind = Kind::Integer;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    std::vector<std::pair<int, std::string>> menu; // Menu: value and label
};

struct VideoInput
{
    int index = 0;
    std::string name;
};

class CaptureDriver
{
public:
    virtual ~CaptureDriver() = default;

    virtual DriverDescription describe() const = 0;
    // The camera behind the driver, as every program on this machine names it (CameraKey.h),
    // for the claim that keeps a second program off it; empty for what can be shared.
    virtual std::string cameraKey() const { return {}; }

    // Starts delivering frames.
    virtual Result connect() = 0;
    virtual void disconnect() = 0;
    virtual bool connected() const = 0;

    virtual DriverCaps capabilities() const = 0;

    virtual std::vector<VideoFormat> formats() const = 0;
    virtual VideoFormat format() const = 0;
    virtual Result setFormat(const VideoFormat& format) = 0;

    // For a stored format the input in use does not offer: sets what the device needs to offer
    // it, where it can (a TV input's standard of as many lines). Says what it set; empty when it
    // set nothing.
    virtual std::string meetFormat(const VideoFormat& format)
    {
        (void)format;
        return {};
    }

    virtual std::vector<VideoInput> inputs() const { return {}; }
    virtual int input() const { return 0; }
    virtual Result setInput(int index)
    {
        (void)index;
        return Result::success();
    }
    virtual std::vector<PictureControl> controls() const { return {}; }
    virtual Result setControl(std::uint32_t id, int value)
    {
        (void)id;
        (void)value;
        return Result::failure("");
    }

    // The interval at which a recording takes frames, zero while none runs: a driver that decodes
    // a stream may then decode no more than is recorded.
    virtual void setFrameInterval(std::chrono::milliseconds interval) { (void)interval; }

    // The newest frame the driver holds, decoded or converted only now; or why there is none
    // (not connected, device gone, no frame yet).
    virtual Expected<std::shared_ptr<const Frame>> newestFrame() = 0;

    // Called on the GUI thread whenever a new frame has arrived (so preview can repaint), and
    // when the driver loses or regains its device (error text, empty when it is back).
    void setFrameListener(std::function<void()> listener) { m_frameListener = std::move(listener); }
    void setErrorListener(std::function<void(const std::string&)> listener)
    {
        m_errorListener = std::move(listener);
    }

protected:
    void notifyFrame() const
    {
        if (m_frameListener)
            m_frameListener();
    }
    void notifyError(const std::string& error) const
    {
        if (m_errorListener)
            m_errorListener(error);
    }

private:
    std::function<void()> m_frameListener;
    std::function<void(const std::string&)> m_errorListener;
};

} // namespace avicap
