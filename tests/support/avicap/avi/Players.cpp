// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/avicap/avi/Players.h"

#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/base/TestFrames.h"
#include "support/vcl/TempFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

namespace testing_support {

namespace {

struct Output
{
    bool ran = false;
    QString out;
    QString err;
};

// ran needs an end within 120 s, a normal exit and code 0; a program that cannot be started fails
// the first of these. The output is read in either case, so complaints are there for a failed run
// as well. A process still running then is killed as it goes out of scope.
Output run(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    Output output;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    output.ran = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
                 process.exitCode() == 0;
    output.out = QString::fromUtf8(process.readAllStandardOutput());
    output.err = QString::fromUtf8(process.readAllStandardError());
    return output;
}

// The default for ignored has an empty pattern, which would match each line; it is therefore
// tested for emptiness first and means that nothing is ignored.
std::string linesMatching(const QString& text, const QRegularExpression& wanted,
                          const QRegularExpression& ignored = QRegularExpression())
{
    std::string lines;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        if (wanted.match(line).hasMatch() &&
            (ignored.pattern().isEmpty() || !ignored.match(line).hasMatch()))
            lines += line.trimmed().toStdString() + "\n";
    return lines;
}

} // namespace

PlayerRun discoverWithGStreamer(const std::string& path)
{
    PlayerRun result;
    const Output o = run("gst-discoverer-1.0", {QString::fromStdString(path)});
    result.ran = o.ran;
    // Hours, minutes, seconds and the digits of the fraction. The fraction is read as "0." plus
    // its digits, so its length does not matter.
    const auto duration = QRegularExpression(R"(Duration: (\d+):(\d+):(\d+)\.(\d+))").match(o.out);
    const auto rate = QRegularExpression(R"(Frame rate: (\d+)/(\d+))").match(o.out);
    // Without both values, or with a rate over 0, frames stays -1.
    if (duration.hasMatch() && rate.hasMatch() && rate.captured(2).toLongLong() > 0) {
        const double seconds =
            duration.captured(1).toDouble() * 3600 + duration.captured(2).toDouble() * 60 +
            duration.captured(3).toDouble() + ("0." + duration.captured(4)).toDouble();
        // 0:00:02.500000000 at 30/1 gives 2.5 * 30 = 75. Rounding, not truncating, keeps a
        // duration cut to whole nanoseconds from losing a frame: 0.033333333 s at 30/1 is a hair
        // under 1.
        result.frames =
            std::llround(seconds * rate.captured(1).toDouble() / rate.captured(2).toDouble());
    }
    result.complaints =
        linesMatching(o.out + o.err, QRegularExpression("(?i)warning|error|missing"));
    return result;
}

PlayerRun decodeWithGStreamer(const std::string& path)
{
    PlayerRun result;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The reading elements only: the pipeline itself warns of its start-up in any case.
    environment.insert("GST_DEBUG", "avidemux:2,riff:2,jpegdec:2");
    // Colour codes would stand right beside the level names and could keep the \b in the pattern
    // below from matching.
    environment.insert("GST_DEBUG_NO_COLOR", "1");
    // The count rests on these options: with -v and silent=false the sink reports each buffer it
    // takes in a line of its own, naming "fakesink0" and "chain". sync=false lets it take them as
    // fast as they are decoded instead of at their time stamps.
    const Output o =
        run("gst-launch-1.0",
            {"-v", "filesrc", "location=" + QString::fromStdString(path), "!", "avidemux", "!",
             "jpegdec", "!", "fakesink", "sync=false", "silent=false"},
            environment);
    result.ran = o.ran;
    // From here on 0 means that no buffer reached the sink, unlike the default of -1.
    result.frames = 0;
    for (const QString& line : o.out.split('\n'))
        if (line.contains("fakesink0") && line.contains("chain"))
            ++result.frames;
    result.complaints =
        linesMatching(o.out + o.err, QRegularExpression(R"(\b(WARN|ERROR)\b|^ERROR:|WARNING:)"));
    return result;
}

PlayerRun playWithVlc(const std::string& path)
{
    PlayerRun result;
    // A folder nobody may read, for the copy, VLC's home and the pictures it shows.
    TempFolder folder;
    namespace fs = std::filesystem;
    std::error_code error;
    // As root, VLC runs under another user id, which must be able to enter this folder and write
    // to it.
    fs::permissions(folder.path(), fs::perms::all, error);
    const std::string copy = folder / "recording.avi";
    const std::string scenes = folder.mkdir("scenes");
    fs::copy_file(path, copy, error);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                    error);
    // The scene filter writes its pictures here, under that same user id.
    fs::permissions(scenes, fs::perms::all, error);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the settings of the user who runs the tests out of the run; without a display or
    // session bus, VLC cannot reach that user's desktop either.
    environment.insert("HOME", QString::fromStdString(folder.path()));
    environment.remove("DISPLAY");
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    // Faster than real time, but at most about 64 pictures a second: faster, on a busy machine,
    // VLC drops pictures even when told not to.
    double rate = 32;
    // 2/1 gives 64 / 2 = 32 times real time, 30/1 about 2.13; 100/1 would give 0.64 and is raised
    // to 1. With no usable frame rate the 32 above stays.
    const auto fps = QRegularExpression(R"(^(\d+)/(\d+)$)")
                         .match(QString::fromStdString(probeVideo(path).frameRate));
    if (fps.hasMatch() && fps.captured(1).toDouble() > 0)
        rate = std::clamp(64 * fps.captured(2).toDouble() / fps.captured(1).toDouble(), 1.0, 32.0);
    QStringList arguments = {
        "-I", "dummy", "--vout=dummy", "--aout=dummy", "--play-and-exit", "--verbose=1",
        "--no-drop-late-frames", "--no-skip-frames", "--rate=" + QString::number(rate, 'f', 2),
        // The scene filter keeps each picture shown.
        "--video-filter=scene", "--scene-ratio=1", "--scene-format=png",
        "--scene-path=" + QString::fromStdString(scenes), QString::fromStdString(copy)};
    QString program = "cvlc";
    // setpriv wants its own options first, then the program and that program's arguments. So cvlc
    // is put before its arguments, the options before both, and setpriv becomes the program to
    // start.
    if (::geteuid() == 0) {
        arguments.prepend(program);
        arguments = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + arguments;
        program = "setpriv";
    }
    const Output o = run(program, arguments, environment);
    result.ran = o.ran;
    // The scene filter stores the first picture twice: distinct pictures are the frames shown.
    std::set<QByteArray> pictures;
    // The set holds hashes of whole files, so pictures with the same bytes count once wherever
    // they come in the recording. The count equals the frames shown only if the recording's frames
    // differ from one another.
    for (const QString& name : QDir(QString::fromStdString(scenes)).entryList(QDir::Files)) {
        QFile file(QString::fromStdString(scenes) + "/" + name);
        if (file.open(QIODevice::ReadOnly))
            pictures.insert(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5));
    }
    result.frames = static_cast<long long>(pictures.size());
    // What its readers say of the file; the rest is of its interfaces and filters here.
    result.complaints =
        linesMatching(o.out + o.err, QRegularExpression(" (demux|decoder) (warning|error): "));
    return result;
}

