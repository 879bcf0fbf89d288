// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/avicap/drivers/v4l2/FakeV4l2Device.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace testing_support {

namespace {

// Plays a V4L2 capture device in memory: open() hands out real eventfds, ioctl() passes requests
// on live descriptors to answer(), and mmap() gives pointers into buffer vectors. The descriptor
// that requests buffers becomes m_owner and alone can stream. A buffer goes from Dequeued to
// Queued by QBUF, to Done when a test calls sendFrame(), and back by DQBUF, while the owner's
// eventfd is made readable to wake the event loop. The device calls and the test's frame and plug
// calls hold m_lock, and answer() and the private helpers count on that.
constexpr off_t offsetStep = 0x100000;

// Zeroing the whole field first leaves no bytes of an earlier answer behind a shorter text. Text
// is cut at size bytes, so it must be shorter than the field to keep a terminating zero.
void copyText(__u8* field, std::size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// The single-planar view of a format request, and the answer in the request's own API.
v4l2_pix_format pixFormatOf(const v4l2_format& format)
{
    // For the multi-planar type only the fourcc, width and height are carried over, because
    // adjust() reads nothing else of a request.
    if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE)
        return format.fmt.pix;
    v4l2_pix_format pix{};
    pix.pixelformat = format.fmt.pix_mp.pixelformat;
    pix.width = format.fmt.pix_mp.width;
    pix.height = format.fmt.pix_mp.height;
    return pix;
}

void setPixFormat(v4l2_format& format, const v4l2_pix_format& pix, std::uint32_t dataOffset)
{
    if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE) {
        format.fmt.pix = pix;
        return;
    }
    v4l2_pix_format_mplane& mp = format.fmt.pix_mp;
    mp = {};
    mp.pixelformat = pix.pixelformat;
    mp.width = pix.width;
    mp.height = pix.height;
    mp.field = pix.field;
    mp.colorspace = pix.colorspace;
    // These three are 32 bits wide in the single-planar structure and 8 bits in the multi-planar
    // one, hence the casts.
    mp.ycbcr_enc = static_cast<__u8>(pix.ycbcr_enc);
    mp.quantization = static_cast<__u8>(pix.quantization);
    mp.xfer_func = static_cast<__u8>(pix.xfer_func);
    mp.num_planes = 1;
    mp.plane_fmt[0].bytesperline = pix.bytesperline;
    // The plane also holds the dataOffset bytes before the picture, matching what REQBUFS
    // allocates: 640x480 YUYV without row padding and with an offset of 64 gives 614400 + 64 =
    // 614464.
    mp.plane_fmt[0].sizeimage = pix.sizeimage + dataOffset;
}

// Zero doubles as the mark of a compressed format: adjust(), sendFrame() and ENUM_FMT branch on
// it. A raw format added to a camera needs a case here, or it is announced and filled as
// compressed.
int bytesPerPixel(std::uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        return 2;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
        return 3;
    default:
        return 0; // compressed
    }
}

// The control starts at its default value. Callers make other kinds from it by changing the type,
// flags or menu afterwards.
FakeV4l2Device::Control integerControl(std::uint32_t id, const char* name, int minimum, int maximum,
                                       int defaultValue)
{
    FakeV4l2Device::Control control;
    control.query.id = id;
    control.query.type = V4L2_CTRL_TYPE_INTEGER;
    copyText(control.query.name, sizeof control.query.name, name);
    control.query.minimum = minimum;
    control.query.maximum = maximum;
    control.query.step = 1;
    control.query.default_value = defaultValue;
    control.value = defaultValue;
    return control;
}

