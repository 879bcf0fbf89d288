// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/station/StationTest.h"

#include "platform/avicap/avi/RecordingReader.h"
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/vcl/Application.h"
#include "platform/win/services/IoWorker.h"
#include "station/DiskReserve.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

namespace testing_support {

StationTest::StationTest()
{
    DefaultDevice = 0;
    CapturedFrames = 0;
    places.root().mkdir("video");
    avicap::ScriptedDriver::watchCaptureWindows(nullptr);
    installDrivers({{0, "Scripted Zero"}});
    // However full the disk running the tests is, the reserve deletes nothing unless asked to.
    DiskReserve::SetSpaceProbe([](const std::string&) {
        return TDiskSpace{1ull << 40, 1ull << 39};
    });
}

StationTest::~StationTest()
{
    destroyForm();
    DiskReserve::SetSpaceProbe(nullptr);
    avicap::ScriptedDriver::unwatchCaptureWindows();
    avicap::DriverList::instance().restoreSystemDrivers();
}

void StationTest::installDrivers(std::initializer_list<std::pair<int, std::string>> drivers)
{
    std::array<std::shared_ptr<avicap::CaptureDriver>, avicap::MaxDrivers> installed{};
    // Drivers of an earlier call are dropped, so references from driver() may dangle afterwards,
    // and driver() may be asked only for indexes in the latest list.
    m_drivers.fill(nullptr);
    for (const auto& [index, name] : drivers) {
        auto scripted =
            std::make_shared<avicap::ScriptedDriver>(name, "1." + std::to_string(index));
        m_drivers.at(static_cast<std::size_t>(index)) = scripted;
        installed.at(static_cast<std::size_t>(index)) = scripted;
    }
    avicap::DriverList::instance().installForTest(installed);
}

void StationTest::installTestPattern()
{
    std::array<std::shared_ptr<avicap::CaptureDriver>, avicap::MaxDrivers> installed{};
    // No scripted driver is left after this, so driver() and captureFiles() must not be used with
    // the test pattern.
    m_drivers.fill(nullptr);
    installed[0] = std::make_shared<avicap::TestPatternDriver>();
    avicap::DriverList::instance().installForTest(installed);
}

avicap::ScriptedDriver& StationTest::driver(int index)
{
    return *m_drivers.at(static_cast<std::size_t>(index));
}

TMainForm& StationTest::createForm(const std::string& local, const std::string& tz)
{
    destroyForm();
    m_clock.emplace(local, tz);
    m_form = vcl::Application->CreateForm<TMainForm>();
    m_form->EdFolder->SetText(video());
    return *m_form;
}

void StationTest::destroyForm()
{
    if (m_form == nullptr)
        return;
    vcl::Application->DestroyForms();
    vcl::Application->Initialize(); // a closed main form ended the application
    m_form = nullptr;
    // The clock goes last, since the form may still use it while being destroyed.
    m_clock.reset();
}

void StationTest::click(vcl::TButton* button)
{
    static_cast<QPushButton*>(button->widget())->click();
}

void StationTest::advance(std::chrono::milliseconds duration)
{
    m_clock->advance(duration);
    // What the disk holds once the I/O worker is done (the rotation deletes there).
    win::IoWorker::instance().drain();
}

void StationTest::doubleClickPicture()
{
    QWidget* picture = m_form->VideoCap1->widget();
    const QPointF at(picture->width() - 2, picture->height() - 2);
    // Only the double click itself is sent, without the press and release a real mouse adds. The
    // point lies just inside the bottom right corner, at (638, 478) for a 640 by 480 widget, and
    // sendEvent() returns after the handlers have run.
    QMouseEvent press(QEvent::MouseButtonDblClick, at, picture->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &press);
}

std::vector<std::string> StationTest::errorBoxes() const
{
    // This is the title the suites' main gives the application; the two have to stay the same.
    return dialogs.textsTitled("Video Capture");
}

int StationTest::readableFrames(const std::string& path)
{
    // A file closed while the worker was still taking it up is completed there.
    win::IoWorker::instance().drain();
    const auto opened = avicap::RecordingReader::open(path);
    EXPECT_TRUE(opened.ok()) << opened.error();
    if (!opened)
        return -1;
    const std::unique_ptr<avicap::RecordingReader>& reader = *opened;
    int frames = 0;
    std::vector<std::uint8_t> bgr;
    for (;;) {
        const avicap::Expected<bool> read = reader->next(bgr, 64, 48);
        EXPECT_TRUE(read.ok()) << read.error();
        if (!read || !*read)
            break;
        ++frames;
    }
    return frames;
}

std::vector<std::string> StationTest::captureFiles(int index)
{
    std::vector<std::string> files;
    for (const auto& message : driver(index).messagesOf(WM_CAP_FILE_SET_CAPTURE_FILEA))
        files.push_back(message.text);
    return files;
}

} // namespace testing_support
