// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What `lapsecam export` is asked to make: the frames of a span of time, from the hourly
// recordings of a folder, into one video file.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

enum class ExportKind {
    H264,    // .mp4: decoded and encoded anew as H.264, yuv420p
    CopyMkv, // .mkv: the Motion JPEG frames as they are
    CopyAvi, // .avi: the same
};

struct ExportRequest
{
    std::string folder;                              // empty: the folder of the settings
    std::optional<std::string> profile;              // the settings of another profile
    std::chrono::system_clock::time_point from, to;  // [from, to)
    std::string fromText, toText;                    // as typed, for messages
    int fps = 30;                                    // the time-lapse's own rate
    std::uint32_t every = 0;                         // keep every Nth frame; 0: not given
    std::optional<std::chrono::milliseconds> length; // pick every so that it lasts about this
    std::string output;
    ExportKind kind = ExportKind::H264;
};