// The set mixes the kinds a client has to tell apart: a class heading, plain integers, a disabled
// control, a boolean, a button and two menus.
std::vector<FakeV4l2Device::Control> uvcControls()
{
    std::vector<FakeV4l2Device::Control> controls;
    FakeV4l2Device::Control userClass;
    userClass.query.id = V4L2_CID_USER_CLASS;
    userClass.query.type = V4L2_CTRL_TYPE_CTRL_CLASS;
    copyText(userClass.query.name, sizeof userClass.query.name, "User Controls");
    controls.push_back(userClass);
    controls.push_back(integerControl(V4L2_CID_BRIGHTNESS, "Brightness", -64, 64, 0));
    controls.push_back(integerControl(V4L2_CID_CONTRAST, "Contrast", 0, 95, 32));
    controls.push_back(integerControl(V4L2_CID_SATURATION, "Saturation", 0, 100, 55));
    FakeV4l2Device::Control hue = integerControl(V4L2_CID_HUE, "Hue", -2000, 2000, 0);
    // A disabled control is still listed by QUERYCTRL, but G_CTRL and S_CTRL refuse it with
    // EINVAL.
    hue.query.flags = V4L2_CTRL_FLAG_DISABLED;
    controls.push_back(hue);
    FakeV4l2Device::Control whiteBalance =
        integerControl(V4L2_CID_AUTO_WHITE_BALANCE, "White Balance, Automatic", 0, 1, 1);
    whiteBalance.query.type = V4L2_CTRL_TYPE_BOOLEAN;
    controls.push_back(whiteBalance);
    FakeV4l2Device::Control button =
        integerControl(V4L2_CID_DO_WHITE_BALANCE, "Do White Balance", 0, 0, 0);
    button.query.type = V4L2_CTRL_TYPE_BUTTON;
    controls.push_back(button);
    FakeV4l2Device::Control powerLine =
        integerControl(V4L2_CID_POWER_LINE_FREQUENCY, "Power Line Frequency", 0, 2, 1);
    powerLine.query.type = V4L2_CTRL_TYPE_MENU;
    powerLine.menu = {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}};
    controls.push_back(powerLine);
    FakeV4l2Device::Control exposureAuto =
        integerControl(V4L2_CID_EXPOSURE_AUTO, "Auto Exposure", 0, 3, 3);
    exposureAuto.query.type = V4L2_CTRL_TYPE_MENU;
    // The menu has holes: the range is 0 to 3, yet QUERYMENU finds entries for 1 and 3 and answers
    // EINVAL for 0 and 2.
    exposureAuto.menu = {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}};
    controls.push_back(exposureAuto);
    controls.push_back(
        integerControl(V4L2_CID_EXPOSURE_ABSOLUTE, "Exposure Time, Absolute", 3, 2047, 250));
    // QUERYCTRL with the next flag returns the first entry whose id is greater than the one asked
    // for, so an unsorted list would make a walk skip controls.
    std::sort(controls.begin(), controls.end(),
              [](const auto& a, const auto& b) { return a.query.id < b.query.id; });
    return controls;
}

} // namespace

// The order of the lists matters: the first format and its first size are what the device is set
// to when first opened, here 640x480 YUYV, and G_PARM reports the first interval, 1/30.
std::shared_ptr<FakeV4l2Device> FakeV4l2Device::yuyvCamera(const std::string& card)
{
    auto camera = std::make_shared<FakeV4l2Device>();
    camera->card = card;
    camera->formats = {
        {V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", {{640, 480}, {320, 240}}, {{1, 30}, {1, 15}}}};
    camera->controls = uvcControls();
    return camera;
}

std::shared_ptr<FakeV4l2Device> FakeV4l2Device::mjpegCamera(const std::string& card)
{
    auto camera = std::make_shared<FakeV4l2Device>();
    camera->card = card;
    // Motion JPEG comes first and so is the format at opening; YUYV is the slower alternative, at
    // one size and 10 frames a second.
    camera->formats = {
        {V4L2_PIX_FMT_MJPEG, "Motion-JPEG", {{1280, 720}, {640, 480}}, {{1, 30}}},
        {V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", {{640, 480}}, {{1, 10}}},
    };
    camera->controls = uvcControls();
    return camera;
}

// Having no formats, the node keeps a zeroed m_format and answers EINVAL to ENUM_FMT and G_FMT.
std::shared_ptr<FakeV4l2Device> FakeV4l2Device::metadataNode(const std::string& card)
{
    auto node = std::make_shared<FakeV4l2Device>();
    node->card = card;
    node->deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    node->formats = {};
    return node;
}

// Repeated calls for a path return the same object, so plug state, control values and counters
// outlast a client's reopening. A path not in the map gives null.
avicap::V4l2DeviceFactory
FakeV4l2Device::factory(std::map<std::string, std::shared_ptr<FakeV4l2Device>> devices)
{
    return [devices = std::move(devices)](
               const std::string& path) -> std::shared_ptr<avicap::V4l2Device> {
        const auto found = devices.find(path);
        return found != devices.end() ? found->second : nullptr;
    };
}

FakeV4l2Device::FakeV4l2Device() = default;

// Closes the eventfds that clients left open; the global close is named explicitly because the
// class has a close() of its own.
FakeV4l2Device::~FakeV4l2Device()
{
    for (const auto& [fd, descriptor] : m_fds)
        ::close(fd);
}

// Follows the system call convention of -1 with the reason in errno, so that callers can return
// its result directly.
int FakeV4l2Device::fail(int error)
{
    errno = error;
    return -1;
}

// Returns the device to its state at first opening. The saved controls and formats must have been
// taken before, which is why open() and replug() look at m_defaultsTaken.
void FakeV4l2Device::resetDefaults()
{
    // S_INPUT replaces formats with the chosen input's own list, so leaving another input brings
    // back the list saved at first opening.
    if (m_input != 0 && !inputFormats.empty())
        formats = m_firstInputFormats;
    m_format = {};
    if (!formats.empty() && !formats.front().sizes.empty()) {
        v4l2_pix_format wanted{};
        wanted.pixelformat = formats.front().fourcc;
        wanted.width = static_cast<std::uint32_t>(formats.front().sizes.front().first);
        wanted.height = static_cast<std::uint32_t>(formats.front().sizes.front().second);
        m_format = adjust(wanted);
    }
    m_input = 0;
    m_standards.clear();
    controls = m_defaultControls;
}

// The path and flags are ignored, since the factory has already picked the device. Several
// descriptors may be open at once; none owns the stream until it requests buffers.
int FakeV4l2Device::open(const std::string&, int)
{
    const std::lock_guard lock(m_lock);
    ++m_openAttempts;
    if (m_unplugged)
        return fail(ENOENT);
    // The defaults are taken at the first opening rather than at construction, because the public
    // fields are filled in after construction. Both lists must be saved before resetDefaults()
    // reads them.
    if (!m_defaultsTaken) {
        m_defaultControls = controls;
        m_firstInputFormats = formats;
        m_defaultsTaken = true;
        resetDefaults();
    }
    // A real descriptor lets an event loop watch the fake. It starts at count zero, so not
    // readable, and being non-blocking it can be drained when already empty.
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return -1;
    m_fds[fd] = {};
    ++m_opens;
    return fd;
}

int FakeV4l2Device::close(int fd)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_fds.find(fd);
    if (found == m_fds.end())
        return fail(EBADF);
    // A descriptor that does not own the stream can be closed without disturbing the buffers or
    // the streaming of the one that does.
    if (fd == m_owner) {
        // Closing the stream's descriptor frees the stream, as the kernel's release does.
        m_streaming = false;
        freeBuffers();
        m_owner = -1;
    }
    m_fds.erase(found);
    ::close(fd);
    return 0;
}

// A client may still hold pointers into mapped buffers, so those move to m_orphans and keep their
// memory until munmap() releases it. The queues hold indexes into m_buffers and must be emptied
// with it.
void FakeV4l2Device::freeBuffers()
{
    for (auto& buffer : m_buffers)
        if (buffer->mappings > 0)
            m_orphans.push_back(std::move(buffer));
    m_buffers.clear();
    m_queued.clear();
    m_done.clear();
}

// Writes add to the eventfd's count and one read sets it back to zero, so a single signal(false)
// clears the wake-ups of several frames. Without an owner there is nobody to wake.
void FakeV4l2Device::signal(bool readable)
{
    if (m_owner < 0)
        return;
    if (readable) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_owner, &one, sizeof one);
    } else {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(m_owner, &count, sizeof count);
    }
}

