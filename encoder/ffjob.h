// The inside of the encoder component: a task, and the job that converts one task as a
// pipeline of threads (one demuxer, and per output stream a decoder, a filter and an encoder).
#pragma once

#include "encoder/ffencoder.h"
#include "encoder/ffoptions.h"
#include "encoder/ffpartial.h"
#include "encoder/stagequeue.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
}

// One conversion: an opened input and, once SetOutput has accepted it, the output plan.
struct TFFTask
{
    int Index = 0;
    QString InputName;
    AVFormatContext* Input = nullptr;
    int VideoIn = -1, AudioIn = -1; // best streams of the input, -1 when absent
    bool HasOutput = false;
    QString OutputName;
    TFFOutputSettings Settings;
    const AVOutputFormat* OutFormat = nullptr;
    const AVCodec* VideoEnc = nullptr; // null: no video in the output
    const AVCodec* AudioEnc = nullptr; // null: no audio in the output
    ~TFFTask() { avformat_close_input(&Input); }
};

// Raised inside a job when Break() has been called.
struct TBrokenOff
{};

// "file:" and the name, so that names with a colon are not read as a protocol.
QByteArray ffFileUrl(const QString& path);
// The message, FFmpeg's text of err and the last error line FFmpeg logged.
QString ffWithLogDetail(const QString& message, int err);
[[noreturn]] void ffRaise(const QString& message);

using TPacketQueue = TStageQueue<AVPacket, av_packet_free>;
using TFrameQueue = TStageQueue<AVFrame, av_frame_free>;

// Room between the stages: enough to keep each stage busy while the next one catches up, small
// enough that a long file never piles up in memory.
constexpr size_t kPacketRoom = 32;
constexpr size_t kVideoFrameRoom = 2;
constexpr size_t kAudioFrameRoom = 32;

// Raised inside a stage when the pipeline is being stopped (by Break or by another stage's error).
struct TStopped
{};

// One output stream: its decoder, filter graph and encoder, each run as a stage of its own.
//   demuxer -> Packets -> decoder -> Decoded -> filters -> Filtered -> encoder -> muxer
struct TStreamCtx
{
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    AVStream* InSt = nullptr;
    AVCodecContext* Dec = nullptr;
    AVCodecContext* Enc = nullptr;
    const AVCodec* Codec = nullptr;
    AVFilterGraph* Graph = nullptr;
    AVFilterContext* Src = nullptr;
    AVFilterContext* Sink = nullptr;
    AVStream* OutSt = nullptr;
    AVRational SrcTb{0, 1};
    AVRational Rate{0, 0};   // video frame rate of the output, when known
    int64_t StartOffset = 0; // subtracted from input timestamps, stream time base
    int64_t NextAudioPts = AV_NOPTS_VALUE;
    std::atomic<int64_t> EndPts{AV_NOPTS_VALUE}; // end of the last decoded frame, source time base
    std::atomic<bool> Done{false};               // no more frames wanted (end of -t)
    bool VariableRate = false;             // the container keeps each frame's time: frames are dropped, never repeated
    int64_t LastVideoPts = AV_NOPTS_VALUE; // encoder time base
    int64_t InputEnd = AV_NOPTS_VALUE;     // end of the last packet read, microseconds from the input's start

    std::unique_ptr<TPacketQueue> Packets;
    std::unique_ptr<TFrameQueue> Decoded, Filtered;

    ~TStreamCtx()
    {
        avfilter_graph_free(&Graph);
        avcodec_free_context(&Dec);
        avcodec_free_context(&Enc);
    }
};

class TFFJob
{
public:
    TFFJob(TFFTask& task, std::atomic<bool>& abort, std::function<void(const TProgressInfo&)> progress);
    ~TFFJob();
    void Run();

private:
    // the job's life: threads, stop, first error, progress, the input's end (ffjob.cpp)
    static int interruptCallback(void* opaque);
    void checkAbort();
    // inside a stage: leave quietly when the pipeline is being stopped
    void checkStop();
    void check(int ret, const QString& what);
    // Stops every stage: the queues wake whoever waits on them, reads and writes are interrupted.
    void stopAll();
    void joinAll();
    void startStage(std::function<void()> body);
    // The first error of a stage ends the task; the other stages are stopped.
    void failWith(const QString& message);
    void openOutputContext();
    void writeHeader();
    // An input that ends well before its stated length is damaged or cut short; so is one that
    // could not be read to its end. Only lengths the file states count, and only those of the
    // streams the output reads: a stream's own duration, or the container's when the output reads
    // every audio and video stream of the input (the container lasts as long as its longest
    // stream). A length the demuxer estimated from the bit rate states nothing.
    void checkInputEnd();
    void maybeReport();
    void report();

    // setting the streams up and the stage bodies (ffstages.cpp)
    void addStream(int inIndex, const AVCodec* codec);
    void configureGraph(TStreamCtx& sc, const char* srcName, const QByteArray& srcArgs, const char* sinkName,
                        const QByteArray& chain);
    void buildVideoFilters(TStreamCtx& sc);
    void buildAudioFilters(TStreamCtx& sc);
    void openEncoder(TStreamCtx& sc);
    static AVPacket* newPacket();
    static AVFrame* newFrame();
    // Reads the input and hands each packet to its stream's decoder.
    void demuxStage();
    // Decodes the stream's packets into frames for the filters.
    void decodeStage(TStreamCtx& sc);
    // Sends one packet (null: the end) and passes the frames on. False when the filters want no more.
    bool decode(TStreamCtx& sc, AVPacket* pkt, AVFrame* frame);
    // Runs the decoded frames through the stream's filter graph.
    void filterStage(TStreamCtx& sc);
    void pullFilter(TStreamCtx& sc, AVFrame* filtered);
    // Encodes the filtered frames and hands the packets to the muxer.
    void encodeStage(TStreamCtx& sc);
    void encode(TStreamCtx& sc, AVFrame* frame, AVPacket* pkt);

    TFFTask& m_task;
    std::atomic<bool>& m_abort;      // Break() of the component
    std::atomic<bool> m_stop{false}; // the stages are to stop (break or error)
    std::function<void(const TProgressInfo&)> m_progress;
    AVFormatContext* m_out = nullptr;
    std::vector<std::unique_ptr<TStreamCtx>> m_streams;
    std::map<int, TStreamCtx*> m_byInput;
    std::vector<std::thread> m_stages;
    std::mutex m_stateLock; // guards m_runningStages and m_error
    std::condition_variable m_stateChanged;
    int m_runningStages = 0;
    QString m_error;
    std::mutex m_muxLock;      // the muxer and the output file
    bool m_inputEnded = false; // the demuxer reached the end of the input or a read error
    int m_readError = 0;
    QString m_readErrorText;
    TFFPartialFile m_partial;
    int64_t m_total = 0;
    std::atomic<int64_t> m_position{0};
    int64_t m_currentSize = 0;
    std::atomic<int64_t> m_frames{0};
    std::atomic<float> m_quality{0};
    std::chrono::steady_clock::time_point m_started, m_lastReport;
};
