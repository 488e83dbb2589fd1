#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Shared/Completion.h"
#include "Shared/Geometry.h"
#include "support/AwaitTask.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>

#include <cstdint>
#include <functional>
#include <utility>
#include <optional>

namespace Vorazar::PreviewTest {

// An image of that many pixels at that many pixels per point.
inline QImage pixels(int width, int height, double ratio = 1.0, QColor color = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    image.setDevicePixelRatio(ratio);
    return image;
}

inline WindowDescriptor window(const QString &id, std::int32_t pid, std::optional<std::uint32_t> number,
                               Rect frame = {0, 0, 400, 300})
{
    WindowDescriptor d;
    d.id = id;
    d.processIdentifier = pid;
    d.windowID = number;
    d.frame = frame;
    return d;
}

// A capture that waits until the test answers it.
struct PendingCaptures {
    struct Call {
        std::uint32_t windowID;
        Size size;
        double scale;
        Completion<std::optional<QImage>> answer;
    };
    QList<Call> calls;

    PendingCaptures() = default;
    PendingCaptures(const PendingCaptures &) = delete;
    PendingCaptures &operator=(const PendingCaptures &) = delete;
    // Captures the test left unanswered end without an image, so no waiting frame is left behind.
    ~PendingCaptures()
    {
        const QList<Call> unanswered = std::exchange(calls, {});
        for (const Call &call : unanswered)
            Completion<std::optional<QImage>>(call.answer).resolve(std::nullopt);
    }

    static QCoro::Task<std::optional<QImage>> wait(Completion<std::optional<QImage>> answer)
    {
        co_return co_await answer;
    }
    std::function<QCoro::Task<std::optional<QImage>>(std::uint32_t, std::int32_t, Size, double)> function()
    {
        return [this](std::uint32_t windowID, std::int32_t, Size size, double scale) {
            Completion<std::optional<QImage>> answer;
            calls.append({windowID, size, scale, answer});
            return wait(answer);
        };
    }
    // Answers the call with an image of exactly its pixels.
    void answerFully(qsizetype index, QColor color = Qt::darkCyan)
    {
        auto &call = calls[index];
        call.answer.resolve(
            pixels(int(call.size.width * call.scale), int(call.size.height * call.scale), call.scale, color));
    }
};

} // namespace Vorazar::PreviewTest
