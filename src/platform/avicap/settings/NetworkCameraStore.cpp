// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/settings/NetworkCameraStore.h"

#include "platform/avicap/settings/DriverSettingsStore.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/TRegistry.h"
#include "platform/win/AsciiText.h"
#include "platform/win/RegistryHive.h"
#include "platform/win/services/EventLog.h"

#include <QUrl>

#include <algorithm>
#include <optional>

namespace avicap {

namespace {

// The service's key holds only driver keys; these values beside them cannot meet a driver's.
constexpr const char* CountValue = "Network cameras";
constexpr const char* NameField = "Name";
constexpr const char* UrlField = "URL";
constexpr const char* UserField = "User";
constexpr const char* PasswordField = "Password";
constexpr const char* TransportField = "Transport";
constexpr const char* SnapshotField = "Snapshot";
constexpr const char* SelfSignedField = "AcceptSelfSigned";
// Must list every field that save writes, since the values of removed cameras are deleted by this
// table.
constexpr const char* Fields[] = {NameField,      UrlField,      UserField,      PasswordField,
                                  TransportField, SnapshotField, SelfSignedField};

// More would be a hand-edited file: the driver list has ten places.
constexpr int MostStored = 100;

// Numbers start at 1: the second camera's address is kept in "Network camera 2 URL".
std::string valueName(int number, const char* field)
{
    return "Network camera " + std::to_string(number) + " " + field;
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

// Names as the registry's keys compare them: the driver's settings are kept under its name.
bool sameName(const std::string& a, const std::string& b)
{
    // Going through keyOf makes "A\B" and "A/B" one name, as both would keep their settings under
    // "A/B".
    return win::sameAsciiText(DriverSettingsStore::keyOf({a, {}, false}),
                              DriverSettingsStore::keyOf({b, {}, false}));
}

bool isNetworkScheme(const QString& scheme)
{
    // QUrl gives the scheme in lower case, so a URL typed with RTSP in capitals passes too.
    return scheme == "rtsp" || scheme == "rtsps" || scheme == "http" || scheme == "https";
}

} // namespace

// Returns the first reason found, name before URL. The camera itself must not be among others, or
// it would be refused for its own name.
std::string NetworkCameraStore::problem(const NetworkCamera& camera,
                                        const std::vector<NetworkCamera>& others)
{
    if (camera.name.empty())
        return "The camera needs a name.";
    // Counts bytes, not characters: forty letters of two UTF-8 bytes each make 80 and are refused.
    if (camera.name.size() > NameLimit)
        return "The name is longer than " + std::to_string(NameLimit) + " bytes.";
    // Without the unsigned cast, the bytes of non-ASCII letters would be negative where char is
    // signed, fall below 0x20 and be refused as control characters.
    if (std::any_of(camera.name.begin(), camera.name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return "The name holds a control character.";
    const QByteArray name = QByteArray::fromStdString(camera.name);
    // Decoding replaces malformed bytes with U+FFFD, so only valid text survives the round trip
    // unchanged; a lone 0xFF comes back as three other bytes.
    if (QString::fromUtf8(name).toUtf8() != name)
        return "The name is not UTF-8 text.";
    if (sameName(camera.name, "Test Pattern"))
        return "\"Test Pattern\" is the built-in driver's name.";
    for (const NetworkCamera& other : others)
        if (sameName(camera.name, other.name))
            return "Another driver is named \"" + other.name + "\".";
    return urlProblem(camera);
}

std::string NetworkCameraStore::urlProblem(const NetworkCamera& camera)
{
    const QUrl url(QString::fromStdString(camera.url), QUrl::StrictMode);
    // Tested ahead of isValid, because an empty QUrl is invalid too and would get the vaguer
    // message.
    if (camera.url.empty())
        return "The camera needs a URL.";
    if (!url.isValid()) {
        // Qt's text goes on to quote the URL, its password included: only the reason is told.
        const QString reason = url.errorString().section(QStringLiteral("; source was"), 0, 0);
        return "The URL cannot be read: " + reason.toStdString();
    }
    if (!isNetworkScheme(url.scheme()))
        return "The URL must begin with rtsp://, rtsps://, http:// or https://.";
    if (url.host().isEmpty())
        return "The URL names no host.";
    // The prefix covers https as well; the scheme test above has already ruled out anything else
    // beginning so.
    if (camera.snapshot && !url.scheme().startsWith("http"))
        return "Snapshots are read over http:// or https:// only.";
    return {};
}

NetworkCamera NetworkCameraStore::withCredentialsBeside(NetworkCamera camera)
{
    QUrl url(QString::fromStdString(camera.url), QUrl::StrictMode);
    // An unreadable URL is returned untouched, leaving it to urlProblem to tell why.
    if (!url.isValid() || (url.userName().isEmpty() && url.password().isEmpty()))
        return camera;
    // The pair is taken together or not at all: with only a user beside the URL, the URL's
    // password is dropped, not joined to that user.
    if (camera.user.empty() && camera.password.empty()) {
        // Decoded, because beside the URL the text stands for itself: p%40ss becomes p@ss.
        camera.user = url.userName(QUrl::FullyDecoded).toStdString();
        camera.password = url.password(QUrl::FullyDecoded).toStdString();
    }
    // Removed in either case, even when the credentials beside the URL won.
    url.setUserInfo({});
    camera.url = url.toString(QUrl::FullyEncoded).toStdString();
    return camera;
}

std::vector<NetworkCamera> NetworkCameraStore::load()
{
    std::vector<NetworkCamera> cameras;
    vcl::TRegistry registry(KEY_READ);
    if (!registry.OpenKeyReadOnly(DriverSettingsStore::RootKey))
        return cameras;
    // Bounds the loop whatever the file says: -3 reads as 0 and 5000 as 100.
    const int count = std::clamp(readInteger(registry, CountValue).value_or(0), 0, MostStored);
    for (int number = 1; number <= count; ++number) {
        NetworkCamera camera;
        camera.name = readString(registry, valueName(number, NameField)).value_or("");
        camera.url = readString(registry, valueName(number, UrlField)).value_or("");
        camera.user = readString(registry, valueName(number, UserField)).value_or("");
        camera.password = readString(registry, valueName(number, PasswordField)).value_or("");
        // Anything but exactly "UDP", a missing value included, keeps the default transport.
        if (readString(registry, valueName(number, TransportField)).value_or("") == "UDP")
            camera.transport = NetworkCamera::Transport::Udp;
        camera.snapshot = readInteger(registry, valueName(number, SnapshotField)).value_or(0) != 0;
        camera.acceptSelfSigned =
            readInteger(registry, valueName(number, SelfSignedField)).value_or(0) != 0;
        // Comes before the check and the list, so a URL edited by hand to hold credentials is
        // split here as well.
        camera = withCredentialsBeside(std::move(camera));
        // Compared with the cameras accepted so far, so the first of two with one name is kept.
        if (const std::string wrong = problem(camera, cameras); !wrong.empty()) {
            qCWarning(lcSettings).noquote()
                << "Network camera" << number << "of the settings is left out:" << wrong.c_str();
            // Later cameras move up: if the second of three is left out, the third becomes second
            // in the list, while the log gives its number in the file.
            continue;
        }
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

// Rewrites the entries from number 1 up and then clears the leftovers. Entries are not checked
// with problem here; load does that when reading them back.
Result NetworkCameraStore::save(const std::vector<NetworkCamera>& cameras)
{
    const std::string cannotSave = "Cannot save the network cameras";
    try {
        win::RegistryHive::Batch batch(win::RegistryHive::currentUser());
        vcl::TRegistry registry(KEY_ALL_ACCESS);
        if (!registry.OpenKey(DriverSettingsStore::RootKey, true))
            return Result::failure(cannotSave +
                                   ": cannot create the registry key "
                                   "HKEY_CURRENT_USER" +
                                   DriverSettingsStore::RootKey);
        // Read before CountValue is overwritten below, as it tells how far the old entries reach:
        // with 3 before and 1 now, numbers 2 and 3 are cleared.
        const int before = std::clamp(readInteger(registry, CountValue).value_or(0), 0, MostStored);
        int number = 0;
        for (const NetworkCamera& each : cameras) {
            const NetworkCamera camera = withCredentialsBeside(each);
            ++number;
            registry.WriteString(valueName(number, NameField), camera.name);
            registry.WriteString(valueName(number, UrlField), camera.url);
            auto optionalText = [&](const char* field, const std::string& text) {
                // Numbers are positions, so another camera may have had this one before; deleting
                // the empty field keeps its user or password from passing to the camera now here.
                if (!text.empty())
                    registry.WriteString(valueName(number, field), text);
                else
                    registry.DeleteValue(valueName(number, field));
            };
            optionalText(UserField, camera.user);
            optionalText(PasswordField, camera.password);
            registry.WriteString(valueName(number, TransportField),
                                 camera.transport == NetworkCamera::Transport::Udp ? "UDP" : "TCP");
            registry.WriteInteger(valueName(number, SnapshotField), camera.snapshot ? 1 : 0);
            registry.WriteInteger(valueName(number, SelfSignedField),
                                  camera.acceptSelfSigned ? 1 : 0);
        }
        // A removed camera leaves nothing behind, its password least of all.
        for (int gone = number + 1; gone <= before; ++gone)
            for (const char* field : Fields)
                registry.DeleteValue(valueName(gone, field));
        registry.WriteInteger(CountValue, number);
        // Success depends on the commit, not on the single writes above.
        if (Result committed = batch.commit(); !committed)
            return Result::failure(cannotSave + ": " + committed.error());
        return Result::success();
    } catch (const vcl::Exception& e) {
        return Result::failure(cannotSave + ": " + e.Message());
    }
}

} // namespace avicap
