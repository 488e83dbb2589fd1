/*
 * Encodes a sequence of images as H.264 and writes them to a fragmented MP4 file through libav.
 * append converts each image on the calling thread and puts it in a short queue, from which one
 * encoding thread takes, encodes and muxes the frames. Both sides share the queue, the flags, the
 * failure and the completion under one mutex. The expected order is addVideoInput, startWriting,
 * startSession, append for each frame, then finishWriting or cancelWriting. The first failure
 * recorded is kept; later ones do not replace it.
 */
#include "Features/Diagnostics/Video/Encoder/FFmpegIssueDemoVideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QByteArray>
#include <QHash>

#include <cstdarg>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace Vorazar {

namespace {

constexpr char ffmpegErrorDomain[] = "FFmpeg";
// Ticks per second of frame times, as the platform's media clock.
constexpr int ffmpegTicksPerSecond = 600;

// av_strerror writes a generic text for codes it does not know, so the buffer always holds
// something to show.
ErrorChain ffmpegError(int code, const QString &what)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return ErrorChain(QString::fromLatin1(ffmpegErrorDomain), code,
                      QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(text)));
}

// For failures that come without a libav code, such as a null pointer from an allocator.
ErrorChain ffmpegFailure(const QString &what)
{
    return ErrorChain(QString::fromLatin1(ffmpegErrorDomain), AVERROR_UNKNOWN, what);
}

// libav has a single log callback for the whole process: the lines of contexts a writer owns go
// to that writer's debug log (none: nowhere), every other line to libav's own default output.
class FFmpegLogRoutes {
public:
    // The first call builds the object, and its constructor installs the callback; until then
    // libav logs as it does by default.
    static FFmpegLogRoutes &shared()
    {
        static FFmpegLogRoutes routes;
        return routes;
    }

    void add(const void *context, const FFmpegIssueDemoVideoWriter::DebugLog &log)
    {
        std::lock_guard lock(m_mutex);
        m_routes.insert(context, log);
    }
    // Routes are keyed by address, so one left behind would catch the lines of whatever context is
    // later allocated at the same place.
    void remove(const void *context)
    {
        std::lock_guard lock(m_mutex);
        m_routes.remove(context);
    }

private:
    FFmpegLogRoutes() { av_log_set_callback(&FFmpegLogRoutes::callback); }

    // libav may call this from several threads at once, hence the lock around the lookup.
    static void callback(void *context, int level, const char *format, va_list arguments)
    {
        FFmpegLogRoutes &routes = shared();
        FFmpegIssueDemoVideoWriter::DebugLog log;
        {
            std::lock_guard lock(routes.m_mutex);
            const auto found = routes.m_routes.constFind(context);
            if (found == routes.m_routes.cend()) {
                av_log_default_callback(context, level, format, arguments);
                return;
            }
            // Copied so that the log runs after the lock is released; a log that caused another
            // libav line would otherwise lock the same mutex twice.
            log = *found;
        }
        // libav's levels rise with verbosity, so this keeps errors, warnings and info and drops
        // verbose, debug and trace lines.
        if (!log || level > AV_LOG_INFO)
            return;
        char line[1024];
        // Set anew on each call, so a message that libav logs in several pieces gets its prefix on
        // every piece.
        int printPrefix = 1;
        av_log_format_line2(context, level, format, arguments, line, sizeof line, &printPrefix);
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            log(text);
    }

    std::mutex m_mutex;
    QHash<const void *, FFmpegIssueDemoVideoWriter::DebugLog> m_routes;
};

} // namespace

// State and work of both threads. open sets up the contexts before the encoding thread starts;
// from then on that thread uses format, stream and packet, while convert only reads the size from
// codec.
struct FFmpegIssueDemoVideoWriter::Encoder {
    struct FrameDeleter {
        void operator()(AVFrame *frame) const { av_frame_free(&frame); }
    };
    using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

    QString path;
    FFmpegIssueDemoVideoWriter::DebugLog debugLog;
    std::optional<IssueDemoVideoSettings> settings;
    double sessionStart = 0;
    // Tick of the last queued frame; -1 lets the first frame take tick 0.
    std::int64_t lastPts = -1;

    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    // The appending thread's.
    SwsContext *scaler = nullptr;
    // The encoding thread's.
    AVPacket *packet = nullptr;

