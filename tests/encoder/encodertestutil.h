#pragma once

#include "encoder/ffencoder.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

// Loads the libraries once and makes the test media; each test gets a folder of its own.
class EncoderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(TFFEncoder::LoadAVLib(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/Resources/lib")));
        TestMedia::get();
    }
    QString out(const QString& name) const { return dir.path() + "/" + name; }
    QTemporaryDir dir;
};

// A number ffprobe gives as text.
inline double number(const QJsonValue& v)
{
    return v.toString().toDouble();
}

// The reports of a finished run keep their contract: one termination for the task, then one with
// index -1 as the last, all on the main thread.
inline void expectReportContract(const RunResult& r)
{
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.reportsOnMainThread);
    ASSERT_EQ(r.terminations.size(), 2);
    EXPECT_EQ(r.terminations[0].TaskIndex, r.task);
    EXPECT_EQ(r.terminations[1].TaskIndex, -1);
}

// A conversion slow enough to be caught while running.
inline const QByteArray kSlowOptions = " -c:v libx264 -preset veryslow -c:a aac";
