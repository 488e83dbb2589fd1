/*
 * Puts a recording layer between a caller and an accessibility client. Overrides call note() and
 * then the same method of the target, whose answer goes back unchanged, so the thread is on record
 * before the target runs. Neither the target nor the thread id is owned: both have to outlive this
 * object, even when a worker owns it.
 */
#pragma once

#include "Platform/Accessibility.h"

#include <thread>

namespace Vorazar::TestSupport {

// Passes every call on to another client, noting the thread of the last call, so that a test can
// hand a worker a client of its own over a client that the test inspects.
class ForwardingAccessibility final : public Platform::Accessibility {
public:
    // Without a thread id to write to, calls are forwarded and nothing is recorded.
    explicit ForwardingAccessibility(Platform::Accessibility &target, std::thread::id *lastThread = nullptr)
        : m_target(target)
        , m_lastThread(lastThread)
    {
    }

    // The comma operator runs note() to its end first and returns the right-hand value, here and
    // in the overrides below.
    bool isProcessTrusted() override { return note(), m_target.isProcessTrusted(); }
    Platform::AXElement systemWideElement() override { return note(), m_target.systemWideElement(); }
    Platform::AXElement applicationElement(std::int32_t pid) override
    {
        return note(), m_target.applicationElement(pid);
    }
    std::optional<std::int32_t> processIdentifier(Platform::AXElement e) override
    {
        return note(), m_target.processIdentifier(e);
    }
    Platform::AXReadResult copyAttributeValue(Platform::AXElement e, const QString &a) override
    {
        return note(), m_target.copyAttributeValue(e, a);
    }
    Platform::AXBatchResult copyMultipleAttributeValues(Platform::AXElement e, const QStringList &a) override
    {
        return note(), m_target.copyMultipleAttributeValues(e, a);
    }
    Platform::AXError setAttributeValue(Platform::AXElement e, const QString &a, const Platform::AXValue &v) override
    {
        return note(), m_target.setAttributeValue(e, a, v);
    }
    Platform::AXSettableResult isAttributeSettable(Platform::AXElement e, const QString &a) override
    {
        return note(), m_target.isAttributeSettable(e, a);
    }
    Platform::AXError performAction(Platform::AXElement e, const QString &a) override
    {
        return note(), m_target.performAction(e, a);
    }
    Platform::AXElementResult copyElementAtPosition(Platform::AXElement e, Point p) override
    {
        return note(), m_target.copyElementAtPosition(e, p);
    }
    Platform::AXError setMessagingTimeout(Platform::AXElement e, float s) override
    {
        return note(), m_target.setMessagingTimeout(e, s);
    }
    std::optional<Platform::AXWindowNumberResult> windowNumber(Platform::AXElement e) override
    {
        return note(), m_target.windowNumber(e);
    }

private:
    // Overwrites the id without a lock, so a test reads it after the calls it waits for have been
    // answered.
    void note()
    {
        if (m_lastThread)
            *m_lastThread = std::this_thread::get_id();
    }

    Platform::Accessibility &m_target;
    // May be null.
    std::thread::id *m_lastThread;
};

} // namespace Vorazar::TestSupport
