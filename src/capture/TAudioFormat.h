// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The audio format a capture control holds for recordings with sound.

#include "platform/vcl/Object.h"

#include <cstdint>

// Holds three audio choices that the setters store without any check or notification; a new object
// starts as mono, 8000 Hz, 8 bit. The enumerators are ordinals in one byte, so f8000Hz has the
// value 0 and the figures in the names are labels only.
enum class TChannel : std::uint8_t { Stereo, Mono };
enum class TFrequency : std::uint8_t { f8000Hz, f11025Hz, f22050Hz, f44100Hz };
enum class TResolution : std::uint8_t { r8Bit, r16Bit };

class TAudioFormat : public vcl::TObject
{
public:
    TAudioFormat() = default;

    TChannel Channels() const { return FChannels; }
    void SetChannels(TChannel Value) { FChannels = Value; }
    TFrequency Frequency() const { return FFrequency; }
    void SetFrequency(TFrequency Value) { FFrequency = Value; }
    TResolution Resolution() const { return FResolution; }
    void SetResolution(TResolution Value) { FResolution = Value; }

private:
    TChannel FChannels = TChannel::Mono;
    TFrequency FFrequency = TFrequency::f8000Hz;
    TResolution FResolution = TResolution::r8Bit;
};
