#pragma once

#include "encoder/ffencoder.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Runs a program to its end (generous time limit); returns its exit status, -1 when it
// could not run or did not end.
int runProgram(const QString& program, const QStringList& args, QString* output = nullptr);

// Test media made with the ffmpeg command line once per test program, in a temporary folder.
struct TestMedia
{
    static const TestMedia& get(); // generates on first use
    QString dir;
    QString av;    // 5 s 1280x720 30 fps H.264 + 48 kHz mono AAC, MP4
    QString audio; // 5 s 44.1 kHz mono PCM, WAV
    QString video; // 4 s 640x360 25 fps H.264 only, Matroska
};

// What one conversion run reported.
struct RunResult
{
    int task = -1;
    int setOutput = -1;
    QString error; // LastError() after a failed AddTask/SetOutput
    QList<TTerminateInfo> terminations;
    QList<TProgressInfo> progress;
    bool reportsOnMainThread = true;
    bool timedOut = false;
};

// AddTask + SetOutput + Start on a fresh encoder and waits for the final report.
RunResult convert(const QString& input, const QString& output, const QByteArray& options);

// ffprobe's view of a file: {"streams": [...], "format": {...}}.
QJsonObject probe(const QString& file);