    // Atomic because status() reads it without taking the mutex.
    std::atomic<int> status{static_cast<int>(Status::unknown)};
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Frame> queue;
    // Set once no more frames are taken; the thread still empties the queue first, unless
    // cancelled is set as well.
    bool finishing = false;
    bool cancelled = false;
    std::optional<ErrorChain> failure;
    std::function<void()> completion;
    std::thread thread;

    // The thread uses the libav contexts until it returns, so it must be joined before they are
    // freed.
    ~Encoder()
    {
        stopThread(true);
        release();
    }

    void fail(ErrorChain error)
    {
        std::lock_guard lock(mutex);
        if (!failure)
            failure = std::move(error);
        status = static_cast<int>(Status::failed);
    }

    bool hasFailed() const
    {
        std::lock_guard lock(mutex);
        return failure.has_value();
    }

    // Must not run while the encoding thread does. It can be called again: the pointers it frees
    // become null, which the libav functions accept. The stream belongs to format and goes with
    // it.
    void release()
    {
        sws_freeContext(scaler);
        scaler = nullptr;
        av_packet_free(&packet);
        // The encoder's closing lines (its statistics) still go to the log.
        const void *ownCodec = codec;
        const void *ownFormat = format;
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
        // The addresses were saved because freeing clears the pointers, and the routes have to
        // outlast the contexts.
        FFmpegLogRoutes::shared().remove(ownCodec);
        FFmpegLogRoutes::shared().remove(ownFormat);
    }

    // Asks the thread to end and waits for it. The flags are looked at between frames, so a frame
    // being encoded is finished first. With cancel, waiting frames are dropped and the thread
    // leaves without a trailer.
    void stopThread(bool cancel)
    {
        {
            std::lock_guard lock(mutex);
            if (cancel) {
                cancelled = true;
                queue.clear();
            }
            finishing = true;
        }
        wake.notify_all();
        // The completion runs on the encoding thread, and a thread cannot join itself, so a call
        // from there skips the wait.
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
    }

