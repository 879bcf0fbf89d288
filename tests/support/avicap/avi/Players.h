// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The players people use, run on a recording as the suite's readers: GStreamer (its discoverer,
// and a pipeline that decodes every frame), VLC (played without a window) and mpv (decoding every
// frame into a file) and MediaInfo. Each run tells how many frames the player got and what it
// complained of.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct PlayerRun
{
    bool ran = false;          // the player started and ended by itself
    long long frames = -1;     // frames it decoded or showed
    long long durationMs = -1; // the length it gives, where it gives one
    std::string complaints;    // its warnings and errors, one a line
};

// gst-discoverer-1.0: frames from the duration and the frame rate it reports.
PlayerRun discoverWithGStreamer(const std::string& path);
// filesrc ! avidemux ! jpegdec ! fakesink, warnings on: frames that reached the sink.
PlayerRun decodeWithGStreamer(const std::string& path);
// cvlc -I dummy --vout=dummy --play-and-exit, warnings on: the distinct pictures it showed.
// VLC refuses to run as root; then it runs as nobody on a copy of the file.
PlayerRun playWithVlc(const std::string& path);
// mpv --o: frames it decoded, counted by ffprobe in what it wrote.
PlayerRun decodeWithMpv(const std::string& path);
// mpv --o on a recording still being written. Once mpv says it follows the file as it grows
// ("being appended to"), whileFollowed runs: the caller writes on and stops; mpv ends by itself
// some 2 s after the file stopped growing. ran is false when mpv never said so within 20 s.
PlayerRun decodeGrowingWithMpv(const std::string& path, const std::function<void()>& whileFollowed);
// mediainfo: the frame count it gives the video stream, and its duration in milliseconds.
PlayerRun readWithMediaInfo(const std::string& path);
// The first frame as mpv shows it, in packed RGB24 rows; empty when mpv cannot. Unlike ffmpeg,
// mpv takes an untagged HD picture for Rec. 709.
std::vector<std::uint8_t> firstFrameRgb24WithMpv(const std::string& path);

} // namespace testing_support