// Marks the open descriptors dead and makes them readable, so a waiting event loop wakes and its
// next ioctl fails with error. New openings fail with ENOENT until replug(), whatever error was
// given.
void FakeV4l2Device::unplug(int error)
{
    const std::lock_guard lock(m_lock);
    m_unplugged = true;
    m_unplugError = error;
    for (auto& [fd, descriptor] : m_fds) {
        descriptor.dead = true;
        descriptor.error = error;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
    }
}

void FakeV4l2Device::replug()
{
    const std::lock_guard lock(m_lock);
    m_unplugged = false;
    // The old descriptors stay dead; the new device starts afresh.
    m_streaming = false;
    freeBuffers();
    m_owner = -1;
    // A device that was never opened has no saved defaults yet; its first open() takes them and
    // does the reset.
    if (m_defaultsTaken)
        resetDefaults();
}

// The error is kept until the next DQBUF, which returns it once, ahead of any finished frame. The
// signal makes the owner's event loop come and ask.
void FakeV4l2Device::failNextDequeue(int error)
{
    const std::lock_guard lock(m_lock);
    m_pendingDequeueError = error;
    signal(true);
}

// Counts mappings, not buffers: one buffer mapped twice adds two. Orphans are included, so a
// client that has closed but not unmapped still shows. It takes no lock itself, and REQBUFS calls
// it with m_lock held.
int FakeV4l2Device::mappedBuffers() const
{
    int mapped = 0;
    for (const auto& buffer : m_buffers)
        mapped += buffer->mappings;
    for (const auto& buffer : m_orphans)
        mapped += buffer->mappings;
    return mapped;
}

// An id that is not listed gives -1, which is also a legal value for a control with a negative
// range such as Brightness.
int FakeV4l2Device::controlValue(std::uint32_t id) const
{
    for (const Control& control : controls)
        if (control.query.id == id)
            return control.value;
    return -1;
}

const FakeV4l2Device::Format* FakeV4l2Device::findFormat(std::uint32_t fourcc) const
{
    for (const Format& format : formats)
        if (format.fourcc == fourcc)
            return &format;
    return nullptr;
}