    // Builds the muxer, encoder and stream, opens the file and writes the header. On failure it
    // records the error and leaves what it has allocated in place for startWriting to release.
    bool open()
    {
        const QByteArray file = path.toLocal8Bit();
        int result = avformat_alloc_output_context2(&format, nullptr, "mp4", file.constData());
        if (format)
            FFmpegLogRoutes::shared().add(format, debugLog);
        if (result < 0 || !format) {
            fail(ffmpegError(result, QStringLiteral("The MPEG-4 muxer is missing")));
            return false;
        }
        // The preset and tune set below are private options of libx264, so another H.264 encoder
        // might not know them.
        const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
        codec = h264 ? avcodec_alloc_context3(h264) : nullptr;
        if (codec)
            FFmpegLogRoutes::shared().add(codec, debugLog);
        stream = avformat_new_stream(format, nullptr);
        packet = av_packet_alloc();
        if (!codec || !stream || !packet) {
            fail(ffmpegFailure(QStringLiteral("The H.264 encoder could not be set up")));
            return false;
        }
        codec->width = settings->width;
        codec->height = settings->height;
        // convert has to produce frames of this same format, size and colour range, since the
        // encoder is opened for them.
        codec->pix_fmt = AV_PIX_FMT_NV12;
        // One tick is 1/600 s, the unit append uses for frame times. The frame rate below does not
        // set those times.
        codec->time_base = AVRational{1, ffmpegTicksPerSecond};
        codec->framerate = AVRational{settings->expectedFrameRate, 1};
        codec->bit_rate = settings->averageBitRate;
        codec->gop_size = settings->maxKeyFrameInterval;
        codec->max_b_frames = settings->allowFrameReordering ? 2 : 0;
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_BT709;
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
        // MP4 keeps the H.264 parameter sets in its header rather than in the stream, and the
        // encoder must know this before it is opened.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(codec->priv_data, "profile", "high", 0);
        av_opt_set(codec->priv_data, "preset", "superfast", 0);
        // Each frame leaves the encoder as it goes in, so a fragment holds what was offered.
        av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
        if ((result = avcodec_open2(codec, h264, nullptr)) < 0) {
            fail(ffmpegError(result, QStringLiteral("The H.264 encoder could not open")));
            return false;
        }
        // Copied only after opening, because the parameter sets exist only from then on.
        if ((result = avcodec_parameters_from_context(stream->codecpar, codec)) < 0) {
            fail(ffmpegError(result, QStringLiteral("The video stream could not be described")));
            return false;
        }
        // This is only a request: avformat_write_header may pick another time base, which is why
        // encode rescales each packet.
        stream->time_base = codec->time_base;
        if ((result = avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0) {
            fail(ffmpegError(result, QStringLiteral("The video file could not be opened")));
            return false;
        }
        // Every packet reaches the file at once, so a process that dies leaves its fragments.
        format->flush_packets = 1;
        AVDictionary *options = nullptr;
        // empty_moov writes a header without samples at the start, so the file can be read without
        // its trailer; frag_keyframe begins a new fragment at each key frame.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        // The muxer wants microseconds: 2 seconds become 2000000. A key frame may end a fragment
        // sooner.
        av_dict_set_int(&options, "frag_duration", std::llround(settings->fragmentDuration * 1e6), 0);
        result = avformat_write_header(format, &options);
        // The muxer leaves the options it did not use in the dictionary, so it is freed on success
        // and on failure.
        av_dict_free(&options);
        if (result < 0) {
            fail(ffmpegError(result, QStringLiteral("The video header could not be written")));
            return false;
        }
        return true;
    }

    // The appending thread: the frame in NV12 at the video's size, converted while the encoder
    // works on the one before.
    Frame convert(const QImage &source, std::int64_t pts)
    {
        // Shares its pixels with the source; if it is converted below, it keeps the new pixels
        // alive until sws_scale has read them.
        QImage image = source;
        // These three formats lie in memory as B, G, R, A on a little-endian machine, which is how
        // the scaler is told to read them.
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32
            && image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_RGB32);
        // Keeps the same context while the source size stays the same and replaces it when that
        // changes, so an image of another size is scaled to the video's.
        scaler = sws_getCachedContext(scaler, image.width(), image.height(), AV_PIX_FMT_BGRA, codec->width,
                                      codec->height, AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) {
            fail(ffmpegFailure(QStringLiteral("A frame could not be converted")));
            return nullptr;
        }
        // Set for each frame, since the context may just have been replaced. Contrast and
        // saturation of 1 << 16 mean 1.0 in 16.16 fixed point, so neither is altered.
        const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // From full-range BGRA to video-range NV12.
        sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        Frame picture(av_frame_alloc());
        if (!picture) {
            fail(ffmpegFailure(QStringLiteral("No memory for a frame")));
            return nullptr;
        }
        picture->format = AV_PIX_FMT_NV12;
        picture->width = codec->width;
        picture->height = codec->height;
        picture->color_range = AVCOL_RANGE_MPEG;
        picture->colorspace = AVCOL_SPC_BT709;
        picture->pts = pts;
        // libav sizes the buffer from the format, width and height, so those must be set before
        // this call.
        if (const int result = av_frame_get_buffer(picture.get(), 0); result < 0) {
            fail(ffmpegError(result, QStringLiteral("No memory for a frame")));
            return nullptr;
        }
        const uint8_t *sourcePlanes[1] = {image.constBits()};
        const int sourceStrides[1] = {static_cast<int>(image.bytesPerLine())};
        sws_scale(scaler, sourcePlanes, sourceStrides, 0, image.height(), picture->data, picture->linesize);
        return picture;
    }