// mpv encodes what it decodes into a second file, and the frames are counted in that file. The
// messages are held down to warnings, so whatever line is left counts as a complaint.
PlayerRun decodeWithMpv(const std::string& path)
{
    PlayerRun result;
    TempFolder folder;
    const std::string out = folder / "decoded.nut";
    const Output o =
        run("mpv", {"--no-config", "--msg-level=all=warn", "--o=" + QString::fromStdString(out),
                    "--of=nut", "--ovc=mjpeg", QString::fromStdString(path)});
    result.ran = o.ran;
    result.frames = probeVideo(out).readFrames;
    result.complaints = linesMatching(o.out + o.err, QRegularExpression("."));
    return result;
}

// Runs in three steps: wait for mpv's message, let the caller write on, wait for mpv to end. What
// mpv says is gathered in one string throughout, as the message may arrive in pieces.
PlayerRun decodeGrowingWithMpv(const std::string& path, const std::function<void()>& whileFollowed)
{
    PlayerRun result;
    TempFolder folder;
    const std::string out = folder / "decoded.nut";
    QProcess process;
    // mpv writes its messages to stdout.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("mpv",
                  {"--no-config", "--msg-level=all=warn", "--o=" + QString::fromStdString(out),
                   "--of=nut", "--ovc=mjpeg", QString::fromStdString(path)});
    const QString following = "File is apparently being appended to";
    QString said;
    QElapsedTimer waited;
    waited.start();
    // Ends when the message is there, when mpv has quit, or after 20 s. The short wait inside lets
    // the last two be looked at about ten times a second.
    while (!said.contains(following) && process.state() != QProcess::NotRunning &&
           waited.elapsed() < 20000) {
        process.waitForReadyRead(100);
        said += QString::fromUtf8(process.readAll());
    }
    const bool followed = said.contains(following);
    // Called on this thread, so nothing is read from mpv until it returns; what mpv says meanwhile
    // is picked up by the last read below.
    if (followed)
        whileFollowed();
    // mpv gets 60 s to end by itself. A killed process does not count as a normal exit, so ran is
    // then false.
    if (!process.waitForFinished(60000))
        process.kill();
    // After a kill the process still has to be waited for, or its exit status would not be settled
    // when it is read below.
    process.waitForFinished();
    said += QString::fromUtf8(process.readAll());
    result.ran =
        followed && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    result.frames = probeVideo(out).readFrames;
    // The message that mpv follows the file is printed as a warning but is wanted here, so it is
    // no complaint.
    result.complaints = linesMatching(said, QRegularExpression("."), QRegularExpression(following));
    return result;
}

PlayerRun readWithMediaInfo(const std::string& path)
{
    PlayerRun result;
    const Output o =
        run("mediainfo", {"--Output=Video;%FrameCount% %Duration%", QString::fromStdString(path)});
    result.ran = o.ran;
    // Takes "75 2500" as well as "75 2500.000"; the fraction of a millisecond is dropped. If
    // either number is missing, frames and durationMs both stay -1.
    const auto counted = QRegularExpression(R"(^(\d+) (\d+)(\.\d+)?\s*$)").match(o.out);
    if (counted.hasMatch()) {
        result.frames = counted.captured(1).toLongLong();
        result.durationMs = counted.captured(2).toLongLong();
    }
    result.complaints = linesMatching(o.err, QRegularExpression("."));
    return result;
}

std::vector<std::uint8_t> firstFrameRgb24WithMpv(const std::string& path)
{
    TempFolder folder;
    const std::string out = folder / "first.png";
    if (!run("mpv", {"--no-config", "--really-quiet", "--frames=1",
                     "--o=" + QString::fromStdString(out), QString::fromStdString(path)})
             .ran)
        return {};
    // An image that cannot be loaded is null and has no rows, so this gives an empty vector too.
    return rgb24Rows(QImage(QString::fromStdString(out)));
}

} // namespace testing_support
