// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Frames as drivers deliver them, for the writer's tests.

#include "platform/avicap/Frame.h"

namespace testing_support {

// A BGR24 picture whose every byte depends on its position and on seed.
avicap::Frame bgrFrame(int width, int height, int seed);

// A packed YUYV 4:2:2 picture, as many webcams send.
avicap::Frame yuyvFrame(int width, int height, int seed);

// A JPEG picture, as a camera in MJPG mode sends.
avicap::Frame jpegFrame(int width, int height, int seed);

} // namespace testing_support