    // Encoding thread: sends a frame (or the end, for null) and writes what comes out.
    bool encode(const AVFrame *frame)
    {
        // The loop below empties the encoder after each frame, so a full output should not make it
        // refuse the next one; whatever error comes back here counts as a failure.
        int result = avcodec_send_frame(codec, frame);
        if (result < 0) {
            fail(ffmpegError(result, QStringLiteral("A frame could not be encoded")));
            return false;
        }
        // One frame may yield no packet or several. For a packet without a duration, an expected
        // rate of 12 gives 600 / 12 = 50 ticks.
        while ((result = avcodec_receive_packet(codec, packet)) >= 0) {
            // Frames come at a variable rate; the expected interval stands for the last one's length.
            if (packet->duration <= 0)
                packet->duration = ffmpegTicksPerSecond / std::max(settings->expectedFrameRate, 1);
            // From 1/600 s to the time base the muxer settled on; with 1/19200, for example, 50
            // ticks become 1600.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's data and leaves the packet blank, so the loop can
            // fill it again.
            result = av_interleaved_write_frame(format, packet);
            if (result < 0) {
                fail(ffmpegError(result, QStringLiteral("A frame could not be written")));
                return false;
            }
        }
        // EAGAIN means the encoder wants another frame and EOF that it is fully flushed; both are
        // the normal ends of the loop.
        if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
            fail(ffmpegError(result, QStringLiteral("A frame could not be encoded")));
            return false;
        }
        return true;
    }

    // Body of the encoding thread. Once encoding has failed it goes on taking frames without
    // encoding them, so that it still reaches the completion.
    void run()
    {
        // Linux accepts at most 15 characters here, and this name has exactly 15.
        pthread_setname_np(pthread_self(), "issue-demo-x264");
        bool healthy = true;
        for (;;) {
            Frame next;
            {
                std::unique_lock lock(mutex);
                // The condition is tested before sleeping, so a notify sent while the thread was
                // encoding is not lost.
                wake.wait(lock, [this] { return !queue.empty() || finishing; });
                // A cancelled run leaves here, without a trailer and without calling the
                // completion.
                if (cancelled)
                    return;
                // An empty queue at this point means finishing is set and the frames queued before
                // it have been taken.
                if (queue.empty())
                    break;
                // Only the frame is moved out; its empty slot still counts as occupied. With a
                // capacity of 2, one frame can be encoded while one waits.
                next = std::move(queue.front());
            }
            if (healthy)
                healthy = encode(next.get());
            {
                // The slot is freed only once the frame has left it, so memory stays bounded.
                std::lock_guard lock(mutex);
                // stopThread may have cleared the queue during encoding, and pop_front on an empty
                // deque is undefined.
                if (!queue.empty())
                    queue.pop_front();
            }
        }
        // The null frame drains what the encoder still holds, which must be in the file before the
        // trailer.
        if (healthy && encode(nullptr)) {
            const int result = av_write_trailer(format);
            if (result < 0)
                fail(ffmpegError(result, QStringLiteral("The video could not be completed")));
        }
        // Closed before the completion runs, so that whoever is told finds the file closed. The
        // pointer becomes null, and release will not close it again.
        if (format && format->pb)
            avio_closep(&format->pb);
        std::function<void()> done;
        {
            std::lock_guard lock(mutex);
            if (!failure)
                status = static_cast<int>(Status::completed);
            // Taken out here and called after unlocking, because a completion that asks for
            // error() needs the same mutex.
            done = std::move(completion);
        }
        if (done)
            done();
    }
};

// Only stores the path and the log; the file is first touched in startWriting.
FFmpegIssueDemoVideoWriter::FFmpegIssueDemoVideoWriter(QString filePath, DebugLog debugLog)
    : m_encoder(std::make_unique<Encoder>())
{
    m_encoder->path = std::move(filePath);
    m_encoder->debugLog = std::move(debugLog);
}

// Defined here because unique_ptr needs the complete Encoder to destroy it.
FFmpegIssueDemoVideoWriter::~FFmpegIssueDemoVideoWriter() = default;

IssueDemoVideoWriterFactory FFmpegIssueDemoVideoWriter::factory(DebugLog debugLog)
{
    // The encoder is looked up whenever a writer is asked for, so a libav without libx264 is
    // reported before a writer exists.
    return [debugLog](QString filePath) -> std::expected<std::unique_ptr<IssueDemoVideoWriter>, ErrorChain> {
        if (!avcodec_find_encoder_by_name("libx264"))
            return std::unexpected(ffmpegFailure(QStringLiteral("The H.264 encoder libx264 is not available")));
        return std::make_unique<FFmpegIssueDemoVideoWriter>(std::move(filePath), debugLog);
    };
}

bool FFmpegIssueDemoVideoWriter::addVideoInput(const IssueDemoVideoSettings &settings)
{
    // NV12 stores colour at half size in both directions, so both sides must be even: 1280 x 720
    // is accepted, 1279 x 720 is not. A second input is refused too.
    if (m_encoder->settings || status() != Status::unknown || settings.width < 2 || settings.height < 2
        || settings.width % 2 != 0 || settings.height % 2 != 0 || settings.expectedFrameRate < 1)
        return false;
    m_encoder->settings = settings;
    return true;
}

bool FFmpegIssueDemoVideoWriter::startWriting()
{
    auto &encoder = *m_encoder;
    if (status() != Status::unknown)
        return false;
    if (!encoder.settings) {
        encoder.fail(ffmpegFailure(QStringLiteral("The video has no input")));
        return false;
    }
    if (!encoder.open()) {
        encoder.release();
        return false;
    }
    // Set before the thread exists, so that it cannot overwrite a status the thread has set.
    encoder.status = static_cast<int>(Status::writing);
    encoder.thread = std::thread([&encoder] { encoder.run(); });
    return true;
}

