// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/settings/DriverSettingsStore.h"

#include "platform/vcl/Exception.h"
#include "platform/vcl/StringUtils.h"
#include "platform/vcl/TRegistry.h"
#include "platform/win/RegistryHive.h"

#include <QString>

#include <algorithm>
#include <utility>

namespace avicap {

namespace {

// Turns one driver's settings into named registry values and back. Loading starts from the
// defaults and replaces only what is present and passes its check; saving flattens the settings
// into one ordered list and writes it as a batch. The same list, as tagged text, tells the
// optional merge what was read and later what is to be saved, so both directions must build it
// alike. The names below are the stored format: after a rename, values kept under the old name
// would no longer be found.
constexpr const char* WidthValue = "Width";
constexpr const char* HeightValue = "Height";
constexpr const char* PixelFormatValue = "PixelFormat";
constexpr const char* InputValue = "Input";
constexpr const char* StampValue = "Stamp";
constexpr const char* EncoderValue = "Encoder";
constexpr const char* QualityValue = "Quality";
constexpr const char* PlaybackRateValue = "PlaybackRate";
constexpr const char* ControlPrefix = "Control ";

// Takes the lowest byte first, so 0x47504A4D becomes "MJPG"; fourccOf reverses it.
std::string fourccText(std::uint32_t fourcc)
{
    std::string text;
    for (int shift = 0; shift < 32; shift += 8)
        text += static_cast<char>((fourcc >> shift) & 0xFF);
    return text;
}

// Accepts exactly four bytes; any other length gives no code, and read then drops the whole
// format.
std::optional<std::uint32_t> fourccOf(const std::string& text)
{
    if (text.size() != 4)
        return std::nullopt;
    std::uint32_t fourcc = 0;
    // Runs from the last character down so that the first ends in the lowest byte: "YUY2" gives
    // 0x32595559. Without the unsigned cast a byte of 0x80 or more could sign-extend and spoil the
    // bits above it.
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

// A kind without a row in EncoderNames gives empty text, which encoderOf does not recognise, so
// loading would keep the default; a new kind needs its row there.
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

// Eight hexadecimal digits, padded with zeros: id 0x980900 is stored as "Control 00980900". Load
// and save both build the name here, so they agree on it.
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

// One value as save writes it: a DWORD when number is set, else a string.
struct StoredValue
{
    std::string name;
    // Decides the type written; text is ignored when this is set.
    std::optional<int> number;
    std::string text;
};

// The order of this list matters, as save walks it in step with the names the merge returns. An
// unset format or input adds no entry, so saving leaves whatever the registry holds under those
// names.
std::vector<StoredValue> storedValues(const DriverSettings& settings)
{
    std::vector<StoredValue> values;
    auto number = [&](const std::string& name, int value) { values.push_back({name, value, {}}); };
    if (settings.format) {
        number(WidthValue, settings.format->width);
        number(HeightValue, settings.format->height);
        values.push_back({PixelFormatValue, std::nullopt, fourccText(settings.format->fourcc)});
    }
    if (settings.input)
        number(InputValue, *settings.input);
    for (const auto& [id, value] : settings.controls)
        number(controlValueName(id), value);
    number(StampValue, settings.stamp ? 1 : 0);
    values.push_back({EncoderValue, std::nullopt, encoderText(settings.compression.kind)});
    number(QualityValue, settings.compression.quality);
    number(PlaybackRateValue, settings.playbackRate);
    return values;
}

// The prefix keeps types apart: the number 640 becomes "dword:640" and the text MJPG "sz:MJPG", so
// a number never equals a string of the same digits.
win::SettingsMerge::Values mergeValues(const std::vector<StoredValue>& values)
{
    win::SettingsMerge::Values merged;
    for (const StoredValue& value : values)
        merged.emplace_back(value.name, value.number ? "dword:" + std::to_string(*value.number)
                                                     : "sz:" + value.text);
    return merged;
}

// The driver's key below HKEY_CURRENT_USER, as the registry file names it.
std::string hivePath(const std::string& key)
{
    // Drops the leading separator: "\Software\x" becomes "Software\x". The key must hold some
    // other character than backslashes, or substr would throw; RootKey sees to that.
    return key.substr(key.find_first_not_of('\\'));
}

} // namespace

std::string DriverSettingsStore::keyOf(const DriverDescription& driver)
{
    std::string name = driver.name.empty() ? std::string("Unnamed driver") : driver.name;
    // Left in, a backslash would split the name into nested keys: "Cam\1" would mean key "1" below
    // "Cam".
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

DriverSettings DriverSettingsStore::load(const DriverDescription& driver,
                                         const std::vector<PictureControl>& offered,
                                         win::SettingsMerge* merge)
{
    const std::string key = std::string(RootKey) + "\\" + keyOf(driver);
    DriverSettings settings = read(key, offered);
    // The merge gets the settings as checked, not the raw values, so one that is missing or
    // refused counts as its default where storedValues lists it.
    if (merge != nullptr)
        merge->read(hivePath(key), mergeValues(storedValues(settings)));
    return settings;
}

DriverSettings DriverSettingsStore::read(const std::string& key,
                                         const std::vector<PictureControl>& offered)
{
    DriverSettings settings;
    vcl::TRegistry registry(KEY_READ);
    // No key yet, as for a driver never saved, means plain defaults.
    if (!registry.OpenKeyReadOnly(key))
        return settings;

    const auto width = readInteger(registry, WidthValue);
    const auto height = readInteger(registry, HeightValue);
    const auto pixelFormat = readString(registry, PixelFormatValue);
    // The format is taken whole or not at all: a width of 1280 with a height of 0, or with an
    // unreadable pixel format, leaves it unset.
    if (width && height && *width > 0 && *height > 0 && pixelFormat) {
        if (const auto fourcc = fourccOf(*pixelFormat)) {
            VideoFormat format;
            format.width = *width;
            format.height = *height;
            format.fourcc = *fourcc;
            settings.format = format;
        }
    }
    settings.input = readInteger(registry, InputValue);
    // Any number but 0 turns the stamp on; an absent value keeps the default, which is on.
    if (const auto stamp = readInteger(registry, StampValue))
        settings.stamp = *stamp != 0;
    if (const auto encoder = readString(registry, EncoderValue))
        if (const auto kind = encoderOf(*encoder))
            settings.compression.kind = *kind;
    // Out of range is ignored, not clamped: 0 or 101 leaves the default quality.
    if (const auto quality = readInteger(registry, QualityValue);
        quality && *quality >= 1 && *quality <= 100)
        settings.compression.quality = *quality;
    // 0 is valid here and means the rate as captured, so the lower bound differs from that of
    // quality.
    if (const auto rate = readInteger(registry, PlaybackRateValue);
        rate && *rate >= 0 && *rate <= DriverSettings::MaxPlaybackRate)
        settings.playbackRate = *rate;
    // Looks up only the ids the driver offers now; values stored for other controls stay in the
    // registry unread.
    for (const PictureControl& control : offered)
        if (const auto value = readInteger(registry, controlValueName(control.id)))
            settings.controls[control.id] = *value;
    return settings;
}

Result DriverSettingsStore::save(const DriverDescription& driver, const DriverSettings& settings,
                                 win::SettingsMerge* merge)
{
    try {
        // One rewrite of the settings file for the whole store, its key included.
        win::RegistryHive::Batch batch(win::RegistryHive::currentUser());
        vcl::TRegistry registry(KEY_ALL_ACCESS);
        const std::string key = std::string(RootKey) + "\\" + keyOf(driver);
        const std::string cannotCreate = "Cannot save the settings of \"" + driver.name +
                                         "\": cannot create the registry key HKEY_CURRENT_USER" +
                                         key;
        if (!registry.OpenKey(key, true))
            return Result::failure(cannotCreate);
        const std::vector<StoredValue> values = storedValues(settings);
        const win::SettingsMerge::Values merged = mergeValues(values);
        win::SettingsMerge::Outcome outcome;
        // The merge chooses which names to write; without one, every value is written.
        if (merge != nullptr)
            outcome = merge->merge(merged);
        else
            for (const auto& [name, text] : merged)
                outcome.write.push_back(name);
        // Walks both lists once, which relies on outcome.write keeping the order of values. If
        // values are Width, Height, Stamp and write is Height, Stamp, Width is skipped and the
        // other two are written. A name out of order would hold next in place, and the values
        // after it would be skipped.
        auto next = outcome.write.begin();
        for (const StoredValue& value : values) {
            if (next == outcome.write.end() || *next != value.name)
                continue;
            ++next;
            if (value.number)
                registry.WriteInteger(value.name, *value.number);
            else
                registry.WriteString(value.name, value.text);
        }
        // Write failures can surface only here, so the message is chosen from what the batch tried
        // first: creating the key, or else setting a value.
        if (!batch.commit())
            return Result::failure(!batch.firstCreatedKey().empty()
                                       ? cannotCreate
                                       : "Cannot save the settings of \"" + driver.name + "\": " +
                                             vcl::Format("Failed to set data for '%s'",
                                                         batch.firstValueName().c_str()));
        // Only after a successful commit, so that a failed save is not remembered by the merge as
        // done.
        if (merge != nullptr) {
            merge->saved(merged, outcome);
            merge->report(outcome, "Settings of \"" + driver.name + "\"");
        }
        return Result::success();
    } catch (const vcl::Exception& e) {
        // Registry exceptions become a failed Result, so callers have one kind of error to handle.
        return Result::failure("Cannot save the settings of \"" + driver.name +
                               "\": " + e.Message());
    }
}

} // namespace avicap
