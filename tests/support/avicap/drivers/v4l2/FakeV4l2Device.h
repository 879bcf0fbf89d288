// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A V4L2 camera written for the suite: answers the ioctls the driver makes, maps its buffers in
// memory, gives a pollable descriptor (an eventfd, so a socket notifier watches it), and can be
// unplugged, replugged, made to fail or left silent. It keeps one stream, like a real node.

#include "platform/avicap/drivers/v4l2/V4l2Device.h"

#include <linux/version.h>
#include <linux/videodev2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

class FakeV4l2Device : public avicap::V4l2Device
{
public:
    struct Format
    {
        std::uint32_t fourcc = 0;
        std::string description;
        std::vector<std::pair<int, int>> sizes;
        std::vector<v4l2_fract> intervals; // the same at every size
        bool emulated = false;             // made by libv4l2 from another format
    };
    struct Control
    {
        v4l2_queryctrl query{};
        int value = 0;
        std::map<int, std::string> menu; // index and name; missing indexes are holes
    };

    // Cameras as uvcvideo presents them: YUYV only (640x480 and 320x240, 30 and 15 fps), MJPEG
    // first with YUYV beside it, and the metadata node uvcvideo adds to every camera.
    static std::shared_ptr<FakeV4l2Device> yuyvCamera(const std::string& card = "Fake YUYV Camera");
    static std::shared_ptr<FakeV4l2Device>
    mjpegCamera(const std::string& card = "Fake MJPEG Camera");
    static std::shared_ptr<FakeV4l2Device> metadataNode(const std::string& card);
    // Every path of devices answers with its fake; any other path cannot be opened.
    static avicap::V4l2DeviceFactory
    factory(std::map<std::string, std::shared_ptr<FakeV4l2Device>> devices);

    FakeV4l2Device();
    ~FakeV4l2Device() override;

    // What QUERYCAP tells.
    std::string card;
    std::string driver = "uvcvideo";
    std::uint32_t version = KERNEL_VERSION(6, 1, 0);
    std::uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    bool reportsDeviceCaps = true; // older drivers leave device_caps out
    std::vector<Format> formats;
    std::vector<std::string> inputs{"Camera 1"};
    // Inputs with formats of their own (a TV input's 720x576, say); the others have formats.
    // Switching the input switches the list and sets the input's first format, as vivid does.
    std::map<int, std::vector<Format>> inputFormats;
    // Inputs with TV standards and the standards each takes (ENUMSTD lists NTSC and PAL). Such
    // an input starts at its 625-line standard and keeps its own; under a 525-line one its sizes
    // of 576 lines have 480, as a TV input's picture follows its standard.
    std::map<int, v4l2_std_id> inputStandards;
    std::vector<Control> controls; // sorted by id
    std::uint32_t rowPadding = 0;  // bytes the device adds at the end of each raw row
    // A node that captures only through the multi-planar API, one plane a buffer, whose picture
    // starts dataOffset bytes into the plane (as vivid's multiplanar=2 does).
    bool multiPlanar = false;
    std::uint32_t dataOffset = 0;
    // The colorimetry every format reports, as vivid's HDMI input gives REC709 with the
    // encoding and range left DEFAULT.
    std::uint32_t colorspace = V4L2_COLORSPACE_SRGB;
    std::uint32_t ycbcrEnc = V4L2_YCBCR_ENC_DEFAULT;
    std::uint32_t quantization = V4L2_QUANTIZATION_DEFAULT;

    // Fills the next queued buffer and makes the stream readable; false when none is queued.
    // May be called from another thread than the driver's, as a camera fills buffers apart.
    // Raw formats: picture holds the rows without padding. JPEG: the bytes as they are.
    bool sendFrame(const std::vector<std::uint8_t>& picture, std::uint32_t flags = 0);
    // A picture of the current format's size whose bytes count up from seed.
    std::vector<std::uint8_t> rawPicture(std::uint8_t seed) const;

    // The node vanishes: open fails with ENOENT, every call on the descriptors open now fails
    // with error, and those descriptors become readable, as a disconnected node's do.
    void unplug(int error = ENODEV);
    // A new device at the same node, with its defaults (format, controls, input).
    void replug();
    // The next DQBUF fails with error (EIO, say); the descriptor becomes readable.
    void failNextDequeue(int error);

    // What the driver did.
    int openDescriptors() const { return static_cast<int>(m_fds.size()); }
    int opens() const { return m_opens; }
    int openAttempts() const { return m_openAttempts; }
    int mappedBuffers() const;
    int pollCalls() const { return m_pollCalls; }
    int dequeueCalls() const { return m_dequeueCalls; }
    // DQBUF calls that found nothing done (EAGAIN): libv4l2 prints a line for each.
    int emptyDequeues() const { return m_emptyDequeues; }
    bool streaming() const { return m_streaming; }
    int queuedBuffers() const { return static_cast<int>(m_queued.size()); }
    const v4l2_pix_format& currentFormat() const { return m_format; }
    int currentInput() const { return m_input; }
    v4l2_std_id currentStandard() const;
    int controlValue(std::uint32_t id) const;

    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset) override;
    int munmap(void* address, std::size_t length) override;
    int poll(int fd, short events, int timeoutMs) override;

private:
    struct Buffer
    {
        std::vector<std::uint8_t> memory;
        enum class State { Dequeued, Queued, Done } state = State::Dequeued;
        std::uint32_t bytesUsed = 0;
        std::uint32_t flags = 0;
        std::uint32_t sequence = 0;
        int mappings = 0;
    };
    struct Descriptor
    {
        bool dead = false; // opened before an unplug
        int error = 0;
    };

    int fail(int error);
    std::uint32_t bufferType() const;
    int answer(int fd, unsigned long request, void* arg);
    const Format* findFormat(std::uint32_t fourcc) const;
    v4l2_pix_format adjust(const v4l2_pix_format& wanted) const;
    std::pair<int, int> underStandard(std::pair<int, int> size) const;
    void resetDefaults();
    void freeBuffers();
    void signal(bool readable);
    Control* findControl(std::uint32_t id);

    std::recursive_mutex m_lock; // the device's calls and sendFrame
    std::map<int, Descriptor> m_fds;
    int m_opens = 0;
    int m_openAttempts = 0;
    bool m_unplugged = false;
    int m_unplugError = ENODEV;
    int m_pendingDequeueError = 0;

    v4l2_pix_format m_format{};
    int m_input = 0;
    std::map<int, v4l2_std_id> m_standards; // of the inputs that have one set
    std::vector<Control> m_defaultControls;
    std::vector<Format> m_firstInputFormats;
    bool m_defaultsTaken = false;

    int m_owner = -1; // the descriptor that requested the buffers
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    std::vector<std::unique_ptr<Buffer>> m_orphans; // freed while still mapped
    std::deque<std::size_t> m_queued;
    std::deque<std::size_t> m_done;
    bool m_streaming = false;
    std::uint32_t m_sequence = 0;

    int m_pollCalls = 0;
    int m_dequeueCalls = 0;
    int m_emptyDequeues = 0;
};

} // namespace testing_support