// Zero means the current input has no standards. Until S_STD chooses one, an input offering both
// kinds starts with its 625-line standards, and an input offering only 525-line ones uses its
// whole mask.
v4l2_std_id FakeV4l2Device::currentStandard() const
{
    const auto standards = inputStandards.find(m_input);
    if (standards == inputStandards.end())
        return 0;
    const auto set = m_standards.find(m_input);
    if (set != m_standards.end())
        return set->second;
    return (standards->second & V4L2_STD_625_50) != 0 ? standards->second & V4L2_STD_625_50
                                                      : standards->second;
}

// Sizes are listed for 625 lines: 720x576 becomes 720x480 under a 525-line standard, while a
// height other than 576 is left alone.
std::pair<int, int> FakeV4l2Device::underStandard(std::pair<int, int> size) const
{
    if ((currentStandard() & V4L2_STD_525_60) != 0 && size.second == 576)
        size.second = 480;
    return size;
}

// Turns any request into a format the device can deliver, without changing the device. The list of
// formats and the chosen format's sizes must not be empty, as their first entries are the
// fallback.
v4l2_pix_format FakeV4l2Device::adjust(const v4l2_pix_format& wanted) const
{
    // As drivers do: an unknown format becomes the first, an unknown size the first listed.
    const Format* format = findFormat(wanted.pixelformat);
    if (format == nullptr)
        format = &formats.front();
    std::pair<int, int> size = underStandard(format->sizes.front());
    for (const auto& listed : format->sizes)
        if (const auto offered = underStandard(listed);
            offered.first == static_cast<int>(wanted.width) &&
            offered.second == static_cast<int>(wanted.height))
            size = offered;
    v4l2_pix_format result{};
    result.pixelformat = format->fourcc;
    result.width = static_cast<std::uint32_t>(size.first);
    result.height = static_cast<std::uint32_t>(size.second);
    result.field = V4L2_FIELD_NONE;
    const int bpp = bytesPerPixel(format->fourcc);
    if (bpp > 0) {
        // Padding is added per row: 640 YUYV pixels with a rowPadding of 64 take 1280 + 64 = 1344
        // bytes, and 480 such rows make a sizeimage of 645120.
        result.bytesperline = result.width * static_cast<std::uint32_t>(bpp) + rowPadding;
        result.sizeimage = result.bytesperline * result.height;
    } else {
        result.sizeimage = result.width * result.height; // room for any JPEG of the size
    }
    result.colorspace = colorspace;
    // The kernel marks the fields after priv as there in every single-planar answer.
    result.priv = V4L2_PIX_FMT_PRIV_MAGIC;
    result.ycbcr_enc = ycbcrEnc;
    result.quantization = quantization;
    return result;
}

FakeV4l2Device::Control* FakeV4l2Device::findControl(std::uint32_t id)
{
    for (Control& control : controls)
        if (control.query.id == id)
            return &control;
    return nullptr;
}

// Makes a packed picture in the current format, without row padding, as sendFrame() expects it.
// For a compressed format rowBytes is zero, so the picture is empty and the division below is
// never reached.
std::vector<std::uint8_t> FakeV4l2Device::rawPicture(std::uint8_t seed) const
{
    const std::size_t rowBytes =
        m_format.width * static_cast<std::size_t>(bytesPerPixel(m_format.pixelformat));
    std::vector<std::uint8_t> picture(rowBytes * m_format.height);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(seed + i * 7 + i / rowBytes);
    return picture;
}

std::uint32_t FakeV4l2Device::bufferType() const
{
    return multiPlanar ? V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE : V4L2_BUF_TYPE_VIDEO_CAPTURE;
}

// Plays the hardware finishing the oldest queued buffer. It returns false, with nothing delivered,
// when the device is unplugged, not streaming or has no queued buffer, or when a compressed
// picture does not fit.
bool FakeV4l2Device::sendFrame(const std::vector<std::uint8_t>& picture, std::uint32_t flags)
{
    const std::lock_guard lock(m_lock);
    if (m_unplugged || !m_streaming || m_queued.empty())
        return false;
    Buffer& buffer = *m_buffers[m_queued.front()];
    const int bpp = bytesPerPixel(m_format.pixelformat);
    std::uint8_t* const start = buffer.memory.data() + dataOffset;
    if (bpp > 0) {
        const std::size_t rowBytes = m_format.width * static_cast<std::size_t>(bpp);
        std::fill(buffer.memory.begin(), buffer.memory.end(), 0xEE); // padding shows if kept
        // Only whole rows are copied, and at most the format's height. A short picture makes a
        // short frame: at 320x240 YUYV without padding, 64000 bytes are 100 rows and bytesUsed is
        // 64000 instead of 153600.
        std::size_t rows = std::min<std::size_t>(picture.size() / rowBytes, m_format.height);
        for (std::size_t row = 0; row < rows; ++row)
            std::memcpy(start + row * m_format.bytesperline, picture.data() + row * rowBytes,
                        rowBytes);
        // bytesUsed leaves out dataOffset, which DQBUF adds for the multi-planar API.
        buffer.bytesUsed = rows == m_format.height
                               ? m_format.sizeimage
                               : static_cast<std::uint32_t>(rows * m_format.bytesperline);
    } else {
        // Returning here leaves the buffer at the head of m_queued, ready for the next picture.
        if (picture.size() + dataOffset > buffer.memory.size())
            return false;
        std::copy(picture.begin(), picture.end(), start);
        buffer.bytesUsed = static_cast<std::uint32_t>(picture.size());
    }
    buffer.flags = flags;
    // The number rises only for delivered frames, so a refused picture leaves no gap in the
    // sequence.
    buffer.sequence = m_sequence++;
    buffer.state = Buffer::State::Done;
    m_done.push_back(m_queued.front());
    m_queued.pop_front();
    signal(true);
    return true;
}

