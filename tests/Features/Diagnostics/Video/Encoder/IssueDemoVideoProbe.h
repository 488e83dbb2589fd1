/*
 * Checks a video file in two passes: a search of its raw bytes for fragment boxes, then a full
 * demux and decode of its best video stream. Codec, profile, size and colour range come from the
 * stream's parameters, while the frame count and span come from the frames the decoder really
 * gives back. A result exists only once a decoder has opened, so an unreadable file gives nullopt
 * rather than a probe full of zeros.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace Vorazar {

// What libavformat and libavcodec make of a written video.
struct IssueDemoVideoProbe {
    QString codec;
    int profile = 0;
    int width = 0;
    int height = 0;
    int decodedFrames = 0;
    // Seconds from the first decoded frame to the last.
    double decodedSpan = 0;
    int fragments = 0;
    bool fullRangeSignalled = false;

    static std::optional<IssueDemoVideoProbe> read(const QString &path)
    {
        IssueDemoVideoProbe probe;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        // Each fragment of a fragmented MP4 carries one "moof" box, so the matches count the
        // fragments; the search resumes four bytes on, past the match just found.
        for (qsizetype at = bytes.indexOf("moof"); at >= 0; at = bytes.indexOf("moof", at + 4))
            ++probe.fragments;

        AVFormatContext *format = nullptr;
        const QByteArray name = path.toLocal8Bit();
        if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
            return std::nullopt;
        std::optional<IssueDemoVideoProbe> result;
        // A failed stream probe and a file without a video stream both end as a negative index,
        // which skips decoding but still reaches the close below.
        const int index = avformat_find_stream_info(format, nullptr) >= 0
            ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
            : -1;
        if (index >= 0) {
            const AVCodecParameters *parameters = format->streams[index]->codecpar;
            probe.codec = QString::fromLatin1(avcodec_get_name(parameters->codec_id));
            probe.profile = parameters->profile;
            probe.width = parameters->width;
            probe.height = parameters->height;
            probe.fullRangeSignalled = parameters->color_range == AVCOL_RANGE_JPEG;
            const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
            AVCodecContext *context = decoder ? avcodec_alloc_context3(decoder) : nullptr;
            AVPacket *packet = av_packet_alloc();
            AVFrame *frame = av_frame_alloc();
            if (context && avcodec_parameters_to_context(context, parameters) >= 0
                && avcodec_open2(context, decoder, nullptr) >= 0) {
                // Optional, because 0 is a valid timestamp for the first frame.
                std::optional<std::int64_t> first;
                std::int64_t last = 0;
                // One packet may yield no frame or several, so frames are taken until the decoder
                // reports that it needs more input or has ended.
                const auto drain = [&] {
                    while (avcodec_receive_frame(context, frame) >= 0) {
                        ++probe.decodedFrames;
                        if (!first)
                            first = frame->best_effort_timestamp;
                        last = frame->best_effort_timestamp;
                    }
                };
                while (av_read_frame(format, packet) >= 0) {
                    if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0)
                        drain();
                    av_packet_unref(packet);
                }
                // A null packet tells the decoder that the input is over, which releases the
                // frames it still holds back; without it the last ones could go uncounted.
                avcodec_send_packet(context, nullptr);
                drain();
                // Timestamps count in units of the stream's time base: with a base of 1/600, going
                // from 0 to 300 is 0.5 seconds. A single frame gives 0.
                if (first)
                    probe.decodedSpan = (last - *first) * av_q2d(format->streams[index]->time_base);
                result = probe;
            }
            // The free functions accept null pointers, so this also covers a missing decoder or a
            // failed allocation.
            av_frame_free(&frame);
            av_packet_free(&packet);
            avcodec_free_context(&context);
        }
        avformat_close_input(&format);
        return result;
    }
};

} // namespace Vorazar
