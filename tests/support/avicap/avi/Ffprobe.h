// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reads an AVI file back the way a user's player would: ffprobe counts the frames it can decode
// and reports the stream headers; libavformat hands over the packets as stored.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct ProbedVideo
{
    bool ok = false;
    std::string error; // ffprobe's complaint when it could not read the file
    std::string codecName;
    int width = 0;
    int height = 0;
    std::string frameRate;       // r_frame_rate, e.g. "2/1"
    long long headerFrames = -1; // nb_frames: what the header says; -1 with no video
    long long readFrames = -1;   // nb_read_frames: what ffprobe decoded
};

// ffprobe -v error -count_frames -show_streams -of json path
ProbedVideo probeVideo(const std::string& path);

// Every video packet of the file, as libavformat reads it.
std::vector<std::vector<std::uint8_t>> readPackets(const std::string& path);

// The first frame of the file decoded by ffmpeg into packed RGB24 rows, as a player shows it;
// empty when ffmpeg cannot.
std::vector<std::uint8_t> firstFrameRgb24(const std::string& path);

// Runs a command line; true when it exits with 0.
bool runCommand(const std::string& program, const std::vector<std::string>& arguments);

} // namespace testing_support
