// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/window/DriverConnection.h"

#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/settings/DriverSettingsStore.h"
#include "platform/win/services/EventLog.h"

#include <algorithm>

namespace avicap {

namespace {

// Connects a capture window to one driver of the shared list, sets the settings stored for it and
// lets it go again. connect() fills the members only once the checks and the driver's own connect
// have passed. applyStoredSettings() and saveSettings() use the driver without testing for null,
// so they belong between connect() and release(), and in that order, since the load fills m_merge
// for the save.
std::string fourccName(std::uint32_t fourcc)
{
    std::string text;
    // The first character sits in the lowest byte: 0x20363159 gives Y, 1, 6 and a space in turn,
    // and the space is dropped, leaving Y16.
    for (int shift = 0; shift < 32; shift += 8)
        if (const char c = static_cast<char>((fourcc >> shift) & 0xFF); c != ' ' && c != '\0')
            text += c;
    return text;
}

std::string formatName(const VideoFormat& format)
{
    return std::to_string(format.width) + "x" + std::to_string(format.height) + " " +
           fourccName(format.fourcc);
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

Result DriverConnection::connect(int index, const HeldElsewhere& heldElsewhere)
{
    const std::shared_ptr<CaptureDriver> driver = DriverList::instance().driver(index);
    if (!driver)
        return Result::failure("There is no capture driver number " + std::to_string(index));
    const std::string name = driver->describe().name;
    if (heldElsewhere(driver))
        return Result::failure("Cannot connect " + quoted(name) +
                               ": another capture window uses it");
    CameraClaim claim;
    // A driver without a key goes on with an empty claim. With one, a claim held by another
    // program fails the connect, while one that merely could not be taken is logged and passed
    // over.
    if (const std::string key = driver->cameraKey(); !key.empty()) {
        claim = CameraClaim(key);
        if (claim.heldByAnother())
            return Result::failure("Cannot connect " + quoted(name) +
                                   ": the camera is being recorded by " + claim.problem() +
                                   ". Stop that program or choose another camera");
        // A runtime folder that cannot be used must not keep the user from recording.
        if (!claim.holds())
            qCWarning(lcCamera, "Connecting %s without a claim on it: %s", quoted(name).c_str(),
                      claim.problem().c_str());
    }
    // A driver found connected leaves m_connectedHere false, so release() will not disconnect it.
    if (!driver->connected()) {
        if (const Result connected = driver->connect(); !connected)
            return Result::failure("Cannot connect " + quoted(name) + ": " + connected.error());
        m_connectedHere = true;
    }
    m_driver = driver;
    m_index = index;
    m_connectedAt = win::Clock::now();
    m_cameraClaim = std::move(claim);
    return Result::success();
}

void DriverConnection::release()
{
    if (!m_driver)
        return;
    // A driver connected here is disconnected before the claim is dropped below, so that no other
    // program can claim the camera while it is still in use here.
    if (m_connectedHere)
        m_driver->disconnect();
    m_driver.reset();
    m_index = -1;
    m_connectedHere = false;
    m_cameraClaim = CameraClaim();
}

// A refused setting adds one message and the rest are still tried, so an empty result means that
// nothing stored was refused.
std::vector<std::string> DriverConnection::applyStoredSettings()
{
    m_settings = DriverSettingsStore::load(m_driver->describe(), m_driver->controls(), &m_merge);
    std::vector<std::string> problems;
    // The input first: the formats offered are those of the input.
    if (m_settings.input && *m_settings.input != m_driver->input())
        if (const Result set = m_driver->setInput(*m_settings.input); !set)
            problems.push_back(set.error());
    if (m_settings.format) {
        std::vector<VideoFormat> offered = m_driver->formats();
        const VideoFormat& stored = *m_settings.format;
        auto it = std::find(offered.begin(), offered.end(), stored);
        if (it == offered.end()) {
            // A TV input's sizes follow its standard: the device may be set to the one stored.
            if (const std::string set = m_driver->meetFormat(stored); !set.empty()) {
                // The iterator is looked up again along with the list, as assigning to the vector
                // invalidates the old one.
                offered = m_driver->formats();
                it = std::find(offered.begin(), offered.end(), stored);
                qCInfo(lcCamera, "Set %s of %s for its stored %s", set.c_str(),
                       quoted(m_driver->describe().name).c_str(), formatName(stored).c_str());
            }
        }
        // The entry passed to setFormat() is the one offered, not the stored one, and a format
        // already in use is not set again.
        if (it == offered.end())
            problems.push_back(m_driver->describe().name + " does not offer " + formatName(stored));
        else if (!(*it == m_driver->format()))
            if (const Result set = m_driver->setFormat(*it); !set)
                problems.push_back(set.error());
    }
    for (const auto& [id, value] : m_settings.controls)
        if (const Result set = m_driver->setControl(id, value); !set)
            problems.push_back(set.error());
    for (std::string& problem : problems) {
        problem = "A stored setting of " + quoted(m_driver->describe().name) +
                  " was not taken: " + problem;
        qCWarning(lcCamera, "%s", problem.c_str());
    }
    return problems;
}

Result DriverConnection::saveSettings()
{
    return DriverSettingsStore::save(m_driver->describe(), m_settings, &m_merge);
}

} // namespace avicap
