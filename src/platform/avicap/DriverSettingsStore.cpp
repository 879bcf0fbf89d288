// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/DriverSettingsStore.h"

#include "platform/vcl/Exception.h"
#include "platform/vcl/StringUtils.h"
#include "platform/vcl/TRegistry.h"
#include "platform/win/RegistryHive.h"

#include <QString>

#include <algorithm>
#include <utility>

namespace avicap {

namespace {

// Translates a driver's settings to and from named registry values, with one key per driver name.
// load() starts from the defaults and replaces a field only when its stored value can be read and
// passes the checks made here, so one damaged value does not spoil the others. save() writes
// through a batch and turns errors into a Result with a message for the user. Both sides share
// these value names, keyOf() and controlValueName(), and the text helpers work in pairs: changing
// one half makes stored settings unreadable.
constexpr const char* WidthValue = "Width";
constexpr const char* HeightValue = "Height";
constexpr const char* PixelFormatValue = "PixelFormat";
constexpr const char* InputValue = "Input";
constexpr const char* StampValue = "Stamp";
constexpr const char* EncoderValue = "Encoder";
constexpr const char* QualityValue = "Quality";
constexpr const char* PlaybackRateValue = "PlaybackRate";
constexpr const char* ControlPrefix = "Control ";

// Writes the code's four bytes as characters, lowest byte first: 0x47504A4D becomes "MJPG".
// fourccOf() is the inverse.
std::string fourccText(std::uint32_t fourcc)
{
    std::string text;
    for (int shift = 0; shift < 32; shift += 8)
        text += static_cast<char>((fourcc >> shift) & 0xFF);
    return text;
}

std::optional<std::uint32_t> fourccOf(const std::string& text)
{
    if (text.size() != 4)
        return std::nullopt;
    std::uint32_t fourcc = 0;
    // Starts at the last character so that the first one ends up in the lowest byte. The cast to
    // unsigned char matters: a negative char would be sign-extended and overwrite the bytes
    // already gathered.
    for (int i = 3; i >= 0; --i)
        fourcc = (fourcc << 8) | static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    return fourcc;
}

// Stable names, not the dialog's texts, which may name the library behind an encoder.
constexpr std::pair<EncoderKind, const char*> EncoderNames[] = {
    {EncoderKind::MotionJpeg, "MotionJpeg"},
    {EncoderKind::Uncompressed, "Uncompressed"},
    {EncoderKind::Lossless, "Lossless"},
    {EncoderKind::H264, "H264"},
};

// Looks the kind up in EncoderNames, as encoderOf() does in the other direction. A new EncoderKind
// needs a row there, or the choice cannot be restored by load().
std::string encoderText(EncoderKind kind)
{
    for (const auto& [each, name] : EncoderNames)
        if (each == kind)
            return name;
    return {};
}

std::optional<EncoderKind> encoderOf(const std::string& text)
{
    for (const auto& [kind, name] : EncoderNames)
        if (text == name)
            return kind;
    return std::nullopt;
}

// Names a control's value by its id as eight hexadecimal digits, padded with zeros: id 0x980900
// gives "Control 00980900". Eight digits hold the full 32 bits, so different ids get different
// names.
std::string controlValueName(std::uint32_t id)
{
    return ControlPrefix + QString::number(id, 16).rightJustified(8, '0').toStdString();
}

// A value that is missing or of the wrong type (a hand-edited file) reads as absent.
std::optional<int> readInteger(const vcl::TRegistry& registry, const std::string& name)
{
    if (!registry.ValueExists(name))
        return std::nullopt;
    try {
        return registry.ReadInteger(name);
    } catch (const vcl::ERegistryException&) {
        return std::nullopt;
    }
}

std::optional<std::string> readString(const vcl::TRegistry& registry, const std::string& name)
{
    if (!registry.ValueExists(name))
        return std::nullopt;
    try {
        return registry.ReadString(name);
    } catch (const vcl::ERegistryException&) {
        return std::nullopt;
    }
}

} // namespace

// A backslash left in the name would open a nested key, so "Cam\A" is stored under "Cam/A". The
// name is the whole identity: two drivers with the same name, or two without one, share their
// settings.
std::string DriverSettingsStore::keyOf(const DriverDescription& driver)
{
    std::string name = driver.name.empty() ? std::string("Unnamed driver") : driver.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

DriverSettings DriverSettingsStore::load(const DriverDescription& driver,
                                         const std::vector<PictureControl>& offered)
{
    DriverSettings settings;
    vcl::TRegistry registry(KEY_READ);
    // A driver with no key yet, such as one used for the first time, gets the defaults.
    if (!registry.OpenKeyReadOnly(std::string(RootKey) + "\\" + keyOf(driver)))
        return settings;

    const auto width = readInteger(registry, WidthValue);
    const auto height = readInteger(registry, HeightValue);
    const auto pixelFormat = readString(registry, PixelFormatValue);
    // Size and pixel format count as one setting. If one of the three is missing, a dimension is
    // not positive or the code is not four characters long, the format stays unset instead of
    // being half filled.
    if (width && height && *width > 0 && *height > 0 && pixelFormat) {
        if (const auto fourcc = fourccOf(*pixelFormat)) {
            VideoFormat format;
            format.width = *width;
            format.height = *height;
            format.fourcc = *fourcc;
            settings.format = format;
        }
    }
    // Taken as stored, with no range check: the inputs a driver has are not known here.
    settings.input = readInteger(registry, InputValue);
    if (const auto stamp = readInteger(registry, StampValue))
        settings.stamp = *stamp != 0;
    if (const auto encoder = readString(registry, EncoderValue))
        if (const auto kind = encoderOf(*encoder))
            settings.compression.kind = *kind;
    // A value out of range is dropped, not clamped: a stored quality of 150 leaves the default of
    // 85. The playback rate below is treated the same way, with 0 as a valid value.
    if (const auto quality = readInteger(registry, QualityValue);
        quality && *quality >= 1 && *quality <= 100)
        settings.compression.quality = *quality;
    if (const auto rate = readInteger(registry, PlaybackRateValue);
        rate && *rate >= 0 && *rate <= DriverSettings::MaxPlaybackRate)
        settings.playbackRate = *rate;
    // Values are found by name, so the ids must come from the driver's own controls. A stored
    // value for a control that is not offered is left unread in the registry.
    for (const PictureControl& control : offered)
        if (const auto value = readInteger(registry, controlValueName(control.id)))
            settings.controls[control.id] = *value;
    return settings;
}

Result DriverSettingsStore::save(const DriverDescription& driver, const DriverSettings& settings)
{
    try {
        // One rewrite of the settings file for the whole store, its key included.
        win::RegistryHive::Batch batch(win::RegistryHive::currentUser());
        vcl::TRegistry registry(KEY_ALL_ACCESS);
        const std::string key = std::string(RootKey) + "\\" + keyOf(driver);
        // The key begins with a backslash, taken from RootKey, so it can follow HKEY_CURRENT_USER
        // directly.
        const std::string cannotCreate = "Cannot save the settings of \"" + driver.name +
                                         "\": cannot create the registry key HKEY_CURRENT_USER" +
                                         key;
        if (!registry.OpenKey(key, true))
            return Result::failure(cannotCreate);
        // An unset format or input is skipped, not deleted: a value from an earlier save stays in
        // the registry and is loaded again. The same goes for controls missing from the map.
        if (settings.format) {
            registry.WriteInteger(WidthValue, settings.format->width);
            registry.WriteInteger(HeightValue, settings.format->height);
            registry.WriteString(PixelFormatValue, fourccText(settings.format->fourcc));
        }
        if (settings.input)
            registry.WriteInteger(InputValue, *settings.input);
        for (const auto& [id, value] : settings.controls)
            registry.WriteInteger(controlValueName(id), value);
        registry.WriteBool(StampValue, settings.stamp);
        registry.WriteString(EncoderValue, encoderText(settings.compression.kind));
        registry.WriteInteger(QualityValue, settings.compression.quality);
        registry.WriteInteger(PlaybackRateValue, settings.playbackRate);
        // The writes above can succeed and the batch still fail here, so this result decides the
        // outcome. If the batch had created a key, the message is the same as for a failed
        // OpenKey(); otherwise it names the first value written.
        if (batch.commit() != ERROR_SUCCESS)
            return Result::failure(!batch.firstCreatedKey().empty()
                                       ? cannotCreate
                                       : "Cannot save the settings of \"" + driver.name + "\": " +
                                             vcl::Format("Failed to set data for '%s'",
                                                         batch.firstValueName().c_str()));
        return Result::success();
    } catch (const vcl::Exception& e) {
        return Result::failure("Cannot save the settings of \"" + driver.name +
                               "\": " + e.Message());
    }
}

} // namespace avicap
