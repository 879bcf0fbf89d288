// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A capture driver for the service's tests that makes real frames on demand (a colour ramp that
// moves with each frame), in BGR24, YUYV or JPEG, with picture controls and inputs, and that can
// be made to fail: refuse to connect, lose its device, come back.

#include "platform/avicap/drivers/CaptureDriver.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace avicap {

class FakeFrameDriver : public CaptureDriver
{
public:
    static constexpr std::uint32_t Bgr24 = 0x33524742; // "BGR3"
    static constexpr std::uint32_t Yuyv = 0x56595559;  // "YUYV"
    static constexpr std::uint32_t Mjpg = 0x47504A4D;  // "MJPG"
    static constexpr std::uint32_t BrightnessId = 0x00980900;
    static constexpr std::uint32_t MirrorId = 0x00980914;
    static constexpr std::uint32_t PowerLineId = 0x00980918;

    explicit FakeFrameDriver(std::string name = "Fake Camera", std::string version = "2.0");

    // Each size in BGR24, YUYV and MJPG; the current format is 320x240 BGR24.
    std::vector<VideoFormat> offered;
    VideoFormat current;
    std::vector<VideoInput> videoInputs{{0, "Camera"}, {1, "Composite"}};
    int currentInput = 0;
    // Inputs with formats of their own: switching to one makes its list the offer.
    std::map<int, std::vector<VideoFormat>> offeredByInput;
    std::vector<PictureControl> pictureControls;
    DriverCaps caps{false, true, true};

    std::string key;          // the camera behind it, for the claim; empty: none
    std::string connectError; // non-empty: connect() fails with it
    std::string frameError;   // non-empty: newestFrame() fails with it
    bool frozen = false;      // the same frame again (sequence unchanged)
    int connects = 0;
    int disconnects = 0;
    int formatsSet = 0; // setFormat calls that changed the format
    int framesMade = 0;
    std::map<std::uint32_t, int> controlsSet;         // every setControl, last value
    std::vector<std::chrono::milliseconds> intervals; // every setFrameInterval, in order

    // The device goes away or comes back, told to the service as a camera would.
    void lose(const std::string& reason);
    void comeBack();
    // A frame has arrived, as a streaming camera reports it.
    void announceFrame() { notifyFrame(); }

    DriverDescription describe() const override { return m_description; }
    std::string cameraKey() const override { return key; }
    Result connect() override;
    void disconnect() override;
    bool connected() const override { return m_connected; }
    DriverCaps capabilities() const override { return caps; }
    std::vector<VideoFormat> formats() const override { return offered; }
    VideoFormat format() const override { return current; }
    Result setFormat(const VideoFormat& format) override;
    void setFrameInterval(std::chrono::milliseconds interval) override
    {
        intervals.push_back(interval);
    }
    std::vector<VideoInput> inputs() const override { return videoInputs; }
    int input() const override { return currentInput; }
    Result setInput(int index) override;
    std::vector<PictureControl> controls() const override { return pictureControls; }
    Result setControl(std::uint32_t id, int value) override;
    Expected<std::shared_ptr<const Frame>> newestFrame() override;

private:
    DriverDescription m_description;
    bool m_connected = false;
    std::uint64_t m_sequence = 0;
    std::shared_ptr<const Frame> m_last;
};

} // namespace avicap