// Descriptor checks come before the request is looked at. A descriptor that was open at unplug()
// keeps failing with that error even after replug(), so the client has to open the device again.
int FakeV4l2Device::ioctl(int fd, unsigned long request, void* arg)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_fds.find(fd);
    if (found == m_fds.end())
        return fail(EBADF);
    if (found->second.dead)
        return fail(found->second.error);
    const int err = answer(fd, request, arg);
    return err == 0 ? 0 : fail(err);
}

// Returns 0 or a positive errno value, which ioctl() turns into -1 and errno. The request decides
// what arg points to.
int FakeV4l2Device::answer(int fd, unsigned long request, void* arg)
{
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* caps = static_cast<v4l2_capability*>(arg);
        *caps = {};
        copyText(caps->driver, sizeof caps->driver, driver);
        copyText(caps->card, sizeof caps->card, card);
        copyText(caps->bus_info, sizeof caps->bus_info, "usb-0000:00:14.0-1");
        caps->version = version;
        if (reportsDeviceCaps) {
            // The whole device captures video and metadata; each node says which it is.
            caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE |
                                 V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
            caps->device_caps = deviceCaps;
        } else {
            // Without the device capabilities flag, the node's own capabilities go in the general
            // field and device_caps stays zero.
            caps->capabilities = deviceCaps;
        }
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* description = static_cast<v4l2_fmtdesc*>(arg);
        // An index past the last format gives EINVAL, which is how a client counting up from zero
        // finds the end; the other enumerations end the same way.
        if (description->type != bufferType() || description->index >= formats.size())
            return EINVAL;
        const Format& format = formats[description->index];
        description->pixelformat = format.fourcc;
        description->flags = (bytesPerPixel(format.fourcc) == 0 ? V4L2_FMT_FLAG_COMPRESSED : 0) |
                             (format.emulated ? V4L2_FMT_FLAG_EMULATED : 0);
        copyText(description->description, sizeof description->description, format.description);
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(arg);
        const Format* format = findFormat(size->pixel_format);
        if (format == nullptr || size->index >= format->sizes.size())
            return EINVAL;
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        // Sizes are shown as the current standard has them, so that a listed size is one adjust()
        // accepts unchanged.
        const auto [width, height] = underStandard(format->sizes[size->index]);
        size->discrete.width = static_cast<std::uint32_t>(width);
        size->discrete.height = static_cast<std::uint32_t>(height);
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* interval = static_cast<v4l2_frmivalenum*>(arg);
        const Format* format = findFormat(interval->pixel_format);
        // The sizes of a format share one list of intervals, but the size asked about must be one
        // that ENUM_FRAMESIZES would show under the current standard.
        if (format == nullptr || interval->index >= format->intervals.size() ||
            std::none_of(format->sizes.begin(), format->sizes.end(), [&](const auto& listed) {
                const auto size = underStandard(listed);
                return size.first == static_cast<int>(interval->width) &&
                       size.second == static_cast<int>(interval->height);
            }))
            return EINVAL;
        interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval->discrete = format->intervals[interval->index];
        return 0;
    }
    case VIDIOC_G_FMT: {
        auto* format = static_cast<v4l2_format*>(arg);
        if (format->type != bufferType() || formats.empty())
            return EINVAL;
        setPixFormat(*format, m_format, dataOffset);
        return 0;
    }
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
        auto* format = static_cast<v4l2_format*>(arg);
        if (format->type != bufferType() || formats.empty())
            return EINVAL;
        // Formats are fixed while buffers exist, as videobuf2 keeps them.
        if (request == VIDIOC_S_FMT && !m_buffers.empty())
            return EBUSY;
        const v4l2_pix_format adjusted = adjust(pixFormatOf(*format));
        setPixFormat(*format, adjusted, dataOffset);
        // TRY_FMT gives the same adjusted answer but leaves the current format as it was.
        if (request == VIDIOC_S_FMT)
            m_format = adjusted;
        return 0;
    }
    case VIDIOC_G_PARM: {
        auto* parm = static_cast<v4l2_streamparm*>(arg);
        const Format* format = findFormat(m_format.pixelformat);
        if (parm->type != bufferType() || format == nullptr || format->intervals.empty())
            return EINVAL;
        parm->parm.capture = {};
        parm->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        // The rate is fixed at the format's first interval: there is no case for VIDIOC_S_PARM, so
        // setting one ends in ENOTTY.
        parm->parm.capture.timeperframe = format->intervals.front();
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* request = static_cast<v4l2_requestbuffers*>(arg);
        if (request->type != bufferType() || request->memory != V4L2_MEMORY_MMAP)
            return EINVAL;
        // The buffers belong to one descriptor at a time; another gets EBUSY until the owner
        // requests zero buffers or closes.
        if (m_owner >= 0 && m_owner != fd)
            return EBUSY;
        // Orphans count here too, so mappings left from an earlier stream must be unmapped before
        // buffers can be requested again.
        if (m_streaming || mappedBuffers() > 0)
            return EBUSY;
        freeBuffers();
        // A count of zero only frees: it gives up ownership, and with no buffers left the format,
        // input and standard can be changed again.
        if (request->count == 0) {
            m_owner = -1;
            return 0;
        }
        // The granted count is written back and may differ from the request: 1 becomes 2 and 32
        // becomes 8.
        request->count = std::clamp<std::uint32_t>(request->count, 2, 8);
        for (std::uint32_t i = 0; i < request->count; ++i) {
            auto buffer = std::make_unique<Buffer>();
            // The size stays right for the buffers' life because S_FMT, S_STD and S_INPUT answer
            // EBUSY while any exist.
            buffer->memory.resize(m_format.sizeimage + dataOffset);
            m_buffers.push_back(std::move(buffer));
        }
        m_owner = fd;
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (buffer->type != bufferType() || buffer->memory != V4L2_MEMORY_MMAP || fd != m_owner)
            return EINVAL;
        // The multi-planar API passes one v4l2_plane per plane; here there is one.
        v4l2_plane* const plane = multiPlanar ? buffer->m.planes : nullptr;
        if (multiPlanar && (plane == nullptr || buffer->length < 1))
            return EINVAL;
        if (request == VIDIOC_DQBUF) {
            ++m_dequeueCalls;
            // The injected error is cleared as it is read and comes before the streaming and queue
            // checks, so it costs no frame: a finished one is still there for the next call.
            if (const int err = std::exchange(m_pendingDequeueError, 0); err != 0)
                return err;
            if (!m_streaming)
                return EINVAL;
            // EAGAIN ends a client's loop of dequeues; m_emptyDequeues counts these fruitless
            // calls.
            if (m_done.empty()) {
                ++m_emptyDequeues;
                return EAGAIN;
            }
            const std::size_t index = m_done.front();
            m_done.pop_front();
            // Readiness is cleared only with the last finished frame. Clearing it earlier would
            // let a client that takes one frame per wake-up miss the others.
            if (m_done.empty())
                signal(false);
            Buffer& done = *m_buffers[index];
            done.state = Buffer::State::Dequeued;
            buffer->index = static_cast<std::uint32_t>(index);
            buffer->flags = done.flags | V4L2_BUF_FLAG_MAPPED;
            buffer->sequence = done.sequence;
            buffer->field = V4L2_FIELD_NONE;
            if (plane != nullptr) {
                buffer->length = 1;
                // With an offset of 64, a picture of 614400 bytes is reported as 614464 used, and
                // the client subtracts data_offset to get its length.
                plane->bytesused = done.bytesUsed + dataOffset; // counted from the plane's start
                plane->data_offset = dataOffset;
                plane->length = static_cast<std::uint32_t>(done.memory.size());
            } else {
                buffer->bytesused = done.bytesUsed;
                buffer->length = static_cast<std::uint32_t>(done.memory.size());
            }
            return 0;
        }
        if (buffer->index >= m_buffers.size())
            return EINVAL;
        Buffer& target = *m_buffers[buffer->index];
        if (request == VIDIOC_QUERYBUF) {
            const auto length = static_cast<std::uint32_t>(target.memory.size());
            // The offset is just a token that mmap() divides back into an index: buffer 2 gets
            // 0x200000. Buffers larger than the step do not overlap, since each has its own
            // memory.
            const auto offset = static_cast<std::uint32_t>(buffer->index * offsetStep);
            if (plane != nullptr) {
                buffer->length = 1;
                plane->length = length;
                plane->m.mem_offset = offset;
            } else {
                buffer->length = length;
                buffer->m.offset = offset;
            }
            return 0;
        }
        // A buffer that is queued or finished cannot be queued again, so an index is never in
        // m_queued twice.
        if (target.state != Buffer::State::Dequeued)
            return EINVAL;
        target.state = Buffer::State::Queued;
        m_queued.push_back(buffer->index);
        return 0;
    }
    case VIDIOC_STREAMON:
        if (fd != m_owner || m_buffers.empty())
            return EINVAL;
        // No buffer has to be queued yet, but until one is, poll() reports POLLERR and sendFrame()
        // returns false.
        m_streaming = true;
        return 0;
    case VIDIOC_STREAMOFF:
        if (fd != m_owner)
            return EINVAL;
        m_streaming = false;
        // Stopping hands all buffers back to the client and drops finished frames it has not
        // taken. They must be queued again before the next stream can deliver, and the signal is
        // cleared so that nothing wakes for the dropped frames.
        for (auto& buffer : m_buffers)
            buffer->state = Buffer::State::Dequeued;
        m_queued.clear();
        m_done.clear();
        signal(false);
        return 0;
    case VIDIOC_QUERYCTRL: {
        auto* query = static_cast<v4l2_queryctrl*>(arg);
        const bool next = (query->id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0;
        // With the next flag the id is a lower bound: 0 finds the first control and Brightness
        // leads to Contrast, until EINVAL ends the walk. The flags are stripped first because they
        // are part of the same number.
        const std::uint32_t id =
            query->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
        for (const Control& control : controls)
            if (next ? control.query.id > id : control.query.id == id) {
                *query = control.query;
                return 0;
            }
        return EINVAL;
    }
    case VIDIOC_QUERYMENU: {
        auto* item = static_cast<v4l2_querymenu*>(arg);
        const Control* control = findControl(item->id);
        if (control == nullptr)
            return EINVAL;
        // Controls that are not menus have an empty map and get EINVAL here, as do the gaps in a
        // menu.
        const auto entry = control->menu.find(static_cast<int>(item->index));
        if (entry == control->menu.end())
            return EINVAL;
        copyText(item->name, sizeof item->name, entry->second);
        return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* value = static_cast<v4l2_control*>(arg);
        Control* control = findControl(value->id);
        if (control == nullptr || (control->query.flags & V4L2_CTRL_FLAG_DISABLED) != 0 ||
            control->query.type == V4L2_CTRL_TYPE_CTRL_CLASS)
            return EINVAL;
        if (request == VIDIOC_G_CTRL) {
            value->value = control->value;
            return 0;
        }
        // Values outside the range are refused, not clamped: 96 for a Contrast that ends at 95
        // gives ERANGE and the old value stays.
        if (value->value < control->query.minimum || value->value > control->query.maximum)
            return ERANGE;
        control->value = value->value;
        return 0;
    }
    case VIDIOC_ENUMINPUT: {
        auto* input = static_cast<v4l2_input*>(arg);
        if (input->index >= inputs.size())
            return EINVAL;
        copyText(input->name, sizeof input->name, inputs[input->index]);
        input->type = V4L2_INPUT_TYPE_CAMERA;
        // An input without an entry in inputStandards does not announce the standards capability.
        if (const auto standards = inputStandards.find(static_cast<int>(input->index));
            standards != inputStandards.end()) {
            input->std = standards->second;
            input->capabilities = V4L2_IN_CAP_STD;
        }
        return 0;
    }
    case VIDIOC_ENUMSTD: {
        auto* standard = static_cast<v4l2_standard*>(arg);
        struct Listed
        {
            v4l2_std_id id;
            const char* name;
            std::uint32_t lines;
        };
        static constexpr Listed listed[] = {{V4L2_STD_NTSC, "NTSC", 525},
                                            {V4L2_STD_PAL, "PAL", 625}};
        // The list is the same for all inputs, but a device where no input has standards reports
        // none.
        if (inputStandards.empty() || standard->index >= std::size(listed))
            return EINVAL;
        const Listed& entry = listed[standard->index];
        standard->id = entry.id;
        copyText(standard->name, sizeof standard->name, entry.name);
        standard->framelines = entry.lines;
        return 0;
    }
    case VIDIOC_G_STD:
        // Zero is no standard at all, which is reported as ENODATA and not as an empty mask.
        if (currentStandard() == 0)
            return ENODATA;
        *static_cast<v4l2_std_id*>(arg) = currentStandard();
        return 0;
    case VIDIOC_S_STD: {
        const auto standards = inputStandards.find(m_input);
        if (standards == inputStandards.end())
            return ENODATA;
        // A wider request is narrowed to what the input offers; if nothing is left, the old
        // standard stays and the answer is EINVAL.
        const v4l2_std_id wanted = *static_cast<v4l2_std_id*>(arg) & standards->second;
        if (wanted == 0)
            return EINVAL;
        // Another standard can change the picture height and so the buffer size, hence the buffers
        // must be released first.
        if (!m_buffers.empty())
            return EBUSY;
        // Stored before the sizes are worked out, because underStandard() and adjust() read it:
        // after a change to NTSC a first size of 720x576 is set as 720x480.
        m_standards[m_input] = wanted;
        // The picture follows the standard.
        v4l2_pix_format first{};
        first.pixelformat = m_format.pixelformat;
        const Format* format = findFormat(m_format.pixelformat);
        if (format != nullptr) {
            const auto [width, height] = underStandard(format->sizes.front());
            first.width = static_cast<std::uint32_t>(width);
            first.height = static_cast<std::uint32_t>(height);
        }
        m_format = adjust(first);
        return 0;
    }
    case VIDIOC_G_INPUT:
        *static_cast<int*>(arg) = m_input;
        return 0;
    case VIDIOC_S_INPUT: {
        const int index = *static_cast<int*>(arg);
        if (index < 0 || index >= static_cast<int>(inputs.size()))
            return EINVAL;
        if (!m_buffers.empty())
            return EBUSY;
        // Where inputs have formats of their own, a switch resets the picture to the new input's
        // first format and size. Choosing the current input again keeps the format the client has
        // set.
        if (!inputFormats.empty() && index != m_input) {
            const auto own = inputFormats.find(index);
            // An input without its own list uses the formats the device had when first opened.
            formats = own != inputFormats.end() ? own->second : m_firstInputFormats;
            m_input = index; // its standard, for the sizes
            v4l2_pix_format first{};
            first.pixelformat = formats.front().fourcc;
            const auto [width, height] = underStandard(formats.front().sizes.front());
            first.width = static_cast<std::uint32_t>(width);
            first.height = static_cast<std::uint32_t>(height);
            m_format = adjust(first);
        }
        // Without formats per input only the number changes, and m_format is kept.
        m_input = index;
        return 0;
    }
    default:
        // ENOTTY is the usual answer of a driver that does not implement a request.
        return ENOTTY;
    }
}

