#pragma once

#include "Features/Diagnostics/Video/IssueDemoVideoWriter.h"

#include <QHash>
#include <QList>

#include <deque>
#include <mutex>

namespace Vorazar {

// What a test scripts for one scripted writer and reads back from it. Thread-safe: the writer
// runs on a sink's queue while the test scripts and reads on the main thread.
class ScriptedIssueDemoVideoWriterScript {
public:
    // Scripts.
    void refuseInput();
    // Starting fails, with the error or without one.
    void failStart(std::optional<ErrorChain> error);
    // The append after `successes` good ones fails, with the error or without one.
    void failAppend(int successes, std::optional<ErrorChain> error);
    // Finishing fails with the error.
    void failFinish(ErrorChain error);
    // Answers of isReadyForMoreMediaData, in order; true once they run out.
    void scriptReadiness(QList<bool> answers);

    // Records.
    std::optional<IssueDemoVideoSettings> settings() const;
    std::optional<double> sessionStart() const;
    QList<double> appendedTimes() const;
    bool inputFinished() const;
    IssueDemoVideoWriter::Status status() const;

private:
    friend class ScriptedIssueDemoVideoWriter;

    mutable std::mutex m_mutex;
    bool m_refusesInput = false;
    std::optional<std::optional<ErrorChain>> m_startFailure;
    std::optional<int> m_appendFailureAfter;
    std::optional<ErrorChain> m_appendError;
    std::optional<ErrorChain> m_finishError;
    std::deque<bool> m_readiness;

    std::optional<IssueDemoVideoSettings> m_settings;
    std::optional<double> m_sessionStart;
    QList<double> m_appendedTimes;
    bool m_inputFinished = false;
    IssueDemoVideoWriter::Status m_status = IssueDemoVideoWriter::Status::unknown;
    std::optional<ErrorChain> m_error;
};

// A writer that writes nothing and does what its script says.
class ScriptedIssueDemoVideoWriter final : public IssueDemoVideoWriter {
public:
    explicit ScriptedIssueDemoVideoWriter(std::shared_ptr<ScriptedIssueDemoVideoWriterScript> script);

    bool addVideoInput(const IssueDemoVideoSettings &settings) override;
    bool startWriting() override;
    void startSession(double sourceTime) override;
    bool isReadyForMoreMediaData() const override;
    bool append(const QImage &image, double presentationTime) override;
    void markInputAsFinished() override;
    void finishWriting(std::function<void()> completion) override;
    void cancelWriting() override;
    Status status() const override;
    std::optional<ErrorChain> error() const override;

private:
    std::shared_ptr<ScriptedIssueDemoVideoWriterScript> m_script;
};

// Hands out scripted writers by file name (the last part of the path); scripts may be set up
// before the writer exists. Main thread only, apart from the writers themselves.
class ScriptedIssueDemoVideoWriters {
public:
    ScriptedIssueDemoVideoWriterScript &script(const QString &fileName);
    // Creating the writer of the file fails with the error.
    void failCreate(const QString &fileName, ErrorChain error) { m_createFailures.insert(fileName, error); }
    // Full paths of the writers created, in order.
    const QList<QString> &createdPaths() const { return m_created; }
    IssueDemoVideoWriterFactory factory();

private:
    QHash<QString, std::shared_ptr<ScriptedIssueDemoVideoWriterScript>> m_scripts;
    QHash<QString, ErrorChain> m_createFailures;
    QList<QString> m_created;
};

} // namespace Vorazar