// Frame times count from here: with a session starting at 100.0, a frame at 100.5 gets tick 300.
void FFmpegIssueDemoVideoWriter::startSession(double sourceTime) { m_encoder->sessionStart = sourceTime; }

// Only append fills the queue, so with a single appending thread a true answer holds until its
// next append, unless the writer fails or is finished meanwhile.
bool FFmpegIssueDemoVideoWriter::isReadyForMoreMediaData() const
{
    std::lock_guard lock(m_encoder->mutex);
    return m_encoder->status == static_cast<int>(Status::writing) && !m_encoder->finishing
        && m_encoder->queue.size() < static_cast<std::size_t>(queueCapacity);
}

// Offering a frame while the queue is full fails the whole video instead of dropping the frame, so
// callers must ask isReadyForMoreMediaData first. A null image or a time that is not finite fails
// it as well.
bool FFmpegIssueDemoVideoWriter::append(const QImage &image, double presentationTime)
{
    auto &encoder = *m_encoder;
    if (image.isNull() || !std::isfinite(presentationTime)) {
        encoder.fail(ffmpegFailure(QStringLiteral("A frame without an image or a time was offered")));
        return false;
    }
    // Frame times on the media clock; two frames never share a tick.
    std::int64_t pts = std::llround((presentationTime - encoder.sessionStart) * ffmpegTicksPerSecond);
    // After tick 300, a frame 0.5 ms later also rounds to 300 and is moved to 301. A first frame
    // from before the session start is raised to 0.
    pts = std::max<std::int64_t>(pts, encoder.lastPts + 1);
    {
        std::lock_guard lock(encoder.mutex);
        // Spares the conversion when the frame would be refused anyway. The state is tested again
        // below, because it can change while the frame is converted without the lock.
        if (encoder.failure || encoder.status != static_cast<int>(Status::writing) || encoder.finishing)
            return false;
    }
    Encoder::Frame frame = encoder.convert(image, pts);
    if (!frame)
        return false;
    {
        std::lock_guard lock(encoder.mutex);
        if (encoder.failure || encoder.finishing)
            return false;
        if (encoder.queue.size() >= static_cast<std::size_t>(queueCapacity)) {
            // Set directly, since fail would lock the mutex that is already held here.
            encoder.failure = ffmpegFailure(QStringLiteral("A frame was offered while the encoder was busy"));
            encoder.status = static_cast<int>(Status::failed);
            return false;
        }
        encoder.queue.push_back(std::move(frame));
    }
    // Moves on only for a queued frame, so a refused one uses up no tick.
    encoder.lastPts = pts;
    encoder.wake.notify_one();
    return true;
}

void FFmpegIssueDemoVideoWriter::markInputAsFinished()
{
    // The end of input is sent with finishWriting.
}

// Returns without waiting: the encoding thread drains the queue and calls the completion itself.
// If the writer was not writing, the completion is called on the calling thread before this
// returns, with the status failed.
void FFmpegIssueDemoVideoWriter::finishWriting(std::function<void()> completion)
{
    auto &encoder = *m_encoder;
    {
        std::lock_guard lock(encoder.mutex);
        if (encoder.status != static_cast<int>(Status::writing) || !encoder.thread.joinable() || encoder.finishing) {
            if (!encoder.failure)
                encoder.failure = ffmpegFailure(QStringLiteral("The video was not being written"));
            encoder.status = static_cast<int>(Status::failed);
        } else {
            encoder.completion = std::move(completion);
            encoder.finishing = true;
            // A moved-from std::function may hold anything, so it is cleared for the test below to
            // tell the two paths apart.
            completion = nullptr;
        }
    }
    if (completion) {
        completion();
        return;
    }
    encoder.wake.notify_all();
}

// Waits for the thread before freeing its contexts. What was already written stays on disk, and
// error() still returns an earlier failure.
void FFmpegIssueDemoVideoWriter::cancelWriting()
{
    m_encoder->stopThread(true);
    m_encoder->release();
    m_encoder->status = static_cast<int>(Status::cancelled);
}

IssueDemoVideoWriter::Status FFmpegIssueDemoVideoWriter::status() const
{
    return static_cast<Status>(m_encoder->status.load());
}

// Returns a copy made under the lock, as the encoding thread may record a failure at the same
// time.
std::optional<ErrorChain> FFmpegIssueDemoVideoWriter::error() const
{
    std::lock_guard lock(m_encoder->mutex);
    return m_encoder->failure;
}

} // namespace Vorazar
