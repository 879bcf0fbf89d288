// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The texts of V4L2 failures: the call, the node and the cause, as in
// "VIDIOC_DQBUF on /dev/video0: No such device".

#include <string>

namespace avicap {

// "VIDIOC_DQBUF" for the requests the driver makes, else the request number in hex.
std::string v4l2RequestName(unsigned long request);

std::string v4l2CallError(const std::string& call, const std::string& path, int errnoValue);

// A NUL-padded text field of a V4L2 record, which need not end in a NUL when it is full.
std::string v4l2FixedText(const unsigned char* text, std::size_t size);

// Cuts a text read from a device to the bytes a driver description may hold.
std::string v4l2Truncated(std::string text, std::size_t maxBytes = 79);

} // namespace avicap