// Returns the buffer's own memory, so what sendFrame() writes is seen by the client at once. The
// address holds because the vector is not resized after REQBUFS and survives a move to m_orphans.
void* FakeV4l2Device::mmap(std::size_t length, int, int, int fd, off_t offset)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_fds.find(fd);
    if (found == m_fds.end()) {
        errno = EBADF;
        return MAP_FAILED;
    }
    if (found->second.dead) {
        errno = found->second.error;
        return MAP_FAILED;
    }
    const auto index = static_cast<std::size_t>(offset / offsetStep);
    // The offset must be one QUERYBUF gave out: 0x200000 is buffer 2, while an offset between
    // steps is refused. A length shorter than the buffer is accepted.
    if (fd != m_owner || offset % offsetStep != 0 || index >= m_buffers.size() ||
        length > m_buffers[index]->memory.size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    ++m_buffers[index]->mappings;
    return m_buffers[index]->memory.data();
}

// Finds the buffer by its start address alone and needs no descriptor, so a client can still unmap
// after closing or after an unplug.
int FakeV4l2Device::munmap(void* address, std::size_t)
{
    const std::lock_guard lock(m_lock);
    for (auto& buffer : m_buffers)
        if (buffer->memory.data() == address && buffer->mappings > 0) {
            --buffer->mappings;
            return 0;
        }
    for (auto it = m_orphans.begin(); it != m_orphans.end(); ++it)
        if ((*it)->memory.data() == address && (*it)->mappings > 0) {
            // The last unmapping frees an orphan's memory. The erase invalidates the iterator, so
            // the loop must not go on after it.
            if (--(*it)->mappings == 0)
                m_orphans.erase(it);
            return 0;
        }
    return fail(EINVAL);
}

// Never waits, whatever the timeout, and returns the event bits themselves rather than a count of
// ready descriptors.
int FakeV4l2Device::poll(int fd, short events, int)
{
    const std::lock_guard lock(m_lock);
    ++m_pollCalls;
    const auto found = m_fds.find(fd);
    if (found == m_fds.end())
        return POLLNVAL;
    if (found->second.dead)
        return POLLERR | POLLHUP;
    short revents = 0;
    // A finished frame takes precedence over the error for an empty queue, so frames already
    // delivered can be taken before the client queues buffers again.
    if (fd == m_owner && !m_done.empty())
        revents |= POLLIN;
    else if (fd == m_owner && m_streaming && m_queued.empty())
        revents |= POLLERR; // nothing queued: videobuf2 reports an error
    // Errors and hang-ups are reported even when not asked for, as poll() does; POLLIN only if it
    // is in events.
    return revents & (events | POLLERR | POLLHUP);
}

} // namespace testing_support
