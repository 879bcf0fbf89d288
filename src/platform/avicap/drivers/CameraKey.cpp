// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/CameraKey.h"

#include <QUrl>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace avicap {

// Turns a device path or a URL into one comparable text, so that different spellings of a camera
// give equal keys. Both functions fall back to the text as given when they cannot normalise it.
std::string cameraKeyForDevice(const std::string& path)
{
    struct stat info
    {
    };
    // stat follows links, so a link and the node behind it give the same numbers.
    if (::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode))
        return "v4l2:" + std::to_string(::major(info.st_rdev)) + ":" +
               std::to_string(::minor(info.st_rdev));
    return "v4l2:" + path;
}

std::string cameraKeyForUrl(const std::string& url)
{
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid())
        return "url:" + url;
    parsed.setUserInfo(QString());
    const QString scheme = parsed.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("rtsp") || scheme == QLatin1String("rtsps")
                                ? (scheme == QLatin1String("rtsp") ? 554 : 322)
                            : scheme == QLatin1String("https") ? 443
                            : scheme == QLatin1String("http")  ? 80
                                                               : -1;
    if (parsed.port() == defaultPort)
        parsed.setPort(-1);
    // QUrl lower-cases the scheme and the host itself.
    return "url:" + parsed.toString(QUrl::FullyEncoded).toStdString();
}

} // namespace avicap
