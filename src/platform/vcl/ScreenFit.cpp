// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vcl {

namespace {

// The position of a span of the given length that starts at start, moved into [low, high).
int fitSpan(int start, int length, int low, int high)
{
    // A span that is too long starts at low, which keeps its left or top end visible. The test
    // also protects clamp, whose upper bound must not be below its lower one.
    if (length >= high - low)
        return low;
    // With length 400 in [0, 1920), a start of 1800 becomes 1520 and a start of -50 becomes 0.
    return std::clamp(start, low, high - length);
}

} // namespace

QRect FitOnScreen(const QRect& outer, const QSize& minimum, const QRect& available)
{
    if (!available.isValid())
        return outer;
    // The minimum is applied last, so it wins over the available size.
    const int width = std::max(std::min(outer.width(), available.width()), minimum.width());
    const int height = std::max(std::min(outer.height(), available.height()), minimum.height());
    return QRect(
        fitSpan(outer.left(), width, available.left(), available.left() + available.width()),
        fitSpan(outer.top(), height, available.top(), available.top() + available.height()), width,
        height);
}

QRect AvailableAreaFor(const QRect& outer)
{
    const QScreen* best = nullptr;
    long long bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(outer);
        const long long area = static_cast<long long>(common.width()) * common.height();
        // The strict comparison keeps the first screen listed when two overlap outer equally.
        if (!common.isEmpty() && area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (best == nullptr)
        best = QGuiApplication::primaryScreen();
    return best != nullptr ? best->availableGeometry() : QRect();
}

} // namespace vcl
