// SPDX-License-Identifier: GPL-2.0-or-later
#include "Ffprobe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

extern "C" {
#include <libavformat/avformat.h>
}

namespace testing_support {

// Examines video files for the tests with tools independent of the code that wrote them: the
// ffprobe and ffmpeg programs, and libavformat for raw packets. Each program gets up to 60 s.
// Failures come back in the result, as an error text, an empty vector or false, so callers must
// check it.
ProbedVideo probeVideo(const std::string& path)
{
    ProbedVideo video;
    QProcess process;
    process.start("ffprobe", {"-v", "error", "-count_frames", "-show_streams", "-of", "json",
                              QString::fromStdString(path)});
    // Also false when the program could not be started.
    if (!process.waitForFinished(60000)) {
        video.error = "ffprobe did not finish";
        return video;
    }
    const QByteArray out = process.readAllStandardOutput();
    video.error = process.readAllStandardError().toStdString();
    // Output that is not JSON gives an empty array, so the loop is skipped and ok is not set.
    const QJsonArray streams = QJsonDocument::fromJson(out).object().value("streams").toArray();
    for (const auto& value : streams) {
        const QJsonObject stream = value.toObject();
        if (stream.value("codec_type").toString() != "video")
            continue;
        // Set only once a video stream is found; an exit code of 0 alone is not enough.
        video.ok = process.exitCode() == 0;
        video.codecName = stream.value("codec_name").toString().toStdString();
        video.width = stream.value("width").toInt();
        video.height = stream.value("height").toInt();
        video.frameRate = stream.value("r_frame_rate").toString().toStdString();
        bool isNumber = false;
        const long long header = stream.value("nb_frames").toString().toLongLong(&isNumber);
        // ffprobe leaves both counts out when they are 0.
        video.headerFrames = isNumber ? header : 0;
        const long long read = stream.value("nb_read_frames").toString().toLongLong(&isNumber);
        video.readFrames = isNumber ? read : 0;
        // Only the first video stream counts.
        break;
    }
    return video;
}

std::vector<std::vector<std::uint8_t>> readPackets(const std::string& path)
{
    std::vector<std::vector<std::uint8_t>> packets;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return packets;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        // Copied before the unref, which releases the packet's data. Packets of all streams are
        // included.
        packets.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return packets;
}

std::vector<std::uint8_t> firstFrameRgb24(const std::string& path)
{
    QProcess process;
    process.start("ffmpeg", {"-v", "error", "-i", QString::fromStdString(path), "-frames:v", "1",
                             "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
    // The exit code means nothing after a crash, so the exit status is checked first.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    const QByteArray out = process.readAllStandardOutput();
    return {out.begin(), out.end()};
}

bool runCommand(const std::string& program, const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const auto& argument : arguments)
        list << QString::fromStdString(argument);
    // No shell is involved, so arguments with spaces need no quoting.
    QProcess process;
    process.start(QString::fromStdString(program), list);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace testing_support
