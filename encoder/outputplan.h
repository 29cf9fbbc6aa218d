// Planning a task's output: the option text read, the container and the encoders chosen and
// every value checked before anything is written.
#pragma once

#include "encoder/ffoptions.h"
#include "platform/result.h"

#include <QByteArray>
#include <QString>

struct AVCodec;
struct AVOutputFormat;

struct TFFOutputPlan
{
    TFFOutputSettings Settings;
    const AVOutputFormat* Format = nullptr;
    const AVCodec* VideoEnc = nullptr; // null: no video in the output
    const AVCodec* AudioEnc = nullptr; // null: no audio in the output
};

// The output of an input (named inputName, with a video and/or an audio stream that can be
// decoded) into fileName with the given option text; fails with the reason it cannot be made.
vantelo::Result<TFFOutputPlan> ffPlanOutput(const QString& inputName, bool hasVideo, bool hasAudio,
                                            const QString& fileName, const QByteArray& options);
