// The encoder component: converts media files with the FFmpeg libraries, in process, on a
// background thread of its own, and reports progress and the end of each task on the thread
// the component lives on.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

struct TInputOptions
{
    QString FileName;
    QByteArray Options;
    QByteArray Presets;
    qint32 Tag = 0;
    void* Data = nullptr;
};

struct TOutputOptions
{
    QString FileName;
    QByteArray Options; // FFmpeg command-line options for the output file
    QByteArray Presets;
    bool AudioInputHook = false, AudioOutputHook = false, VideoInputHook = false, VideoOutputHook = false;
    qint32 VideoHookBitsPixel = 32;
    bool FrameInputHook = false, FrameOutputHook = false, Join = false;
    qint32 Tag = 0;
    void* Data = nullptr;
};

struct TProgressInfo
{
    qint32 TaskIndex = 0, FileIndex = 0, FrameNumber = 0, FPS = 0;
    float Quality = 0, BitRate = 0;                // BitRate in kbit/s
    qint64 CurrentSize = 0;                        // bytes written so far
    qint64 CurrentDuration = 0, TotalDuration = 0; // microseconds
};

struct TTerminateInfo
{
    qint32 TaskIndex = 0;
    bool Finished = false;
    bool Exception = false;
    QString ExceptionMsg;
};

class EFFmpegError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct TFFTask;

class TFFEncoder : public QObject
{
    Q_OBJECT
public:
    explicit TFFEncoder(QObject* owner = nullptr);
    ~TFFEncoder() override;

    QString Name() const;
    void SetName(const QString& name);

    std::function<void(TFFEncoder* Sender, TProgressInfo* ProgressInfo)> OnProgress;
    std::function<void(TFFEncoder* Sender, const TTerminateInfo& TerminateInfo)> OnTerminate;

    static bool AVLibLoaded();
    static bool LoadAVLib(const QString& folder);
    static void UnloadAVLib();
    static QString AVLibFolder();

    void InitInputOptions(TInputOptions* Options);
    void InitOutputOptions(TOutputOptions* Options);

    int AddTask(const QString& FileName, const TInputOptions* Options = nullptr);
    int SetOutput(int TaskIndex, const QString& FileName, const TOutputOptions* Options);
    void RemoveTask(int TaskIndex);

    bool Start(int ThreadCount);
    void Break();
    bool IsRunning() const;
    QString LastError() const;

private:
    int fail(const QString& message);
    void run(std::vector<std::unique_ptr<TFFTask>> tasks);
    void postProgress(const TProgressInfo& info);
    void postTerminate(const TTerminateInfo& info);

    std::vector<std::unique_ptr<TFFTask>> m_tasks; // waiting tasks, owned here until Start
    int m_nextIndex = 0;
    QString m_lastError;
    QString m_runName;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_abort{false};
};
